#pragma once
// What the search preview pane says about the selected entry, worked out without the pane: why a hit matched,
// the open button's label, whether a text holds one of the query's words, which passage's media stands for a
// note or a meeting's details (a ranked moment of the same meeting first, else the transcript line that holds the
// terms most often), the day-and-time header text, a meeting's contents row, the kind's glyph, the file a
// recording plays from, and a meeting's gist (its summary's overview, else the start of what was said).
//
// Thread rule: main thread only (meetings are the store's records).
#include "library/TranscriptLine.h"
#include "search/SearchRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class Meeting;

namespace SearchPreviewPane {

struct Reason {
    QString symbol;
    QString text;
};
// Why the hit matched ("Has your words, said at 12:41", "Matches the text on page 2", ...).
[[nodiscard]] Reason reason(const SearchPassage& passage, const QString& query);
// The label of the button that opens the hit at its place.
[[nodiscard]] QString primaryTitle(const SearchPassage& passage);
// Whether the text holds, as a whole word, one of the query's words longer than two characters.
[[nodiscard]] bool hasWords(const QString& text, const QString& query);
// Transcripts, documents, pictures and videos have media of their own.
[[nodiscard]] bool hasMedia(const SearchPassage& passage);
// The passage whose media stands for a passage without its own: the first hit of the same meeting with media
// (a video only by what was said) that holds a term, else the transcript line holding the terms most often (the
// earliest among equals) as a passage of its own; none without either.
[[nodiscard]] std::optional<SearchPassage> relatedMedia(const SearchPassage& passage, const QStringList& terms,
                                                        const std::vector<SearchPassage>& hits,
                                                        const std::function<std::vector<TranscriptLine>()>& transcript,
                                                        bool hasRecording);
// The passage a transcript line stands for in the pane ("…#said", kind transcript, the recording tab).
[[nodiscard]] SearchPassage saidPassage(const SearchPassage& passage, const TranscriptLine& line);
// "Tue 14 Dec · 2:30 PM" (the year too when it is not this year).
[[nodiscard]] QString when(const QDateTime& date, bool use24Hour);
// The contents row of a meeting: (symbol, text) pairs for its recording, talking points and files.
struct Content {
    QString symbol;
    QString text;
};
[[nodiscard]] std::vector<Content> contents(const Meeting& meeting);
// The glyph that stands for a kind of source.
[[nodiscard]] QString kindGlyph(SearchKind kind);
// Playable passages are transcripts and videos.
[[nodiscard]] bool playable(const SearchPassage& passage);
// The file a passage's recording plays from: the meeting's video, else its audio, in the media folder (whether
// or not it is there); else the source's own address. `meeting` may be none (the meeting is gone).
[[nodiscard]] std::optional<QUrl> recordingURL(const SearchPassage& passage, const Meeting* meeting,
                                               const QString& mediaDirectory);

// A meeting's gist: ("Summary", the overview) when it has one, else ("What was said", the first 280 characters
// of what was said, "…" when cut); none when nothing was said.
struct Gist {
    QString label;
    QString text;
};
[[nodiscard]] std::optional<Gist> gist(const Meeting& meeting, const std::vector<TranscriptLine>& lines);

// A fraction as a whole percentage for display: clamped to 0…1, not finite counts as 0, never rounded up.
[[nodiscard]] int percent(std::optional<double> fraction);
[[nodiscard]] double clampedFraction(std::optional<double> fraction);

} // namespace SearchPreviewPane
