#pragma once
// The values that carry searchable content through the search engine and out to the search interface: the kind
// of an item, one searchable item of the library, one indexed passage of it and one ranked result. Plain values,
// copied between threads, never shared; any thread.
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

enum class SearchKind { all, meeting, transcript, note, document, image, video };

namespace SearchKinds {
// The seven kinds in declaration order (the order the search interface lists them in).
inline constexpr std::array<SearchKind, 7> allCases{SearchKind::all,      SearchKind::meeting, SearchKind::transcript,
                                                    SearchKind::note,     SearchKind::document, SearchKind::image,
                                                    SearchKind::video};
// "all", "meeting", … — also the kind's identity.
[[nodiscard]] QString rawValue(SearchKind kind);
// Exact, case-sensitive: "Transcript" gives nothing.
[[nodiscard]] std::optional<SearchKind> fromRawValue(const QString& text);
} // namespace SearchKinds

struct SearchSource {
    QString id;           // meeting key, ":" and a suffix; unique across the library
    QString meetingKey;
    QString meetingTitle;
    QDateTime date;       // the meeting's start, else its creation
    QString people;       // the participants as one text
    SearchKind kind = SearchKind::meeting;
    QString title;
    QString text;         // inline content; empty when the content lives in a file
    std::optional<QUrl> url;
    std::optional<QUuid> resourceID;
    QString destination;  // the workspace tab that opens the item

    SearchSource() = default;
    SearchSource(QString id, QString meetingKey, QString meetingTitle, QDateTime date, QString people, SearchKind kind,
                 QString title, QString text, std::optional<QUrl> url = std::nullopt,
                 std::optional<QUuid> resourceID = std::nullopt, QString destination = {});

    // 64 lower-case hex digits over every text field, the date, the destination and the file facts (path, size,
    // modification time, file number) of `url`; transcripts add their windowing marker, and PDFs, pictures and
    // movies a marker while the document module is missing (DocumentModule::available). Reads the file system;
    // never fails (unreadable attributes give "-1:-1.0:0").
    [[nodiscard]] QString fingerprint() const;
    // The "size:mtime:inode" text of a file; "-1:-1.0:0" when its attributes cannot be read.
    [[nodiscard]] static QString fileFacts(const std::optional<QUrl>& url);
    // A double written as the shortest text that reads back the same value, always with a fractional part.
    [[nodiscard]] static QString doubleText(double value);
    // The local path of a file address ("" when absent).
    [[nodiscard]] static QString pathOf(const std::optional<QUrl>& url);

    bool operator==(const SearchSource&) const = default;
};

// An embedding: an immutable array of 32-bit floats whose copies share one buffer, so a passage copied into a hit
// (or between the published and pending lists) never copies its 768 values.
// A source's fingerprint as the index keeps it, one for every source of the library: the 64 lower-case hex digits
// SearchSource::fingerprint gives are held as their 32 bytes (40 bytes in place of a 64-character text's 184); a
// text of any other form is held as it is. text() gives back exactly the text it was made from.
class SourceFingerprint {
public:
    SourceFingerprint() = default;
    SourceFingerprint(const QString& text); // NOLINT: a fingerprint's text is a fingerprint
    [[nodiscard]] QString text() const;
    bool operator==(const SourceFingerprint&) const = default;

private:
    std::variant<QString, std::array<uint8_t, 32>> m_value;
};

class SearchVector {
public:
    SearchVector() = default;
    SearchVector(std::vector<float> values) // NOLINT: a vector of floats is a SearchVector
    {
        if (values.empty())
            return;
        auto holder = std::make_shared<const std::vector<float>>(std::move(values));
        m_size = holder->size();
        m_data = std::shared_ptr<const float>(holder, holder->data());
    }
    SearchVector(std::initializer_list<float> values) : SearchVector(std::vector<float>(values)) {}
    // `size` values at `data`; `data` may share ownership of a larger buffer (a block keeps its vectors in one).
    SearchVector(std::shared_ptr<const float> data, size_t size) : m_data(size ? std::move(data) : nullptr), m_size(size) {}
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] size_t size() const { return m_size; }
    [[nodiscard]] const float* data() const { return m_data.get(); }
    [[nodiscard]] const float* begin() const { return data(); }
    [[nodiscard]] const float* end() const { return data() + size(); }
    [[nodiscard]] float operator[](size_t index) const { return m_data.get()[index]; }
    [[nodiscard]] std::vector<float> toStdVector() const { return {begin(), end()}; }
    bool operator==(const SearchVector& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

private:
    std::shared_ptr<const float> m_data;
    size_t m_size = 0;
};

struct SearchPassage {
    QString id;
    SearchSource source;  // a copy; extraction and placeholders empty its text
    QString text;
    std::optional<double> seconds;
    std::optional<int> page;
    bool visual = false;
    SearchVector vector;      // 768 values or empty
    SearchVector imageVector; // 768 values or empty

    bool operator==(const SearchPassage&) const = default;
};

// What reads passages on demand: an index block whose passages stay in its file. Any thread.
class SearchPassageReader {
public:
    virtual ~SearchPassageReader() = default;
    // Passage `index`, or a stand-in when it can no longer be read.
    [[nodiscard]] virtual std::shared_ptr<const SearchPassage> readPassage(uint32_t index) const = 0;
    // The source of passage `index` and whether it is visual, from what the reader holds in memory (no file is
    // read).
    [[nodiscard]] virtual const SearchSource& sourceAt(uint32_t index) const = 0;
    [[nodiscard]] virtual bool visualAt(uint32_t index) const = 0;
};

