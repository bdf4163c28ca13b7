// The text echo filter of transcript lines: what the canceller leaves of the loudspeaker can still be transcribed
// as a microphone line that repeats a call line. Pure functions of their arguments.
#include "capture/CaptureService.h"

#include <algorithm>
#include <cmath>

namespace {

using Speaker = TranscriptLine::Speaker;

// Lower case, letters and digits only ("That's," → "thats").
QString normalised(const QString& word)
{
    // Splitting and rejoining makes "don't" and "dont" equal; a word of punctuation alone becomes
    // empty.
    return CaptureService::words(word).join(QString());
}

} // namespace

QStringList CaptureService::words(const QString& text)
{
    // Any other character ends a word, so "That's fine" gives "that", "s", "fine".
    QStringList out;
    QString current;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber()) {
            current += c;
        } else if (!current.isEmpty()) {
            out << current;
            current.clear();
        }
    }
    // Text ending in a letter or digit has no separator after it to flush the last word.
    if (!current.isEmpty())
        out << current;
    return out;
}

double CaptureService::similarity(const QStringList& a, const QStringList& b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    // Matched words are removed from this copy, so a repeated word needs as many partners. "yes
    // yes no" against "yes no" matches 2, divided by the shorter length 2, giving 1. Word order
    // plays no part.
    QStringList rest = b;
    int matches = 0;
    for (const QString& word : a)
        if (const auto at = rest.indexOf(word); at >= 0) {
            rest.removeAt(at);
            ++matches;
        }
    return double(matches) / double(std::min(a.size(), b.size()));
}

bool CaptureService::isEcho(const TranscriptLine& mic, const TranscriptLine& call)
{
    if (mic.speaker != Speaker::me || call.speaker != Speaker::them)
        return false;
    const double gap = std::fabs(mic.start - call.start);
    if (gap > 3.0)
        return false;
    const QStringList m = words(mic.text);
    const QStringList c = words(call.text);
    if (m.isEmpty() || c.isEmpty())
        return false;
    const double sim = similarity(m, c);
    const qsizetype longer = std::max(m.size(), c.size());
    const qsizetype diff = std::abs(m.size() - c.size());
    // Ten words against five agree (5 <= 5), ten against four do not.
    const bool lengthsAgree = longer < 4 ? diff < 3 : diff <= longer / 2;
    // One or two words match by chance easily, so all of them must occur in a short call line that
    // starts close by.
    if (m.size() <= 2)
        return c.size() < 5 && sim >= 0.99 && gap <= 1.5;
    // A strong match may lie up to 3 s away, and a microphone line under five words may then
    // differ freely in length. A half match needs both a close start and similar lengths.
    return (sim >= 0.75 && (lengthsAgree || m.size() < 5)) || (sim >= 0.5 && gap <= 1.2 && lengthsAgree);
}

std::optional<TranscriptLine> CaptureService::withoutEcho(const TranscriptLine& line, const std::vector<TranscriptLine>& calls)
{
    if (line.speaker != Speaker::me || !line.words || line.words->empty())
        return line;
    const auto& micWords = *line.words;
    const double spanStart = micWords.front().s;
    const double spanEnd = micWords.back().e;

    // Points into `calls`, which is not changed here. The 2 s margin is wider than the tolerances
    // used below, so it only narrows the search.
    std::vector<const TranscriptWord*> near;
    for (const auto& call : calls) {
        if (call.speaker != Speaker::them || !call.words)
            continue;
        for (const auto& word : *call.words)
            if (word.e >= spanStart - 2.0 && word.s <= spanEnd + 2.0)
                near.push_back(&word);
    }
    if (near.empty())
        return line;

    std::vector<bool> echoed(micWords.size(), false);
    for (std::size_t i = 0; i < micWords.size(); ++i) {
        const QString text = normalised(micWords[i].w);
        // An empty text would otherwise equal any call word that is punctuation only.
        if (text.isEmpty())
            continue;
        echoed[i] = std::any_of(near.begin(), near.end(), [&](const TranscriptWord* call) {
            return normalised(call->w) == text && std::fabs(call->s - micWords[i].s) <= 0.7;
        });
    }
    // A single word between two echoed ones that overlaps a call word in time goes with them.
    for (std::size_t i = 1; i + 1 < micWords.size(); ++i) {
        // Only a gap of exactly one word is filled; in a gap of two, each word lacks an echoed
        // neighbour.
        if (echoed[i] || !echoed[i - 1] || !echoed[i + 1])
            continue;
        echoed[i] = std::any_of(near.begin(), near.end(), [&](const TranscriptWord* call) {
            return call->s - 0.6 <= micWords[i].e && micWords[i].s <= call->e + 0.6;
        });
    }
    const auto echoedCount = std::count(echoed.begin(), echoed.end(), true);
    if (echoedCount == 0)
        return line;

    std::vector<TranscriptWord> kept;
    for (std::size_t i = 0; i < micWords.size(); ++i)
        if (!echoed[i])
            kept.push_back(micWords[i]);
    // A lone leftover is kept only beside one or two echoed words: one left of three stays, one
    // left of five drops the whole line.
    if (kept.size() >= 2 || (kept.size() == 1 && echoedCount <= 2)) {
        TranscriptLine trimmed = line;
        trimmed.start = kept.front().s;
        QStringList texts;
        for (const auto& word : kept)
            texts << word.w;
        trimmed.text = texts.join(QLatin1Char(' '));
        // Moved last, since the start and text above are read from `kept`.
        trimmed.words = std::move(kept);
        return trimmed;
    }
    return std::nullopt;
}
