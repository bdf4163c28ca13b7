// The document module (libmivo-documents.so): poppler's PDF pages and tesseract's text recognition behind the
// interfaces of DocumentReaders.h. It is built as a shared object of its own and opened by DocumentModule::readers()
// the first time a PDF or a picture's text is read, so that neither library nor what they bring loads with Mivo.
// It links only Qt and those two libraries: everything else it needs comes through the interfaces.
//
// Thread rule: as DocumentReaders.h; poppler's documents and tesseract's engines are each used by one thread at a time.
#include "platform/DocumentReaders.h"

#include <cstring>
#include <poppler-qt6.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace {

class PopplerPage final : public PdfPage {
public:
    explicit PopplerPage(std::unique_ptr<Poppler::Page> page) : m_page(std::move(page)) {}

    QSizeF size() const override { return m_page->pageSizeF(); }

    QImage draw(double dpi, QRect area) const override
    {
        return m_page->renderToImage(dpi, dpi, area.x(), area.y(), area.width(), area.height());
    }

    QString text() const override { return m_page->text(QRectF()); }

    std::vector<Word> words() const override
    {
        std::vector<Word> out;
        for (const std::unique_ptr<Poppler::TextBox>& box : m_page->textList())
            out.push_back(Word{box->text(), box->boundingBox()});
        return out;
    }

    QList<QRectF> find(const QString& term) const override { return m_page->search(term, Poppler::Page::IgnoreCase); }

private:
    std::unique_ptr<Poppler::Page> m_page;
};

class PopplerDocument final : public PdfDocument {
public:
    explicit PopplerDocument(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}

    int pageCount() const override { return m_document->numPages(); }

    std::unique_ptr<PdfPage> page(int index) const override
    {
        if (index < 0 || index >= m_document->numPages())
            return nullptr;
        std::unique_ptr<Poppler::Page> page = m_document->page(index);
        if (!page)
            return nullptr;
        return std::make_unique<PopplerPage>(std::move(page));
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
};

// The flags a recognition call watches, asked by the engine between words.
struct Watch {
    bool (*cancelled)(void*);
    void* data;
};

bool watchSaysCancel(void* watch, int /*words*/)
{
    const Watch& w = *static_cast<const Watch*>(watch);
    return w.cancelled && w.cancelled(w.data);
}

class TesseractEngine final : public TextEngine {
public:
    explicit TesseractEngine(std::unique_ptr<tesseract::TessBaseAPI> api) : m_api(std::move(api)) {}

    bool read(const QImage& rgb, bool (*cancelled)(void*), void* data, QStringList& lines) override
    {
        lines.clear();
        if (rgb.format() != QImage::Format_RGB888 || rgb.isNull())
            return false;
        m_api->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
        Watch watch{cancelled, data};
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = watchSaysCancel;
        monitor.cancel_this = &watch;
        if (m_api->Recognize(&monitor) != 0 || (cancelled && cancelled(data)))
            return false;
        std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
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
        return true;
    }

    void clear() override { m_api->Clear(); }

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

class Readers final : public DocumentReaders {
public:
    std::unique_ptr<PdfDocument> openPdf(const QString& path, Drawing drawing) const override
    {
        std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document || document->isLocked())
            return nullptr;
        if (drawing == Drawing::smooth) {
            document->setRenderHint(Poppler::Document::Antialiasing);
            document->setRenderHint(Poppler::Document::TextAntialiasing);
        }
        return std::make_unique<PopplerDocument>(std::move(document));
    }

    std::unique_ptr<TextEngine> textEngine(const char* language) const override
    {
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init(nullptr, language, tesseract::OEM_LSTM_ONLY) != 0)
            return nullptr;
        return std::make_unique<TesseractEngine>(std::move(api));
    }
};

} // namespace

// The hash is compared as text: that of the DocumentReaders.h this module was built from (CMakeLists.txt).
extern "C" __attribute__((visibility("default"))) const DocumentReaders* mivo_document_readers(const char* interfaceHash)
{
    if (!interfaceHash || std::strcmp(interfaceHash, MIVO_DOCUMENT_READERS_HASH) != 0)
        return nullptr;
    // Never destroyed: worker threads may still read through it while the process exits.
    static const Readers* const readers = new Readers;
    return readers;
}
