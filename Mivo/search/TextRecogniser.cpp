#include "search/TextRecogniser.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "platform/DocumentReaders.h"
#include "summaries/LlamaModel.h"

#include <QStringList>

namespace {

// The flags a recognition call watches; the engine asks between words.
struct Watched {
    const std::atomic<bool>* stop;
    const std::atomic<bool>* ended;
    [[nodiscard]] bool set() const { return (stop && stop->load()) || (ended && ended->load()); }
};

bool cancelled(void* watched) { return static_cast<const Watched*>(watched)->set(); }

} // namespace

TextRecogniser::TextRecogniser() = default;
TextRecogniser::~TextRecogniser() = default;

void TextRecogniser::keepOne()
{
    std::vector<std::unique_ptr<TextEngine>> freed;
    {
        std::lock_guard lock(m_lock);
        while (m_idle.size() > 1) {
            freed.push_back(std::move(m_idle.back()));
            m_idle.pop_back();
        }
    }
}

QString TextRecogniser::read(const QImage& image, const std::atomic<bool>* stop, const std::atomic<bool>* ended)
{
    Watched watched{stop, ended};
    if (watched.set())
        throw LlamaModel::Cancelled();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<TextEngine> engine;
    {
        std::lock_guard lock(m_lock);
        if (!m_idle.empty()) {
            engine = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!engine) {
        // Without the module the reason is logged once where it is opened; the picture's source shows this.
        const DocumentReaders* readers = DocumentModule::readers();
        engine = readers ? readers->textEngine("eng") : nullptr;
        if (!engine)
            throw MivoError(QStringLiteral("Text recognition is not installed."));
        qCInfo(lcSearch).noquote() << QStringLiteral("text recognition loaded");
    }
    // Back among the idle ones however the call ends (cleared of its picture first).
    struct GiveBack {
        TextRecogniser& owner;
        std::unique_ptr<TextEngine>& engine;
        ~GiveBack()
        {
            engine->clear();
            std::lock_guard lock(owner.m_lock);
            owner.m_idle.push_back(std::move(engine));
        }
    } giveBack{*this, engine};
    QStringList lines;
    const bool read = engine->read(rgb, cancelled, &watched, lines);
    // What was read before a stop is not all of the picture.
    if (watched.set())
        throw LlamaModel::Cancelled();
    if (!read)
        throw MivoError(QStringLiteral("The text in a picture could not be recognised."));
    return lines.join(QLatin1Char('\n'));
}
