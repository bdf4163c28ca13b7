#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

// One timed word of a transcript line; seconds from the take's start. A plain value; any thread.
struct TranscriptWord {
    QString w;
    double s = 0.0;
    double e = 0.0;
    bool operator==(const TranscriptWord&) const = default;
};

// One line of a transcript, said by one side of the call. A plain value; any thread.
struct TranscriptLine {
    enum class Speaker { me, them };
    [[nodiscard]] static QString rawText(Speaker speaker);
    [[nodiscard]] static std::optional<Speaker> parseSpeaker(const QString& text);
    // "You" for me; for them the given name (also when empty), else "Them".
    [[nodiscard]] static QString label(Speaker speaker, const std::optional<QString>& them = std::nullopt);

    QUuid id = QUuid::createUuid(); // not stored: new whenever a line is made or read
    Speaker speaker = Speaker::me;
    double start = 0.0;
    QString text;
    bool isFinal = true; // not stored: every line read from a file is final
    std::optional<int64_t> voice;
    std::optional<QString> who;
    std::optional<bool> byHand;
    std::optional<std::vector<TranscriptWord>> words;

    // The text shown for a line: nothing when it holds no letter or digit; runs of commas collapsed, commas and
    // white space trimmed from both ends.
    [[nodiscard]] static std::optional<QString> displayText(const QString& text);
    // What a row lays out of a shown text: at most `rowLimit` characters, then "…" (a line of a megabyte would
    // hold the interface thread for a minute while the text is laid out). Copying takes the whole line.
    static constexpr qsizetype rowLimit = 2000;
    [[nodiscard]] static QString rowText(const QString& shown);
    // The start as "m:ss" (whole seconds towards zero; minutes not wrapped into hours). Finite starts only.
    [[nodiscard]] QString clock() const;

    bool operator==(const TranscriptLine&) const = default;
};

// The transcript file: a compact JSON array of line objects ("speaker", "start", "text", and only when present
// "voice", "who", "byHand", "words" of {"w","s","e"}). Any thread.
namespace TranscriptFile {

// A new transcript file name: a new upper-case UUID text followed by ".json".
[[nodiscard]] QString newFileName();

struct Encoded {
    QByteArray json;
    // Times that were not finite numbers and were written as a nearby finite value instead. JSON has no form
    // for them; a writer that meets any should tell its caller the transcript was altered.
    int replacedTimes = 0;
};

[[nodiscard]] Encoded encode(const std::vector<TranscriptLine>& lines);
// All or nothing: anything that is not an array of valid line objects gives nothing.
[[nodiscard]] std::optional<std::vector<TranscriptLine>> decode(const QByteArray& json);

struct WriteResult {
    bool written = false;
    int replacedTimes = 0;
    QString error; // why the file was not written; empty when it was
};
// Writes the file atomically. Lines with non-finite times are written with sane values and counted.
WriteResult write(const QString& path, const std::vector<TranscriptLine>& lines);
// The lines of a transcript file; a missing or undecodable file gives no lines (the file is left alone).
[[nodiscard]] std::vector<TranscriptLine> read(const QString& path);

} // namespace TranscriptFile