// A ranked passage. The passage is immutable and may be shared with the index block it comes from (so ranking a
// broad query copies no passage); a hit made from a loose passage holds its own copy; a hit of a passage that
// stays in the index file reads it the first time it is asked for (once for all copies of the hit, on whichever
// thread asks first). What lists filter hits by (the source, whether the passage is visual) never reads the file.
class SearchHit {
public:
    SearchHit() = default;
    SearchHit(std::shared_ptr<const SearchPassageReader> reader, uint32_t index, double score)
        : score(score), m_later(std::make_shared<Later>(std::move(reader), index))
    {
    }
    SearchHit(SearchPassage passage, double score)
        : score(score), m_passage(std::make_shared<const SearchPassage>(std::move(passage)))
    {
    }
    // `passage` must not be null.
    SearchHit(std::shared_ptr<const SearchPassage> passage, double score) : score(score), m_passage(std::move(passage)) {}
    // An empty passage for a default hit.
    [[nodiscard]] const SearchPassage& passage() const
    {
        static const SearchPassage none;
        if (m_later) {
            std::call_once(m_later->once,
                           [later = m_later.get()] { later->passage = later->reader->readPassage(later->index); });
            return m_later->passage ? *m_later->passage : none;
        }
        return m_passage ? *m_passage : none;
    }
    [[nodiscard]] const QString& id() const { return passage().id; }
    // The passage's source and whether it is visual, without reading the passage (an empty source for a default
    // hit).
    [[nodiscard]] const SearchSource& source() const
    {
        static const SearchSource none;
        if (m_later)
            return m_later->reader->sourceAt(m_later->index);
        return m_passage ? m_passage->source : none;
    }
    [[nodiscard]] bool visual() const
    {
        if (m_later)
            return m_later->reader->visualAt(m_later->index);
        return m_passage && m_passage->visual;
    }

    double score = 0;

private:
    struct Later {
        Later(std::shared_ptr<const SearchPassageReader> reader, uint32_t index) : reader(std::move(reader)), index(index) {}
        std::shared_ptr<const SearchPassageReader> reader; // kept: it answers source() and visual()
        uint32_t index;
        std::once_flag once;
        std::shared_ptr<const SearchPassage> passage;
    };
    std::shared_ptr<const SearchPassage> m_passage;
    std::shared_ptr<Later> m_later;
};

// The keyed records of the index file: keys are the field names, in declaration order. Decoding is strict: a
// missing required key or a value of the wrong type fails the whole record (nothing is defaulted).
namespace SearchCoding {
// Writes a record straight to a stream (the index file); `encode` gives the same record as a value.
void write(QCborStreamWriter& writer, const SearchSource& source);
void write(QCborStreamWriter& writer, const SearchPassage& passage);
[[nodiscard]] QCborValue encode(const SearchSource& source);
[[nodiscard]] QCborValue encode(const SearchPassage& passage);
[[nodiscard]] std::optional<SearchSource> decodeSource(const QCborValue& value);
[[nodiscard]] std::optional<SearchPassage> decodePassage(const QCborValue& value);

// Reads records straight from a stream (the index file), one after another, with the rules of `decodePassage`
// and without building a value tree. The texts and dates that sources repeat (every passage of a source carries
// its source; the meetings' people, titles and tabs recur) come back as one shared string, so a loaded index
// holds them once. One reader per stream; not shared between threads.
class RecordReader {
public:
    // `streamEnd`: the stream's length in bytes (the file's size); a string claiming more than is left after the
    // reader's offset does not decode. Without it only the claims a size type cannot hold are refused.
    explicit RecordReader(qint64 streamEnd = std::numeric_limits<qint64>::max()) : m_streamEnd(streamEnd) {}
    // The record the stream stands on; the stream is left after it. Nothing when the record does not decode (the
    // stream's position is then unspecified).
    [[nodiscard]] std::optional<SearchSource> source(QCborStreamReader& reader);
    [[nodiscard]] std::optional<SearchPassage> passage(QCborStreamReader& reader);
    // The text string the stream stands on, or nothing when it is no valid text string; the stream goes past it.
    [[nodiscard]] std::optional<QString> text(QCborStreamReader& reader);
    // The text string's raw UTF-8 bytes, valid until the next read, or nothing; the stream goes past it.
    [[nodiscard]] const std::string* utf8(QCborStreamReader& reader);
    // A typed array of floats (see decodeFloats).
    [[nodiscard]] std::optional<std::vector<float>> floats(QCborStreamReader& reader);

private:
    // The last text read into each field of a source, by its bytes.
    struct Recent {
        std::string bytes;
        QString text;
    };
    enum Field { id, meetingKey, meetingTitle, people, kind, title, body, url, resourceID, destination, date, fields };
    // A text or byte string's bytes (valid until the next read), or nothing; the stream goes past it.
    const std::string* bytes(QCborStreamReader& reader);
    std::optional<QString> shared(QCborStreamReader& reader, Field field);
    std::optional<QDateTime> dateValue(QCborStreamReader& reader);

    qint64 m_streamEnd;
    std::string m_bytes;
    Recent m_recent[fields];
    QDateTime m_recentDate;
    std::optional<QUrl> m_recentUrl;
    // Short texts seen in any source field (people, titles, tabs, kinds), by their bytes.
    std::unordered_map<std::string, QString> m_texts;
};
// Float arrays travel as RFC 8746 typed arrays (little-endian float32).
[[nodiscard]] std::optional<std::vector<float>> decodeFloats(const QCborValue& value);
} // namespace SearchCoding

Q_DECLARE_METATYPE(SearchHit)
