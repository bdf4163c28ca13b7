/*
 * Works out who held the floor from the spans in which names were shown as speaking, and puts
 * those names on transcript lines. `holders` turns the spans, together with speech ranges such as
 * those from `speech`, into weighted stretches of one name each. `owner` scores a time range or a
 * set of words against the stretches, `split` cuts a line where the owner changes, and `attribute`
 * does this for a whole transcript. `cuts` reports the possible cuts without changing a line.
 * Nothing is kept between calls.
 */
#include "speakers/SpeakerFloor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace SpeakerFloor {
namespace {

// Seconds between two samples of the spans; the counts of ticks in `holders` are multiplied by it
// to get seconds.
constexpr double kTick = 0.25;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Names compare canonically: the page may compose an accent one way in one tick and another way in the next.
QString canonical(const QString& name) { return name.normalized(QString::NormalizationForm_C); }

// Every map and set of names here uses this order, so two spellings of the same name that are
// canonically equal share one entry.
struct NameOrder {
    bool operator()(const QString& a, const QString& b) const { return nameLess(a, b); }
};

// The moving share of time a name was lit, and the seconds since it was first seen.
struct Average {
    double value = 0;
    double watched = 0;
};

// One sample of the timeline; `holder` is empty when nobody was lit.
struct Tick {
    double t = 0;
    std::optional<QString> holder;
    std::set<QString, NameOrder> lit;
};

// Names ranked by score, highest first; equal scores in name order. The leader wins when it is above 0 and the
// runner-up is below 0.9 of it.
std::optional<QString> leader(const std::map<QString, double, NameOrder>& scores)
{
    // Scores of 1.0 and 0.85 give the first name; 1.0 and 0.95 are too close and give none. The
    // negated comparison also refuses a score that is not a number.
    std::vector<std::pair<QString, double>> ranked(scores.begin(), scores.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (ranked.empty() || !(ranked[0].second > 0))
        return std::nullopt;
    if (ranked.size() > 1 && !(ranked[1].second < 0.9 * ranked[0].second))
        return std::nullopt;
    return ranked[0].first;
}

// Adds to each name its overlap with [a, b) in seconds times the stretch's weight: 0.4 s at weight
// 1.5 adds 0.6. A name enters `anchored` as soon as one overlapping stretch is anchored.
void score(double a, double b, const std::vector<Stretch>& floor, std::map<QString, double, NameOrder>& scores,
           std::set<QString, NameOrder>* anchored)
{
    for (const Stretch& s : floor) {
        if (!(a < s.end && s.start < b))
            continue;
        const QString name = canonical(s.name);
        scores[name] += s.weight * (std::min(s.end, b) - std::max(s.start, a));
        if (anchored && s.anchored)
            anchored->insert(name);
    }
}

QString letters(const QString& text)
{
    QString out;
    const QString lower = text.toLower();
    for (const QChar c : lower)
        if (c.isLetterOrNumber())
            out.append(c);
    return out;
}

// Neighbouring words of one line with the same owner, or with none. `words` must not be empty, as
// `duration` reads its first and last entries.
struct Run {
    std::optional<QString> name;
    std::vector<TranscriptWord> words;
    [[nodiscard]] double duration() const { return words.back().e - words.front().s; }
};

void joinSameNames(std::vector<Run>& runs)
{
    // The index stays put after a join, because the run that moved up may have the same name as
    // well.
    for (std::size_t i = 1; i < runs.size();) {
        if (runs[i].name == runs[i - 1].name) {
            runs[i - 1].words.insert(runs[i - 1].words.end(), runs[i].words.begin(), runs[i].words.end());
            runs.erase(runs.begin() + qsizetype(i));
        } else {
            ++i;
        }
    }
}

// `firstWord` is the start of the first word after the cut, in seconds. With a voice change at
// 12.0, cuts from 11.0 to 13.0 are allowed.
bool cutAllowed(const Splitting& splitting, double firstWord)
{
    switch (splitting.kind) {
    case Splitting::Kind::always: return true;
    case Splitting::Kind::never: return false;
    case Splitting::Kind::atVoiceChanges:
        return std::any_of(splitting.times.begin(), splitting.times.end(),
                           [&](double t) { return std::abs(t - firstWord) <= 1.0; });
    }
    return false;
}

} // namespace

bool nameLess(const QString& a, const QString& b)
{
    // Compared by code point: plain QString comparison goes by UTF-16 units and orders characters
    // above U+FFFF differently.
    const QList<uint> x = canonical(a).toUcs4();
    const QList<uint> y = canonical(b).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

std::vector<Range> merged(std::vector<Range> ranges, double joining)
{
    // Sorting by start lets one pass do the joining, as a range can then only touch the last one
    // kept. With `joining` 0.3, 0 to 1 and 1.2 to 2 become 0 to 2.
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Range> out;
    for (const Range& r : ranges) {
        // Empty and reversed ranges are dropped, so every range returned has a positive length.
        if (!(r.start < r.end))
            continue;
        if (!out.empty() && r.start <= out.back().end + joining)
            out.back().end = std::max(out.back().end, r.end);
        else
            out.push_back(r);
    }
    return out;
}

std::vector<Range> speech(const std::vector<TranscriptLine>& lines)
{
    std::vector<Range> pieces;
    for (const TranscriptLine& line : lines)
        if (line.speaker == TranscriptLine::Speaker::them && line.words)
            for (const TranscriptWord& w : *line.words)
                pieces.push_back({w.s, w.e});
    return merged(std::move(pieces), 0);
}

// Samples the spans every quarter second and picks one holder per tick, weighs each name by how
// well its lighting agrees with the speech, joins equal ticks into stretches, and finally moves
// the starts of the stretches to nearby speech onsets.
std::vector<Stretch> holders(const std::vector<SpeakingSpan>& input, const std::vector<Range>& speechRanges)
{
    if (input.empty())
        return {};
    std::vector<SpeakingSpan> spans = input;
    double W = kInfinity, E = -kInfinity;
    std::map<QString, double, NameOrder> firstSeen;
    for (SpeakingSpan& s : spans) {
        s.name = canonical(s.name);
        W = std::min(W, s.start);
        E = std::max(E, s.end);
        // The earliest start of each name, whatever the order of the input. A name is neither
        // averaged nor counted before it.
        auto [it, fresh] = firstSeen.try_emplace(s.name, s.start);
        if (!fresh)
            it->second = std::min(it->second, s.start);
    }
    if (!(E > W))
        return {};

    std::map<QString, Average, NameOrder> averages;
    std::map<QString, double, NameOrder> litSince;
    std::optional<QString> holder, previous;
    double changeTime = -kInfinity;
    std::vector<Tick> ticks;

    for (double t = W; ticks.empty() || t < E; t += kTick) {
        std::set<QString, NameOrder> lit;
        for (const SpeakingSpan& s : spans)
            if (s.start <= t && t < s.end)
                lit.insert(s.name);
        for (const auto& [name, first] : firstSeen) {
            if (first > t)
                continue;
            Average& a = averages[name];
            // A moving average with a time constant of 20 s (0.25 / 0.0125). A name lit without a
            // break climbs from 0 to 0.9 in 184 ticks, or 46 s.
            a.value = a.value * 0.9875 + (lit.count(name) ? 0.0125 : 0.0);
            a.watched += kTick;
        }
        // A name that goes dark loses its time, so lighting up again counts as a fresh start; the
        // rules below depend on that.
        for (auto it = litSince.begin(); it != litSince.end();)
            it = lit.count(it->first) ? std::next(it) : litSince.erase(it);
        for (const QString& name : lit)
            litSince.try_emplace(name, t);
        // A name lit nearly all the time says little about who is speaking, so such a name gives
        // way to others that are lit.
        const auto suspect = [&](const QString& name) {
            const auto a = averages.find(name);
            return a != averages.end() && a->second.watched >= 30 && a->second.value >= 0.9;
        };

        std::optional<QString> result;
        const bool anyOtherTrusted = holder && std::any_of(lit.begin(), lit.end(), [&](const QString& n) {
                                         return n != *holder && !suspect(n);
                                     });
        // The former holder gets the floor back if it lit up again at or after the change and
        // within 2.5 s of it. If the floor changed at 10.0, lighting up at 11.5 is enough even
        // while the new holder is still lit; at 12.75 it is too late.
        if (previous && previous != holder && lit.count(*previous) && !suspect(*previous) &&
            litSince[*previous] >= changeTime && t - changeTime <= 2.5) {
            result = previous;
        } else if (holder && lit.count(*holder) && !(suspect(*holder) && anyOtherTrusted)) {
            result = holder;
        } else {
            // With no holder to keep, the name that lit up last wins. Suspects are considered only
            // when nobody else is lit, and with nobody lit `result` stays empty.
            std::vector<QString> pool;
            for (const QString& n : lit)
                if (!suspect(n))
                    pool.push_back(n);
            if (pool.empty())
                pool.assign(lit.begin(), lit.end());
            // `lit` is in name order, so the first of equal lit-since times is the smaller name.
            for (const QString& n : pool)
                if (!result || litSince[n] > litSince[*result])
                    result = n;
        }
        // Taking an empty floor changes neither `previous` nor `changeTime`, so after a pause the
        // name that held the floor before it can still come back under the first rule.
        if (!holder) {
            holder = result;
        } else if (result != holder) {
            previous = holder;
            changeTime = t;
            holder = result;
        }
        ticks.push_back({t, holder, std::move(lit)});
    }

    // Gaps of up to 0.3 s between words count as speech here, so short pauses are not taken for
    // silence.
    const std::vector<Range> heard = merged(speechRanges, 0.3);
    const auto duringSpeech = [&](double t) {
        return std::any_of(heard.begin(), heard.end(), [&](const Range& r) { return r.start <= t && t < r.end; });
    };
    std::map<QString, double, NameOrder> weights;
    std::map<QString, std::vector<double>, NameOrder> sole;
    {
        struct Counts {
            int speech = 0, litSpeech = 0, silent = 0, litSilent = 0;
        };
        std::map<QString, Counts, NameOrder> counts;
        // Counts for each name, from its first sighting on, the ticks with and without speech and
        // how many of them it was lit in.
        for (const Tick& tick : ticks) {
            const bool heardNow = duringSpeech(tick.t);
            for (const auto& [name, first] : firstSeen) {
                if (tick.t < first)
                    continue;
                Counts& c = counts[name];
                const bool on = tick.lit.count(name) > 0;
                if (heardNow) {
                    ++c.speech;
                    c.litSpeech += on;
                } else {
                    ++c.silent;
                    c.litSilent += on;
                }
            }
            // Ticks with speech and a single lit name are the clearest evidence; they decide below
            // whether a stretch is anchored.
            if (heardNow && tick.lit.size() == 1)
                sole[*tick.lit.begin()].push_back(tick.t);
        }
        // At least 8 s with speech and 5 s without are needed, which also keeps the divisors above
        // zero; other names keep weight 1. Lit in 30 of 40 speech ticks and 5 of 20 silent ones
        // gives 0.75 + 1 - 0.25 = 1.5. A name lit all the time gets 1, and one lit only in silence
        // gets the lower limit 0.25.
        for (const auto& [name, c] : counts)
            if (c.speech * kTick >= 8 && c.silent * kTick >= 5)
                weights[name] = std::clamp(double(c.litSpeech) / c.speech + 1 - double(c.litSilent) / c.silent, 0.25, 2.0);
    }

    std::vector<Stretch> stretches;
    for (const Tick& tick : ticks) {
        if (!tick.holder)
            continue;
        // Ticks without a holder are skipped, so they leave a gap that ends the stretch. Half a
        // tick of tolerance absorbs rounding in the times.
        if (!stretches.empty() && stretches.back().name == *tick.holder && std::abs(stretches.back().end - tick.t) < 0.125)
            stretches.back().end = tick.t + kTick;
        else
            stretches.push_back({*tick.holder, tick.t, tick.t + kTick, 1, false});
    }
    for (Stretch& s : stretches) {
        if (auto w = weights.find(s.name); w != weights.end())
            s.weight = w->second;
        int count = 0;
        for (double t : sole[s.name])
            count += s.start <= t && t < s.end;
        // At a quarter second per tick, this takes at least two sole ticks inside the stretch.
        // They are counted before the starts are moved below.
        s.anchored = count * kTick >= 0.3;
    }

    struct Onset {
        double time, silence;
    };
    std::vector<Onset> onsets;
    const std::vector<Range> starts = merged(speechRanges, 0.2);
    // Each onset carries the silence before it, capped at 2 s; the first has nothing before it and
    // gets the full 2 s.
    for (std::size_t i = 0; i < starts.size(); ++i)
        onsets.push_back({starts[i].start, i == 0 ? 2.0 : std::min(starts[i].start - starts[i - 1].end, 2.0)});

    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const double s = stretches[i].start;
        double bound = -kInfinity;
        bool adjacent = false;
        // A start may not move back past the stretch before it. When the two touch, the earlier
        // one can give way but keeps one tick; its start has already been moved, as the loop runs
        // in time order.
        if (i > 0) {
            adjacent = stretches[i - 1].end >= s - 0.125;
            bound = adjacent ? stretches[i - 1].start + kTick : stretches[i - 1].end;
        }
        std::optional<Onset> best;
        // The onset after the longest silence wins, and the later one among equals. For a stretch
        // starting at 10.0, an onset at 8.2 after 1.5 s of silence beats one at 9.6 after 0.4 s.
        // Without an onset the start moves back by up to 0.7 s.
        for (const Onset& o : onsets)
            if (std::max(s - 2.5, bound) <= o.time && o.time <= s + kTick && o.silence >= 0.2 &&
                (!best || o.silence >= best->silence))
                best = o;
        const double start = best ? best->time : std::max(s - 0.7, bound);
        stretches[i].start = start;
        if (adjacent)
            stretches[i - 1].end = start;
    }
    // Moving the starts can leave a short stretch empty or reversed; such stretches are dropped.
    std::vector<Stretch> out;
    for (const Stretch& s : stretches)
        if (s.start < s.end)
            out.push_back(s);
    return out;
}

std::optional<Owner> owner(double from, double to, const std::vector<Stretch>& floor)
{
    if (floor.empty())
        return std::nullopt;
    std::map<QString, double, NameOrder> scores;
    std::set<QString, NameOrder> anchored;
    // The range is widened to at least 0.05 s, so a word without length can still overlap a
    // stretch and score.
    score(from, std::max(to, from + 0.05), floor, scores, &anchored);
    const auto name = leader(scores);
    if (!name)
        return std::nullopt;
    return Owner{*name, anchored.count(*name) > 0};
}

std::optional<QString> owner(const std::vector<TranscriptWord>& words, const std::vector<Stretch>& floor)
{
    if (floor.empty())
        return std::nullopt;
    // The scores add up over all the words, so the words decide by their length and pauses between
    // them do not count.
    std::map<QString, double, NameOrder> scores;
    for (const TranscriptWord& w : words)
        score(w.s, std::max(w.e, w.s + 0.05), floor, scores, nullptr);
    return leader(scores);
}

std::vector<TranscriptWord> spread(std::vector<TranscriptWord> words)
{
    for (std::size_t i = 0; i < words.size();) {
        const double b = words[i].s;
        std::size_t j = i + 1;
        // Measured against the first word of the group, not the neighbour, so small steps cannot
        // chain into a long group.
        while (j < words.size() && std::abs(words[j].s - b) < 0.02)
            ++j;
        const std::size_t n = j - i;
        if (n >= 3) {
            // The group's words share the time up to the next word, or to an estimated end when
            // none follows. Four words at 10.0 with the next at 12.0 get 0.5 s slots: they start
            // at 10.0, 10.5, 11.0 and 11.5 and last 0.45 s each.
            const double c = j < words.size() ? words[j].s : std::max(words[j - 1].e, b + 0.25 * double(n));
            const double slot = std::max((c - b) / double(n), 0.05);
            for (std::size_t k = 0; k < n; ++k) {
                words[i + k].s = b + double(k) * slot;
                words[i + k].e = words[i + k].s + 0.9 * slot;
            }
        }
        i = j;
    }
    return words;
}

bool sameWords(const std::vector<TranscriptWord>& words, const QString& text)
{
    QString joined;
    for (const TranscriptWord& w : words)
        joined += w.w;
    // Only letters and digits count, in any case, so differences in spacing and punctuation do not
    // matter.
    return letters(joined) == letters(text);
}

// Gives none only for a line without words. Otherwise the result has at least one line, with `who`
// set anew on each, possibly to none.
std::optional<std::vector<TranscriptLine>> split(const TranscriptLine& line, const std::vector<Stretch>& floor,
                                                 const Splitting& splitting)
{
    if (!line.words || line.words->empty())
        return std::nullopt;
    // Words with a common start would all fall to the same owner, so they are spread out first.
    const std::vector<TranscriptWord> words = spread(*line.words);
    std::vector<Run> runs;
    for (const TranscriptWord& w : words) {
        std::optional<QString> name;
        if (auto o = owner(w.s, w.e, floor))
            name = o->name;
        if (!runs.empty() && runs.back().name == name)
            runs.back().words.push_back(w);
        else
            runs.push_back({name, {w}});
    }
    // Runs under 0.25 s are absorbed one at a time, shortest first, since each merge changes the
    // durations. The longer neighbour takes the words, the earlier one on a tie. With A for 2 s, B
    // for 0.2 s and A for 1 s, B goes to the first A and the two A runs then become one.
    while (runs.size() >= 2) {
        std::optional<std::size_t> shortest;
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (runs[i].duration() < 0.25 && (!shortest || runs[i].duration() < runs[*shortest].duration()))
                shortest = i;
        if (!shortest)
            break;
        const std::size_t i = *shortest;
        bool toBefore = i > 0;
        if (i > 0 && i + 1 < runs.size())
            toBefore = runs[i - 1].duration() >= runs[i + 1].duration();
        if (toBefore)
            runs[i - 1].words.insert(runs[i - 1].words.end(), runs[i].words.begin(), runs[i].words.end());
        else
            runs[i + 1].words.insert(runs[i + 1].words.begin(), runs[i].words.begin(), runs[i].words.end());
        runs.erase(runs.begin() + qsizetype(i));
        joinSameNames(runs);
    }
    // A run that may not be cut off joins the one before it; the index stays, as the next run has
    // moved into its place.
    for (std::size_t i = 1; i < runs.size();) {
        if (cutAllowed(splitting, runs[i].words.front().s)) {
            ++i;
            continue;
        }
        runs[i - 1].words.insert(runs[i - 1].words.end(), runs[i].words.begin(), runs[i].words.end());
        runs.erase(runs.begin() + qsizetype(i));
    }
    // Merging brought in words of other owners, so each run is named again from all its words.
    for (Run& run : runs)
        run.name = owner(run.words, floor);

    std::vector<TranscriptLine> out;
    // The pieces' texts are rebuilt from the words, so a line is cut only when its words spell the
    // same text; otherwise the cut would change what the line says.
    if (runs.size() > 1 && sameWords(words, line.text)) {
        for (const Run& run : runs) {
            TranscriptLine piece = line;
            // Each piece is a line of its own and needs its own id; fields not set here are copied
            // from the original line.
            piece.id = QUuid::createUuid();
            piece.start = run.words.front().s;
            QStringList texts;
            for (const TranscriptWord& w : run.words)
                texts << w.w;
            piece.text = texts.join(QLatin1Char(' '));
            piece.words = run.words;
            piece.who = run.name;
            out.push_back(std::move(piece));
        }
        return out;
    }
    // An uncut line keeps its id, its text and its original word times; the spread times served
    // only to find the name.
    TranscriptLine whole = line;
    whole.who = runs.size() == 1 ? runs.front().name : owner(words, floor);
    out.push_back(std::move(whole));
    return out;
}

std::vector<Cut> cuts(const std::vector<TranscriptLine>& lines, const std::vector<Stretch>& floor)
{
    std::vector<Cut> out;
    for (const TranscriptLine& line : lines) {
        if (line.speaker != TranscriptLine::Speaker::them || line.byHand.value_or(false))
            continue;
        // Cuts at every change of owner, whatever the voices say; each entry then holds the time
        // of the cut and the ranges of the words before and after it.
        const auto pieces = split(line, floor, Splitting::always());
        if (!pieces || pieces->size() < 2)
            continue;
        for (std::size_t i = 1; i < pieces->size(); ++i) {
            const auto& a = (*pieces)[i - 1].words;
            const auto& b = (*pieces)[i].words;
            if (!a || a->empty() || !b || b->empty())
                continue;
            out.push_back({b->front().s, {a->front().s, a->back().e}, {b->front().s, b->back().e}});
        }
    }
    return out;
}

std::vector<double> voiceChanges(std::vector<SpeakerNames::Turn> turns)
{
    // Sorted in the function's own copy. Turns of voices 0, 0 and 1 starting at 0, 4 and 9 give
    // one change, at 9.
    std::stable_sort(turns.begin(), turns.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<double> out;
    for (std::size_t i = 1; i < turns.size(); ++i)
        if (turns[i].voice != turns[i - 1].voice)
            out.push_back(turns[i].start);
    return out;
}

Attribution attribute(const std::vector<TranscriptLine>& lines, const std::vector<Stretch>& floor,
                      const Splitting& splitting)
{
    Attribution result;
    // Without a floor there is nothing to judge by, so the lines come back untouched, with any
    // names they already had, and nothing is counted.
    if (floor.empty()) {
        result.lines = lines;
        return result;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TranscriptLine& line = lines[i];
        // The user's own lines and those named by hand pass through as they are and do not count
        // towards `total`.
        if (line.speaker == TranscriptLine::Speaker::me || line.byHand.value_or(false)) {
            result.lines.push_back(line);
            continue;
        }
        std::vector<TranscriptLine> pieces;
        if (auto cut = split(line, floor, splitting)) {
            pieces = std::move(*cut);
        } else {
            // A line without words is judged by a time range that runs to the next line of the
            // other side, but lasts 1 to 20 s, or 8 s when none follows. For a line at 100, a next
            // line at 104 gives 104, one at 140 gives 120 and one at 100.3 gives 101.
            double next = line.start + 8;
            for (std::size_t j = i + 1; j < lines.size(); ++j)
                if (lines[j].speaker == TranscriptLine::Speaker::them) {
                    next = lines[j].start;
                    break;
                }
            const double to = std::max(line.start + 1, std::min(line.start + 20, next));
            TranscriptLine named = line;
            // An earlier name is cleared first, so it does not survive when no owner is found.
            named.who.reset();
            if (auto o = owner(line.start, to, floor))
                named.who = o->name;
            pieces.push_back(std::move(named));
        }
        for (TranscriptLine& piece : pieces) {
            piece.voice.reset();
            // Counted per piece, so a line cut in two adds 2 to `total`.
            ++result.total;
            result.named += piece.who.has_value();
            result.lines.push_back(std::move(piece));
        }
    }
    return result;
}

} // namespace SpeakerFloor
