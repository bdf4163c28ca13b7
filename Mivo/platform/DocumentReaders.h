#pragma once
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// PDF files (poppler) and the text in pictures (tesseract), read by a module of Mivo's own, libmivo-documents.so,
// that is opened the first time either is used rather than when Mivo starts: the two libraries bring about a hundred
// more with them (curl, Kerberos, NSS, protobuf, ...) that the first window never needs. The rest of Mivo sees only
// the small interfaces here; the module implements them (DocumentModule.cpp) and is built against this header, so
// both sides agree on every type; the build hands both a hash of this header (DocumentModule::interfaceHash), and
// the module gives its readers only to a program built from the same header.
//
// Where the module lies: beside an installed program, in <prefix>/lib/mivo/; else in the program's own folder, where
// the build puts it. Without the module (or with one built from another header) `DocumentModule::readers()` is null with
// the reason, logged once, and each caller reports its own feature as unavailable: a PDF draws no thumbnail and is
// searched by name only, a picture's text is not read.
//
// Thread rule: `DocumentModule::readers()` on any thread (opened once, by whichever thread asks first); the readers
// themselves on any thread; a document, a page or a text engine is used by one thread at a time.

// One page of an open PDF. Coordinates are points (1/72 inch) from the page's top-left corner.
class PdfPage {
public:
    virtual ~PdfPage() = default;
    [[nodiscard]] virtual QSizeF size() const = 0;
    // The pixels `area` of the page drawn at `dpi` (both directions); null when the drawing failed.
    [[nodiscard]] virtual QImage draw(double dpi, QRect area) const = 0;
    // The page's text in reading order; empty for a page of pictures only.
    [[nodiscard]] virtual QString text() const = 0;
    struct Word {
        QString text;
        QRectF box;
    };
    // The words of the page in reading order, each with its box.
    [[nodiscard]] virtual std::vector<Word> words() const = 0;
    // Where `term` stands on the page, compared without regard to case: one rectangle a match.
    [[nodiscard]] virtual QList<QRectF> find(const QString& term) const = 0;
};

// An open, unlocked PDF file.
class PdfDocument {
public:
    virtual ~PdfDocument() = default;
    [[nodiscard]] virtual int pageCount() const = 0;
    // Page `index` (from 0); null past the last page or for a page that cannot be read.
    [[nodiscard]] virtual std::unique_ptr<PdfPage> page(int index) const = 0;
};

// One text recognition engine with its language model loaded (about 10 MiB resident).
class TextEngine {
public:
    virtual ~TextEngine() = default;
    // The lines of text in `rgb` (Format_RGB888), read into `lines`. `cancelled(data)` is asked between words and
    // ends the reading when true. False when recognition failed or was cancelled (`lines` then holds nothing).
    [[nodiscard]] virtual bool read(const QImage& rgb, bool (*cancelled)(void* data), void* data, QStringList& lines) = 0;
    // Forgets the last picture and its results, keeping the model.
    virtual void clear() = 0;
};

// The module's readers.
class DocumentReaders {
public:
    enum class Drawing { plain, smooth }; // smooth: antialiased shapes and text (for people); plain: for recognition
    virtual ~DocumentReaders() = default;
    // The PDF at `path`; null for a file that is no readable, unlocked PDF.
    [[nodiscard]] virtual std::unique_ptr<PdfDocument> openPdf(const QString& path, Drawing drawing) const = 0;
    // An engine for `language` (tesseract's code, "eng"); null when that language's model is not installed.
    [[nodiscard]] virtual std::unique_ptr<TextEngine> textEngine(const char* language) const = 0;
};

// The C name the module exports: its readers when `interfaceHash` is its own, else null.
extern "C" {
using MivoDocumentReadersFunction = const DocumentReaders* (*)(const char* interfaceHash);
}
inline constexpr const char* mivoDocumentReadersSymbol = "mivo_document_readers";

namespace DocumentModule {

inline constexpr const char* fileName = "libmivo-documents.so";
// <prefix>/lib/mivo of an installed program, relative to its "bin" folder.
inline constexpr const char* installedFolder = "../lib/mivo";

// The module's readers, opened on the first call; null when the module cannot be opened, with `error` (when given)
// set to the reason.
[[nodiscard]] const DocumentReaders* readers(QString* error = nullptr);

// Whether the readers are there, without opening the module: whether it opened, else whether its file exists.
// What a reading made without them is kept under (the search index's fingerprints), so that it is read again once
// the module is back.
[[nodiscard]] bool available();

// The SHA-256 (hex) of this header as the program was built from it; the module compares it with its own.
[[nodiscard]] const char* interfaceHash();

// The module file for a program lying in `programFolder`: the installed place when the file is there, else the
// program's own folder.
[[nodiscard]] QString pathFor(const QString& programFolder);

// The file the module is opened from instead of the program's own place (tests, whose programs lie elsewhere in the
// build); takes effect only before the first `readers()`.
void useFile(const QString& path);

} // namespace DocumentModule
