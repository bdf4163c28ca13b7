// Cutting one source into passages: text chunks, transcript windows, PDF pages, one picture, sampled movie frames,
// with the text visible in pictures, page images and frames recognised on the device.
#include "search/SearchError.h"
#include "search/SearchIndex.h"
#include "search/SearchModelStore.h"
#include "search/TextRecogniser.h"
#include "search/TranscriptLines.h"

#include "platform/FfmpegFrames.h"
#include "platform/FfmpegMovieFile.h"
#include "platform/DocumentReaders.h"
#include "platform/PdfDrawing.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>


namespace {

// Never returns, so a branch that calls it needs no return value of its own. In
// SearchIndex::prepare any exception but Cancelled turns the source into one fallback passage
// stored with a warning, so a refusal here does not end the refresh.
[[noreturn]] void refuse(const char* message)
{
    throw EmbeddingGemma2Error::invalidAsset(QString::fromUtf8(message));
}

// The plain rule of user-perceived characters: below U+0300 (no combining marks, surrogates or joiners) every
// code unit is a character of its own, but for a CR before an LF, which is one with it. Most texts take it and
// never start the general rules; counting and cutting both go by it, so a chunk's length is the length counted.
bool plain(const char16_t* units, qsizetype size)
{
    return std::all_of(units, units + size, [](char16_t unit) { return unit < 0x300; });
}

// Under the plain rule, whether a character ends before unit i (0 < i <= size).
bool plainBoundary(const char16_t* units, qsizetype size, qsizetype i)
{
    // The i < size test comes before units[i] is read; a CR that ends the text is therefore a
    // character of its own. "a\r\nb" has boundaries at 0, 1, 3 and 4: three characters.
    return !(units[i - 1] == u'\r' && i < size && units[i] == u'\n');
}

// The positions of the grapheme boundaries of a text: boundaries[i] is where character i starts; the last entry
// is the text's length.
std::vector<qsizetype> boundaries(const QString& text)
{
    // The leading 0 means an empty text gives {0}, so size() - 1 is the character count for every
    // text.
    std::vector<qsizetype> list{0};
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    if (plain(units, size)) {
        list.reserve(size_t(size) + 1);
        for (qsizetype i = 1; i <= size; ++i) {
            if (plainBoundary(units, size, i))
                list.push_back(i);
        }
        return list;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        // Position 0 is already in the list; entering it twice would add an empty character.
        if (next > 0)
            list.push_back(next);
    }
    return list;
}

qsizetype characterCount(const QString& text) { return SearchIndex::characters(text); }

// Whether a text is empty or white space only (what trimming would leave empty), without making the trimmed copy.
bool blank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

using Line = TranscriptLines::Line;

std::vector<Line> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MivoError(QStringLiteral("The transcript could not be read."));
    return TranscriptLines::read(file.readAll());
}

// Only passage text gets the speaker's name. The transcript windows below measure line.text alone,
// so the name does not count towards a window's length.
QString spoken(const Line& line) { return line.who ? *line.who + QStringLiteral(": ") + line.text : line.text; }

} // namespace

