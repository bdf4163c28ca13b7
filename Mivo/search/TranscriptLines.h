#pragma once
// The lines of a transcript file as the search index cuts it: a JSON array of objects, each with a "text" string,
// a "start" number and an optional "who" string (or null); other keys are passed over. Transcripts are most of
// what a library's cut reads, so the usual shape of the file (the keys' values plain, no noncharacters) is read
// straight from its bytes; anything else goes to the general JSON reader, which decides. Both ways give the same
// lines for every file the quick way accepts. Plain functions on values; any thread.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace TranscriptLines {

struct Line {
    QString text;
    double start = 0;
    std::optional<QString> who;
    bool operator==(const Line&) const = default;
};

// The file's lines; throws MivoError when the bytes are no such array.
[[nodiscard]] std::vector<Line> read(const QByteArray& bytes);
// The lines read straight from the bytes, or nothing when they are not of the usual shape (or not valid JSON).
[[nodiscard]] std::optional<std::vector<Line>> quick(const QByteArray& bytes);
// The lines through the general JSON reader; throws MivoError when the bytes are no such array.
[[nodiscard]] std::vector<Line> general(const QByteArray& bytes);

} // namespace TranscriptLines
