/*
 * Puts voices from diarised turns onto transcript lines and settles who each voice is, leaving a
 * voice unnamed when the evidence is too close. The line's voice field links the steps: assign
 * writes it, voices and name gather lines by it, and label turns it into the shown name, so assign
 * has to run first. Inside name the steps run in a fixed order and an e-mail once given is never
 * given again, so an earlier step wins over a later one. fromMeetingApp returns its own map by
 * voice id, which label does not read.
 */
#include "speakers/SpeakerNames.h"

#include "speakers/SpeakerFloor.h"

#include <algorithm>
#include <optional>

#include <QRegularExpression>

namespace SpeakerNames {
namespace {

using Speaker = TranscriptLine::Speaker;
using SpeakerFloor::Range;

// Approximates when a side spoke from line starts alone: each window runs to that side's next
// start, at most 8 s. Starts of 10, 13 and 30 give 10 to 13, 13 to 21 and 30 to 38.
std::vector<Range> lineWindows(const std::vector<TranscriptLine>& lines, Speaker side)
{
    std::vector<double> starts;
    for (const TranscriptLine& l : lines)
        if (l.speaker == side)
            starts.push_back(l.start);
    // The cut at the next start needs ascending order; it also keeps the windows from overlapping,
    // so lit counts no moment twice.
    std::sort(starts.begin(), starts.end());
    std::vector<Range> out;
    for (std::size_t i = 0; i < starts.size(); ++i)
        out.push_back({starts[i], std::min(starts[i] + 8, i + 1 < starts.size() ? starts[i + 1] : starts[i] + 8)});
    return out;
}

// Words no more than 0.3 s apart become one window, so the short pauses inside speech count as
// speech too. Lines without word times add nothing.
std::vector<Range> wordWindows(const std::vector<TranscriptLine>& lines, Speaker side)
{
    std::vector<Range> pieces;
    for (const TranscriptLine& l : lines)
        if (l.speaker == side && l.words)
            for (const TranscriptWord& w : *l.words)
                pieces.push_back({w.s, w.e});
    return SpeakerFloor::merged(std::move(pieces), 0.3);
}

// Seconds during which the name was marked as speaking inside the windows. Spans of one name that
// overlap each other are each counted in full.
double lit(const QString& name, const std::vector<SpeakingSpan>& spans, const std::vector<Range>& windows)
{
    double total = 0;
    for (const SpeakingSpan& s : spans) {
        if (s.name != name)
            continue;
        for (const Range& w : windows) {
            const double overlap = std::min(s.end, w.end) - std::max(s.start, w.start);
            // A span and a window that do not meet give a negative difference, which must not be
            // taken off the total.
            if (overlap >= 0)
                total += overlap;
        }
    }
    return total;
}

// Takes a capitalised word of two or more characters, made of letters and hyphens only, that is
// not in notNames. The capital is what separates a name from an ordinary word, so callers must
// pass the word as written, not lowered.
bool isName(const QString& word)
{
    if (word.size() < 2 || !word.front().isUpper())
        return false;
    for (const QChar c : word)
        if (!c.isLetter() && c != QLatin1Char('-'))
            return false;
    return !notNames().count(word.toLower());
}

QStringList textsOf(const std::vector<TranscriptLine>& lines, int voice)
{
    QStringList out;
    for (const TranscriptLine& l : lines)
        if (l.voice && *l.voice == voice)
            out << l.text;
    return out;
}

// The name with the most points when exactly one has it.
std::optional<QString> soleLeader(const std::map<QString, int>& points)
{
    std::optional<QString> best;
    int top = 0;
    // Says whether the current top count is held by more than one key. A new higher count clears
    // it: counts of 2, 2 and 3 set it at the second and clear it at the third, which wins.
    bool shared = false;
    for (const auto& [key, n] : points) {
        if (n > top) {
            best = key;
            top = n;
            shared = false;
        } else if (n == top) {
            shared = true;
        }
    }
    if (shared)
        return std::nullopt;
    return best;
}

} // namespace

const std::set<QString>& notNames()
{
    // Built on the first call and kept for the program's life; C++ makes this initialisation safe
    // when several threads arrive at once. Entries must be lower case, since isName lowers a word
    // before looking it up.
    static const std::set<QString> words = [] {
        std::set<QString> out;
        for (const char* w :
             {"i", "ok", "okay", "yes", "yeah", "no", "so", "and", "but", "the", "a", "an", "just", "really", "very", "not",
              "sure", "good", "great", "fine", "here", "there", "back", "sorry", "happy", "glad", "excited", "going",
              "looking", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday", "today",
              "tomorrow", "google", "zoom", "teams", "meet", "mivo", "slack", "it", "that", "what", "how", "why", "when",
              "where"})
            out.insert(QString::fromLatin1(w));
        return out;
    }();
    return words;
}

std::vector<SpeakingSpan> withoutYou(const std::vector<SpeakingSpan>& spans, const std::vector<TranscriptLine>& lines)
{
    // Word times are used only when both sides have them. If either lacks them, both fall back to
    // line windows, so the two sums compared below are measured the same way.
    std::vector<Range> mine = wordWindows(lines, Speaker::me);
    std::vector<Range> theirs = wordWindows(lines, Speaker::them);
    double floorSeconds = 2, ratio = 1.5;
    if (mine.empty() || theirs.empty()) {
        mine = lineWindows(lines, Speaker::me);
        theirs = lineWindows(lines, Speaker::them);
        floorSeconds = 3;
        ratio = 1.2;
    }
    std::map<QString, bool> yours;
    for (const SpeakingSpan& s : spans) {
        if (yours.count(s.name))
            continue;
        const double me = lit(s.name, spans, mine);
        const double them = lit(s.name, spans, theirs);
        // Both tests must hold: enough seconds over the user's speech, and a clear lead over the
        // other side's. With word times, 6 s against 3 s drops the name (4.5 < 6), while 6 s
        // against 4 s keeps it (6 is not below 6). The verdict covers every span of that name.
        yours[s.name] = me > floorSeconds && them * ratio < me;
    }
    std::vector<SpeakingSpan> out;
    for (const SpeakingSpan& s : spans)
        if (!yours[s.name])
            out.push_back(s);
    return out;
}

std::vector<TranscriptLine> assign(std::vector<TranscriptLine> lines, const std::vector<Turn>& turns)
{
    std::vector<std::size_t> theirs;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].speaker == Speaker::them)
            theirs.push_back(i);
    for (std::size_t k = 0; k < theirs.size(); ++k) {
        TranscriptLine& line = lines[theirs[k]];
        const double m = line.start;
        // The line is taken to last until the next other-side line in list order, at most 20 s, so
        // the lines should arrive sorted by start.
        double end = k + 1 < theirs.size() ? std::min(m + 20, lines[theirs[k + 1]].start) : m + 20;
        // Keeps at least 1 s to measure when the next line starts almost together with this one,
        // or before it.
        end = std::max(end, m + 1);
        std::map<int, double> overlap; // ordered by voice: the lower identifier wins an exact tie
        for (const Turn& t : turns)
            if (m < t.end && t.start < end)
                overlap[t.voice] += std::min(t.end, end) - std::max(t.start, m);
        if (!overlap.empty()) {
            auto best = overlap.begin();
            for (auto it = overlap.begin(); it != overlap.end(); ++it)
                if (it->second > best->second)
                    best = it;
            line.voice = best->first;
            continue;
        }
        // No turn overlaps the line, so the closest one is sought, measured from the line's start.
        // On equal distances the earlier turn in the list stays.
        const Turn* nearest = nullptr;
        double distance = 0;
        for (const Turn& t : turns) {
            const double d = m < t.start ? t.start - m : (m > t.end ? m - t.end : 0.0);
            if (!nearest || d < distance) {
                nearest = &t;
                distance = d;
            }
        }
        // With no turn within 2 s, the line keeps whatever voice it came with.
        if (nearest && distance <= 2)
            line.voice = nearest->voice;
    }
    return lines;
}