// Must agree with boundaries(): the result is the size of that list less one, reached without
// building it. Change the rule in one and the other has to follow.
qsizetype SearchIndex::characters(const QString& text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    if (plain(units, size)) {
        qsizetype count = 0;
        for (qsizetype i = 1; i <= size; ++i)
            count += plainBoundary(units, size, i) ? 1 : 0;
        return count;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// Cuts by whole characters into pieces of at most `limit`, each repeating the end of the one
// before, so a phrase at a cut is whole in one of them if it fits the overlap. With limit 1000 the
// overlap is min(250, 120) = 120, and 2000 characters give 0-1000, 880-1880 and 1760-2000. An
// empty text or a limit of 0 or less gives no pieces.
std::vector<QString> SearchIndex::chunks(const QString& text, int limit)
{
    if (text.isEmpty() || limit <= 0)
        return {};
    const std::vector<qsizetype> at = boundaries(text);
    const qsizetype count = qsizetype(at.size()) - 1;
    const qsizetype overlap = std::min<qsizetype>(limit / 4, 120);
    std::vector<QString> list;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = std::min<qsizetype>(count, start + limit);
        list.push_back(text.mid(at[size_t(start)], at[size_t(end)] - at[size_t(start)]));
        // Leaving here, before the next start is computed, avoids a last piece made only of
        // overlap: a text of exactly `limit` characters stays one piece.
        if (start + limit >= count)
            break;
        // The overlap is at most a quarter of the limit, so this moves forward anyway; start + 1
        // guarantees that the loop ends should the overlap rule change.
        start = std::max<qsizetype>(start + 1, end - overlap);
    }
    return list;
}

std::optional<QImage> SearchIndex::thumbnail(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a turned photo reaches the recogniser
    // upright. The bound below is square, so it holds whether or not the sides are swapped.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling while decoding spares the full-size picture where the format allows it: 4000 x 3000
    // is read as 1600 x 1200. A format that does not tell its size beforehand is caught by the
    // second check, after reading.
    if (size.isValid() && std::max(size.width(), size.height()) > 1600)
        reader.setScaledSize(size.scaled(1600, 1600, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (std::max(image.width(), image.height()) > 1600)
        image = image.scaled(1600, 1600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::vector<SearchPassage> SearchIndex::extract(const SearchSource& source, bool semantic, const StopFlag& stop)
{
    return extract(source, semantic, stop, nullptr);
}

// Picks one way of cutting: a source without a url by its own text, then by kind, then by file
// suffix. During a refresh two threads may run this at once, each for its own source, so working
// state belongs in locals.
std::vector<SearchPassage> SearchIndex::extract(const SearchSource& source, bool semantic, const StopFlag& stop,
                                                const StopFlag& ended)
{
    const auto stopIfAsked = [&] {
        throwIfStopped(stop);
        throwIfStopped(ended);
    };
    const auto recognised = [&](const QImage& image) { return m_recogniser->read(image, stop.get(), ended.get()); };
    // Each passage carries its source; with the text cleared, the full text is not kept alive
    // beside the chunks cut from it. Code below that needs the text reads `source`.
    SearchSource stripped = source;
    stripped.text.clear();
    std::vector<SearchPassage> passages;

    // Ids are source:page:number, with page 0 for text without pages; PDF pages count from 1, so
    // the third page's first chunk ends in ":3:0". The number restarts at each call, so ids stay
    // distinct only with one call per page.
    const auto textPassages = [&](const QString& text, std::optional<int> page) {
        int number = 0;
        for (const QString& chunk : chunks(text, 1000)) {
            SearchPassage passage;
            passage.id = source.id + QLatin1Char(':') + QString::number(page.value_or(0)) + QLatin1Char(':')
                         + QString::number(number++);
            passage.source = stripped;
            passage.text = chunk;
            passage.page = page;
            passages.push_back(std::move(passage));
        }
    };

    if (!source.url) {
        textPassages(source.text.isEmpty() ? source.title : source.text, std::nullopt);
        return passages;
    }
    const QString path = SearchSource::pathOf(source.url);
    const QFileInfo info(path);
    if (!source.url->isLocalFile() || !info.isFile() || !info.isReadable())
        refuse("Source file is missing.");

    const auto visualPassage = [&](const QString& id, const QString& text, std::optional<double> seconds) {
        SearchPassage passage;
        passage.id = id;
        passage.source = stripped;
        passage.text = text;
        passage.seconds = seconds;
        passage.visual = true;
        // No picture vector: the model release on this runtime has no vision tower (see SearchEmbedder).
        passages.push_back(std::move(passage));
    };

    if (source.kind == SearchKind::video) {
        std::unique_ptr<FfmpegFrames> movie;
        double duration = std::nan("");
        try {
            movie = std::make_unique<FfmpegFrames>(path);
            duration = movie->duration();
        } catch (const FfmpegError&) {
            refuse("Video is unavailable.");
        }
        // Has to come before the frame count: converting NaN or infinity to int is undefined.
        if (!std::isfinite(duration) || duration <= 0)
            refuse("Video is unavailable.");
        // One frame for each minute begun, at most 60: 150 seconds give 3 frames, at 0, 50 and
        // 100; two hours give 60, one every 120 seconds.
        const int count = std::clamp(int(std::ceil(duration / 60)), 1, 60);
        for (int i = 0; i < count; ++i) {
            stopIfAsked();
            double t = duration * i / count;
            // Matters for a clip shorter than 0.05 seconds, where duration - 0.05 is negative and
            // 0 must win.
            t = std::max(0.0, std::min(t, duration - 0.05));
            t = std::round(t * 600) / 600; // a time scale of 600
            FfmpegFrames::Frame frame = movie->frame(t, QSize(1024, 1024));
            visualPassage(source.id + QStringLiteral(":frame:") + QString::number(i),
                          recognised(frame.image), frame.seconds);
        }
        return passages;
    }
    if (source.kind == SearchKind::image) {
        const auto picture = thumbnail(path);
        if (!picture)
            refuse("Unreadable image.");
        visualPassage(source.id, recognised(*picture), std::nullopt);
        return passages;
    }
    if (source.kind == SearchKind::transcript) {
        // Checked before readLines, which loads the whole file into memory.
        if (SearchModelStore::size(path) > 99'999'999)
            refuse("Transcript is too large.");
        const std::vector<Line> lines = readLines(path);
        // The whole transcript is cut twice, into small and large windows. vectorSharing later
        // lets a window take the vector of a longer one nearby that holds at least half of its
        // text, so the second cut need not double the embedding work.
        for (const int window : {500, 1000}) {
            std::vector<const Line*> pending;
            qsizetype length = 0;
            // Turns the pending lines into one passage, timed by its first line. With keepContext
            // the last line, if at most 160 characters, also opens the next window; that window's
            // time is then the carried line's.
            const auto flush = [&](bool keepContext) {
                if (pending.empty())
                    return;
                QStringList texts;
                for (const Line* line : pending)
                    texts << spoken(*line);
                SearchPassage passage;
                // Numbered by position in the whole list, so the second pass continues where the
                // first ended and no id repeats.
                passage.id = source.id + QLatin1Char(':') + QString::number(passages.size());
                passage.source = stripped;
                passage.text = texts.join(QLatin1Char('\n'));
                passage.seconds = pending.front()->start;
                passages.push_back(std::move(passage));
                const Line* last = pending.back();
                pending.clear();
                length = 0;
                if (keepContext && characterCount(last->text) <= 160) {
                    pending.push_back(last);
                    length = characterCount(last->text);
                }
            };
            for (const Line& line : lines) {
                stopIfAsked();
                if (blank(line.text))
                    continue;
                const qsizetype n = characterCount(line.text);
                // A line too long for a window is cut by itself, after the pending lines are
                // flushed to keep the order of time. All its chunks get the line's start. A line
                // of 700 characters is cut at 0-500 and 380-700 in the first pass, but joins its
                // neighbours in the second.
                if (n > window) {
                    flush(false);
                    for (const QString& chunk : chunks(spoken(line), window)) {
                        SearchPassage passage;
                        passage.id = source.id + QLatin1Char(':') + QString::number(passages.size());
                        passage.source = stripped;
                        passage.text = chunk;
                        passage.seconds = line.start;
                        passages.push_back(std::move(passage));
                    }
                    continue;
                }
                if (length + n + 1 > window) {
                    flush(window == 500);
                    // The carried line may leave too little room: 150 + 400 + 1 exceeds 500. It is
                    // dropped without loss, being already in the passage just flushed. A line of
                    // exactly `window` characters also comes here with nothing pending and then
                    // stands alone.
                    if (length + n + 1 > window) {
                        pending.clear();
                        length = 0;
                    }
                }
                length += n + (pending.empty() ? 0 : 1);
                pending.push_back(&line);
            }
            flush(false);
        }
        return passages;
    }

    const QString extension = info.suffix().toLower();
    if (extension == QLatin1String("pdf")) {
        const DocumentReaders* readers = DocumentModule::readers();
        if (!readers)
            refuse("PDF reading is not installed.");
        std::unique_ptr<PdfDocument> document = readers->openPdf(path, DocumentReaders::Drawing::plain);
        if (!document || document->pageCount() > 500)
            refuse("PDF is locked or exceeds 500 pages.");
        for (int index = 0; index < document->pageCount(); ++index) {
            stopIfAsked();
            std::unique_ptr<PdfPage> page = document->page(index);
            // A page that does not open is skipped; the others keep their numbers, which come from
            // the index.
            if (!page)
                continue;
            QString text = page->text();
            if (text.trimmed().isEmpty()) {
                // Read from a picture 1200 pixels on its longer side (a strip: its top part).
                const QImage image =
                    PdfDrawing::draw(*page, PdfDrawing::fitScale(page->size(), QSize(1200, 1200)), QSize(1200, 1200));
                if (!image.isNull())
                    text = recognised(image);
            }
            // An empty text would give no passage, so the title stands in and the page can still
            // be found.
            if (text.isEmpty())
                text = source.title;
            textPassages(text, index + 1);
        }
        return passages;
    }
    static const QStringList textExtensions{QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("csv"),
                                            QStringLiteral("json"), QStringLiteral("log"), QStringLiteral("html")};
    // A text file over the limit falls through to the refusal at the end, like an unknown suffix.
    if (textExtensions.contains(extension) && SearchModelStore::size(path) <= 5'000'000) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw MivoError(QStringLiteral("%1 could not be read.").arg(info.fileName()));
        // Bytes that are not valid UTF-8 become replacement characters instead of failing, and
        // HTML is indexed with its tags.
        textPassages(QString::fromUtf8(file.readAll()), std::nullopt);
        return passages;
    }
    refuse("This file can only be searched by name.");
}
