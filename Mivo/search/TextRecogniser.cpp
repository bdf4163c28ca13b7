#include "search/TextRecogniser.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "summaries/LlamaModel.h"

#include <QStringList>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace {

// The flags a recognition call watches; the engine asks between words.
struct Watched {
    const std::atomic<bool>* stop;
    const std::atomic<bool>* ended;
    [[nodiscard]] bool set() const { return (stop && stop->load()) || (ended && ended->load()); }
};

bool cancelled(void* watched, int /*words*/) { return static_cast<const Watched*>(watched)->set(); }

} // namespace

TextRecogniser::TextRecogniser() = default;
TextRecogniser::~TextRecogniser() = default;

void TextRecogniser::keepOne()
{
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> freed;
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
    std::unique_ptr<tesseract::TessBaseAPI> engine;
    {
        std::lock_guard lock(m_lock);
        if (!m_idle.empty()) {
            engine = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!engine) {
        auto made = std::make_unique<tesseract::TessBaseAPI>();
        if (made->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            throw MivoError(QStringLiteral("Text recognition is not installed."));
        qCInfo(lcSearch).noquote() << QStringLiteral("text recognition loaded");
        engine = std::move(made);
    }
    // Back among the idle ones however the call ends (cleared of its picture first).
    struct GiveBack {
        TextRecogniser& owner;
        std::unique_ptr<tesseract::TessBaseAPI>& engine;
        ~GiveBack()
        {
            engine->Clear();
            std::lock_guard lock(owner.m_lock);
            owner.m_idle.push_back(std::move(engine));
        }
    } giveBack{*this, engine};
    tesseract::TessBaseAPI& api = *engine;
    api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelled;
    monitor.cancel_this = &watched;
    if (api.Recognize(&monitor) != 0) {
        if (watched.set())
            throw LlamaModel::Cancelled();
        throw MivoError(QStringLiteral("The text in a picture could not be recognised."));
    }
    if (watched.set())
        throw LlamaModel::Cancelled(); // what was read before the stop is not all of the picture
    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            const QString line = QString::fromUtf8(text.get()).trimmed();
            if (!line.isEmpty())
                lines << line;
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    return lines.join(QLatin1Char('\n'));
}