std::vector<Voice> voices(const std::vector<TranscriptLine>& lines, const std::vector<Turn>& turns,
                          const std::map<int, std::vector<float>>& centroids)
{
    std::map<int, double> spoken;
    for (const Turn& t : turns)
        spoken[t.voice] += t.end - t.start;
    std::vector<int> order;
    for (const TranscriptLine& l : lines)
        if (l.voice && std::find(order.begin(), order.end(), int(*l.voice)) == order.end())
            order.push_back(int(*l.voice));
    std::vector<Voice> out;
    for (int id : order) {
        const auto s = spoken.find(id);
        // A voice with under 4 s of turns, or none, is passed over before numbering, so it leaves
        // no gap: if voices 5, 1 and 3 appear in that order and 1 is too short, 5 becomes number 2
        // and 3 becomes number 3.
        if (s == spoken.end() || s->second < 4)
            continue;
        Voice v;
        v.id = id;
        v.number = int(out.size()) + 2;
        if (auto c = centroids.find(id); c != centroids.end())
            v.centroid = c->second;
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<Voice> name(std::vector<Voice> voices, const std::vector<TranscriptLine>& lines,
                        const std::vector<Candidate>& invitees, const std::vector<Candidate>& known)
{
    // E-mails already in use, including those the voices arrived with. Each step below checks this
    // set and adds to it, which keeps one person from being given to two voices.
    std::set<QString> taken;
    for (const Voice& v : voices)
        if (v.email)
            taken.insert(*v.email);
    std::vector<const Candidate*> pool;
    for (const Candidate& c : invitees)
        if (c.voiceprint)
            pool.push_back(&c);
    for (const Candidate& c : known) {
        // A known person who is also invited is left out of the pool. Listed twice, the same
        // person could be both nearest and second nearest, and the required gap between the two
        // would fail.
        const bool invited = std::any_of(invitees.begin(), invitees.end(), [&](const Candidate& i) { return i.email == c.email; });
        if (c.voiceprint && !invited)
            pool.push_back(&c);
    }

    // Stored voiceprints.
    for (Voice& v : voices) {
        if (v.centroid.empty())
            continue;
        std::vector<std::pair<float, const Candidate*>> near;
        // Voiceprints of another length cannot be compared with this centroid and are skipped.
        for (const Candidate* c : pool)
            if (c->voiceprint->size() == v.centroid.size())
                near.emplace_back(cosineDistance(*c->voiceprint, v.centroid), c);
        std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (near.empty() || !(near[0].first < 0.3f))
            continue;
        // The best match must also beat the runner-up by more than 0.08: distances of 0.21 and
        // 0.27 settle nothing, 0.21 and 0.31 do. The runner-up counts even if its e-mail is
        // already taken.
        if (near.size() > 1 && !(near[1].first - near[0].first > 0.08f))
            continue;
        // If the nearest person is taken, the voice gets no e-mail here; the second nearest is not
        // tried.
        if (!v.email && !taken.count(near[0].second->email)) {
            v.email = near[0].second->email;
            v.how = QStringLiteral("voice");
            taken.insert(*v.email);
        }
    }

    // Introductions of invitees by first name.
    for (Voice& v : voices) {
        if (v.email)
            continue;
        std::map<QString, int> points;
        for (const QString& text : textsOf(lines, v.id))
            for (const QString& email : introduced(text, invitees))
                ++points[email];
        // Two invitees with the same first name score equally on every line, so soleLeader returns
        // none and the voice stays open.
        if (const auto email = soleLeader(points); email && !taken.count(*email)) {
            v.email = *email;
            v.how = QStringLiteral("introduction");
            taken.insert(*email);
        }
    }

    // Elimination: one voice left, one invitee left.
    {
        Voice* open = nullptr;
        int openCount = 0;
        for (Voice& v : voices)
            if (!v.email) {
                open = &v;
                ++openCount;
            }
        const Candidate* left = nullptr;
        int leftCount = 0;
        for (const Candidate& c : invitees)
            if (!taken.count(c.email)) {
                left = &c;
                ++leftCount;
            }
        // Needs exactly one of each: with two voices or two invitees left, nothing says which
        // belongs to which.
        if (openCount == 1 && leftCount == 1) {
            open->email = left->email;
            open->how = QStringLiteral("invite");
            taken.insert(left->email);
        }
    }

    // Heard self-introductions.
    std::map<int, QString> heard;
    // Filled completely before any name is given, because a name claimed by two voices must be
    // refused to both, not granted to the first.
    std::map<QString, int> voicesPerName;
    for (const Voice& v : voices) {
        if (v.email)
            continue;
        std::map<QString, int> points;
        for (const QString& text : textsOf(lines, v.id))
            for (const QString& n : selfIntroductions(text))
                ++points[n];
        if (const auto n = soleLeader(points)) {
            heard[v.id] = *n;
            ++voicesPerName[*n];
        }
    }
    for (Voice& v : voices) {
        const auto h = heard.find(v.id);
        if (v.email || h == heard.end() || voicesPerName[h->second] > 1)
            continue;
        const QString lower = h->second.toLower();
        // An invitee's first name is not used as a heard name: the steps above did not tie this
        // voice to that person's e-mail.
        if (std::any_of(invitees.begin(), invitees.end(), [&](const Candidate& c) { return c.firstName.toLower() == lower; }))
            continue;
        v.heardName = h->second;
        v.how = QStringLiteral("introduction");
    }
    return voices;
}

std::map<int, QString> fromMeetingApp(const std::vector<Voice>& voices, const std::vector<Turn>& turns,
                                      const std::vector<SpeakingSpan>& spans)
{
    std::map<int, QString> out;
    for (const Voice& v : voices) {
        double total = 0;
        std::map<QString, double> overlap;
        for (const Turn& t : turns) {
            if (t.voice != v.id)
                continue;
            total += t.end - t.start;
            for (const SpeakingSpan& s : spans)
                if (t.start < s.end && s.start < t.end)
                    overlap[s.name] += std::min(s.end, t.end) - std::max(t.start, s.start);
        }
        std::vector<std::pair<QString, double>> ranked(overlap.begin(), overlap.end());
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        // The leading name must cover at least 40 % of the voice's turn time. The check on total
        // comes before the division, so a voice with no turn time is skipped.
        if (ranked.empty() || !(total > 0) || ranked[0].second / total < 0.4)
            continue;
        // The leader also needs 1.8 times the second name's overlap. In 10 s of turns, 5 s against
        // 2.5 s passes (4.5 is enough), while 5 s against 3 s does not (5.4 needed).
        if (ranked.size() > 1 && !(ranked[0].second >= 1.8 * ranked[1].second))
            continue;
        out[v.id] = ranked[0].first;
    }
    return out;
}

std::vector<TranscriptLine> label(std::vector<TranscriptLine> lines, const std::vector<Voice>& voices,
                                  const std::map<QString, QString>& names)
{
    std::map<int, const Voice*> byId;
    for (const Voice& v : voices)
        byId.try_emplace(v.id, &v); // a repeated id: the first voice of it speaks for all
    for (TranscriptLine& line : lines) {
        if (line.byHand.value_or(false) || line.speaker == Speaker::me)
            continue;
        const auto v = line.voice ? byId.find(int(*line.voice)) : byId.end();
        if (v == byId.end()) {
            // Clears a name left from an earlier labelling, so a line never shows a name its
            // present voice does not support.
            line.who.reset();
            continue;
        }
        const Voice& voice = *v->second;
        // An e-mail missing from `names` does not fail: the line falls through to the heard name
        // or the number.
        if (voice.email && names.count(*voice.email))
            line.who = names.at(*voice.email);
        else if (voice.heardName)
            line.who = *voice.heardName;
        else
            line.who = QStringLiteral("Speaker ") + QString::number(voice.number);
    }
    return lines;
}

QStringList introduced(const QString& text, const std::vector<Candidate>& invitees)
{
    // The added spaces let the phrase that begins with a space match at the very start of the
    // text, as in "Anna here".
    const QString hay = QLatin1Char(' ') + text.toLower() + QLatin1Char(' ');
    QStringList out;
    for (const Candidate& c : invitees) {
        const QString first = c.firstName.toLower();
        if (first.size() < 2)
            continue;
        const QString phrases[] = {QStringLiteral("i'm ") + first, QStringLiteral("i am ") + first,
                                   QStringLiteral("this is ") + first, QStringLiteral("my name is ") + first,
                                   QStringLiteral("it's ") + first + QStringLiteral(" here"),
                                   QLatin1Char(' ') + first + QStringLiteral(" here")};
        for (const QString& phrase : phrases) {
            const qsizetype at = hay.indexOf(phrase);
            if (at < 0)
                continue;
            const qsizetype after = at + phrase.size();
            if (after >= hay.size() || !hay.at(after).isLetter()) {
                out << c.email;
                // One matching phrase is enough, so an invitee appears at most once per text and
                // name counts points by line.
                break;
            }
        }
    }
    return out;
}

QStringList selfIntroductions(const QString& text)
{
    QStringList words;
    for (const QString& piece : text.split(QRegularExpression(QStringLiteral("[ \\n]")), Qt::SkipEmptyParts)) {
        qsizetype from = 0, to = piece.size();
        while (from < to && piece.at(from).isPunct())
            ++from;
        while (to > from && piece.at(to - 1).isPunct())
            --to;
        words << piece.mid(from, to - from);
    }
    QStringList out;
    // Returns an empty string outside the list, which isName refuses, so the patterns below need
    // no bounds checks of their own.
    const auto at = [&](qsizetype i) { return i >= 0 && i < words.size() ? words.at(i) : QString(); };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString w = words.at(i).toLower();
        const QString next = at(i + 1), after = at(i + 2), prev = at(i - 1);
        if ((w == QLatin1String("i'm") || w == QStringLiteral("i\u2019m") || w == QLatin1String("im")) && isName(next))
            out << next;
        if (w == QLatin1String("i") && next.toLower() == QLatin1String("am") && isName(after))
            out << after;
        if (w == QLatin1String("name") && next.toLower() == QLatin1String("is") && isName(after) && i > 0 &&
            prev.toLower() == QLatin1String("my"))
            out << after;
        if (w == QLatin1String("this") && next.toLower() == QLatin1String("is") && isName(after))
            out << after;
        // "here" is also an ordinary word, so it counts only in a text of under four words or as
        // the last word: "Hi everyone, Anna here" gives Anna, "we met Anna here yesterday" does
        // not. A text such as "This is Anna here" matches two patterns and gives the name twice,
        // which name counts as two points.
        if (w == QLatin1String("here") && i > 0 && (words.size() < 4 || i == words.size() - 1) && isName(prev))
            out << prev;
    }
    return out;
}

} // namespace SpeakerNames
