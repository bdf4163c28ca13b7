#pragma once
// The text operations every list of search results shares: the words of a query to mark, how often they occur
// as whole words, where a passage's excerpt starts, the ranges a mark covers, a moment or a page as a badge, and a
// row's title and second line. Marks are ranges over plain text (never markup built from library content): the
// views draw them over the text as it is.
//
// Thread rule: pure functions of their arguments; any thread.
#include "library/TranscriptLine.h"
#include "search/SearchRecords.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A plain text with the ranges (UTF-16 offsets into `text`) to draw marked.
struct MarkedText {
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Range&) const = default;
    };
    QString text;
    std::vector<Range> marks;
    bool operator==(const MarkedText&) const = default;
};

namespace SearchRow {

// The query lower-cased and cut at every character that is neither a letter nor a number; a piece stays when it
// is longer than two characters or holds a number ("Q3 budget, of the plan" gives q3, budget, the, plan).
[[nodiscard]] QStringList terms(const QString& query);
// Occurrences of the terms in the text that no letter touches on either side; each term counted separately.
[[nodiscard]] int matchCount(const QString& text, const QStringList& terms);
// The text with every whole-word occurrence of a term marked; unmarked when lower-casing changes its length.
[[nodiscard]] MarkedText marked(const QString& text, const QStringList& terms);
// The excerpt of a passage that starts a little before the first match, marked; none for a meeting's details, a
// frame of a recording, an empty text or a text that only repeats its source's title.
[[nodiscard]] std::optional<MarkedText> snippet(const SearchPassage& passage, const QString& query);
// Whole seconds as "m:ss"; minutes are not wrapped into hours; negative or not finite counts as 0.
[[nodiscard]] QString clock(double seconds);
// A row's title outside a search limited to one meeting: a file's or recording's own title (unless the recording
// is called "Recording"), otherwise its meeting's title.
[[nodiscard]] QString title(const SearchPassage& passage);
// Whether the source is the file kind whose own title heads its rows (documents, pictures, videos).
[[nodiscard]] bool isFileKind(SearchKind kind);
// When the first match of the terms in a transcript window was said: the matched word's own start where its line
// has word times, else the start of the line that holds it. None for other passages, a window without a match,
// or lines that no longer hold the window's text (the transcript changed since it was indexed).
[[nodiscard]] std::optional<double> moment(const SearchPassage& passage, const QStringList& terms,
                                           const std::vector<TranscriptLine>& lines);

} // namespace SearchRow

namespace SearchResultRow {

// The moment of the hit as minutes and seconds, else its page ("p.3"), else nothing.
[[nodiscard]] std::optional<QString> badge(const SearchPassage& passage);
// A row's title inside a search limited to one meeting: "On screen", "Meeting details" or the source's title.
[[nodiscard]] QString scopedTitle(const SearchPassage& passage);
// The row's second line: the date (day and short month), after the source's title or meeting, and "Sample · "
// before it for the tour's sample meeting.
[[nodiscard]] QString subtitle(const SearchPassage& passage);

} // namespace SearchResultRow
