#pragma once
// The speaker floor: who of the other side held the floor when, built from the meeting page's speaking spans and
// the times the other side was heard, one holder at a time; and the naming of the other side's lines from it,
// cutting a line where the holder changes inside it as far as the splitting allows.
//
// Usage after a call:
//
//     auto floor = SpeakerFloor::holders(spans, SpeakerFloor::speech(lines));
//     auto cuts = SpeakerFloor::cuts(lines, floor);          // where lines would be cut
//     auto named = SpeakerFloor::attribute(lines, floor, SpeakerFloor::Splitting::atVoiceChanges(times));
//
// All times are seconds from the take's start. Only other-side lines are touched; the user's and lines named by
// hand pass through unchanged.
//
// Thread rule: pure functions of their arguments; any thread.
#include "library/TranscriptLine.h"
#include "speakers/SpeakingSpan.h"
#include "speakers/VoiceRecords.h"

#include <QString>
#include <optional>
#include <vector>

namespace SpeakerFloor {

// One stretch of the floor; `end` is exclusive and always after `start` in a returned floor.
struct Stretch {
    QString name;
    double start = 0; // moved to the speech onset that began it; may be below zero
    double end = 0;
    double weight = 1;     // trust in the name's speaking mark, 0.25 to 2; 1 when unmeasured
    bool anchored = false; // the name alone was marked, while the other side was heard, for 0.3 s or more
    bool operator==(const Stretch&) const = default;
};

// A stretch in which the other side was heard.
struct Range {
    double start = 0;
    double end = 0;
    bool operator==(const Range&) const = default;
};

// How far a line may be cut where the floor changes hands inside it.
struct Splitting {
    enum class Kind { always, never, atVoiceChanges };
    Kind kind = Kind::always;
    std::vector<double> times; // atVoiceChanges: a cut stays only within 1.0 s (inclusive) of one of these
    [[nodiscard]] static Splitting always() { return {Kind::always, {}}; }
    [[nodiscard]] static Splitting never() { return {Kind::never, {}}; }
    [[nodiscard]] static Splitting atVoiceChanges(std::vector<double> times) { return {Kind::atVoiceChanges, std::move(times)}; }
};

// A place where a line would be cut: the later piece's start, and the word spans of the pieces either side.
struct Cut {
    double at = 0;
    Range before;
    Range after;
    bool operator==(const Cut&) const = default;
};

struct Owner {
    QString name;
    bool anchored = false;
    bool operator==(const Owner&) const = default;
};

struct Attribution {
    std::vector<TranscriptLine> lines;
    int named = 0; // other-side lines that came out with a name
    int total = 0; // other-side lines that came out (the user's and by-hand lines are not counted)
};

// The floor from the page's spans (blind spans included as given: callers pass the named ones) and the speech.
[[nodiscard]] std::vector<Stretch> holders(const std::vector<SpeakingSpan>& spans, const std::vector<Range>& speech);
// Sorted by start (stable); empty and reversed ranges dropped; ranges no more than `joining` apart joined.
[[nodiscard]] std::vector<Range> merged(std::vector<Range> ranges, double joining);
// The other side's speech: its lines' word spans, merged with no gap.
[[nodiscard]] std::vector<Range> speech(const std::vector<TranscriptLine>& lines);
// Who held the floor over [from, to] (never shorter than 0.05 s), or none when nobody leads by more than 10 %.
[[nodiscard]] std::optional<Owner> owner(double from, double to, const std::vector<Stretch>& floor);
// The same over the words' own spans, summed.
[[nodiscard]] std::optional<QString> owner(const std::vector<TranscriptWord>& words, const std::vector<Stretch>& floor);
// Runs of three or more words stamped within 0.02 s of each other, spread over the time to the next word.
[[nodiscard]] std::vector<TranscriptWord> spread(std::vector<TranscriptWord> words);
// Whether the words spell the text, ignoring case, spaces and punctuation.
[[nodiscard]] bool sameWords(const std::vector<TranscriptWord>& words, const QString& text);
// The line cut at floor changes as `splitting` allows, or the line with its owner's name; none without words.
[[nodiscard]] std::optional<std::vector<TranscriptLine>> split(const TranscriptLine& line, const std::vector<Stretch>& floor,
                                                               const Splitting& splitting);
// Every place where an other-side line not named by hand would be cut with `always`.
[[nodiscard]] std::vector<Cut> cuts(const std::vector<TranscriptLine>& lines, const std::vector<Stretch>& floor);
// The start of every turn (by start) whose voice differs from the turn before it.
[[nodiscard]] std::vector<double> voiceChanges(std::vector<SpeakerNames::Turn> turns);
// The other side's lines named (and cut) from the floor; each comes out without a voice.
[[nodiscard]] Attribution attribute(const std::vector<TranscriptLine>& lines, const std::vector<Stretch>& floor,
                                    const Splitting& splitting);

// Name order where rules break ties: by Unicode scalar values after canonical composition.
[[nodiscard]] bool nameLess(const QString& a, const QString& b);

} // namespace SpeakerFloor
