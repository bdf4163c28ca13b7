// The text echo filter: words and similarity, whole-line echoes by words, gap and length, and the word filter that
// takes out of a microphone line the words the call said at the same moment.
#include "capture/CaptureService.h"
#include "support/TranscriptLines.h"
#include <gtest/gtest.h>

namespace {

using Speaker = TranscriptLine::Speaker;

// `text`'s words spread evenly over [from, to], each ending 0.05 s before the next starts.
std::vector<TranscriptWord> spread(const QString& text, double from, double to)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Six words over 10 to 12 s give a step of 1/3 s, so the first runs from 10 to about 10.28.
    // The step has to exceed 0.05 s, or a word would end before it starts.
    const double step = (to - from) / double(parts.size());
    std::vector<TranscriptWord> out;
    for (int i = 0; i < parts.size(); ++i)
        out.push_back({parts[i], from + step * i, from + step * (i + 1) - 0.05});
    return out;
}

// Builds a line whose text and start agree with its word times. `words` must not be empty, because
// the start is read from its first element.
TranscriptLine withWords(Speaker speaker, std::vector<TranscriptWord> words)
{
    QStringList texts;
    for (const auto& w : words)
        texts << w.w;
    // This has to come before the move below, which empties `words`.
    TranscriptLine l = said(speaker, words.front().s, texts.join(QLatin1Char(' ')));
    l.words = std::move(words);
    return l;
}

} // namespace

TEST(EchoText, WordsAndSimilarity)
{
    // Case and punctuation go, and an apostrophe splits a word in two, so "Let's" yields "let" and
    // "s".
    EXPECT_EQ(CaptureService::words(QStringLiteral("Let's sync at 3pm!")), (QStringList{"let", "s", "sync", "at", "3pm"}));
    EXPECT_EQ(CaptureService::words(QStringLiteral("That's fine")), (QStringList{"that", "s", "fine"}));
    // One shared word scores 0.5 although "a" stands twice on the left; a Dice ratio counting the
    // repeat would give 2 * 1 / 5 = 0.4.
    EXPECT_DOUBLE_EQ(CaptureService::similarity({"a", "a", "b"}, {"a", "c"}), 0.5);
    EXPECT_DOUBLE_EQ(CaptureService::similarity({}, {"a"}), 0.0);
}

TEST(EchoText, AWholeLineEchoGoesByWordsGapAndLength)
{
    struct Case {
        const char* name;
        // These name the argument positions, not the speakers: two cases put a call line in the
        // `mic` position to show that the speaker matters too.
        TranscriptLine mic, call;
        bool echo;
    } cases[] = {
        {"short, 1.2 s", said(Speaker::me, 10.0, "yeah"), said(Speaker::them, 11.2, "Yeah."), true},
        {"short, 1.6 s", said(Speaker::me, 10.0, "yeah"), said(Speaker::them, 11.6, "Yeah."), false},
        {"longer, lengths agree", said(Speaker::me, 20.0, "so what do you think"), said(Speaker::them, 21.0, "So, what do you think about it?"), true},
        {"more than 3 s away", said(Speaker::me, 20.0, "so what do you think"), said(Speaker::them, 23.5, "So, what do you think about it?"), false},
        {"two call lines", said(Speaker::them, 10.0, "yeah"), said(Speaker::them, 10.0, "yeah"), false},
        {"call as mic", said(Speaker::them, 10.0, "yeah"), said(Speaker::me, 10.0, "yeah"), false},
        {"different words", said(Speaker::me, 10.0, "see you on friday then"), said(Speaker::them, 10.0, "I just need one more day"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureService::isEcho(c.mic, c.call), c.echo) << c.name;
}

TEST(EchoText, TheWordFilterTakesOutWhatTheCallSaidAtTheSameMoment)
{
    const auto call = withWords(Speaker::them, spread(QStringLiteral("I just need one more day."), 10, 12));
    // The microphone hears each call word 0.1 s late, then goes on with five words of its own from
    // 12.6 s, after the last call word has ended at 11.95.
    auto both = spread(QStringLiteral("I just need one more day."), 10.1, 12.1);
    for (auto w : spread(QStringLiteral("That's fine, what's blocking them?"), 12.6, 14.6))
        both.push_back(w);
    const auto trimmed = CaptureService::withoutEcho(withWords(Speaker::me, both), {call});
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->text, QStringLiteral("That's fine, what's blocking them?"));
    // The start moves from 10.1 to that of the first word kept.
    EXPECT_DOUBLE_EQ(trimmed->start, 12.6);

    // With a 0.2 s delay each word still overlaps its call word by about 0.08 s: the first is 10.2
    // to 10.48 against 10 to 10.28. Nothing remains, so the result is an empty optional.
    EXPECT_FALSE(CaptureService::withoutEcho(withWords(Speaker::me, spread(QStringLiteral("I just need one more day."), 10.2, 12.2)), {call}))
        << "an echo through and through is dropped";
    // The same words 28 s after the call are a genuine repeat, so the line comes back unchanged:
    // equal words don't suffice without closeness in time.
    const auto later = withWords(Speaker::me, spread(QStringLiteral("I just need one more day."), 40, 42));
    EXPECT_EQ(CaptureService::withoutEcho(later, {call}), later);

    // One new word after three echoed ones: dropped whole; after two: kept.
    const auto three = withWords(Speaker::them, spread(QStringLiteral("one more day"), 10, 11.5));
    auto mic = spread(QStringLiteral("one more day"), 10, 11.5);
    mic.push_back({QStringLiteral("okay"), 11.6, 11.9});
    EXPECT_FALSE(CaptureService::withoutEcho(withWords(Speaker::me, mic), {three}));
    const auto two = withWords(Speaker::them, spread(QStringLiteral("more day"), 10.5, 11.5));
    // Without "one", the microphone has "more" at 10.5 and "day" at 11, exactly as in `two`, and
    // "okay" is now one new word after two echoed ones.
    mic.erase(mic.begin());
    const auto kept = CaptureService::withoutEcho(withWords(Speaker::me, mic), {two});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text, QStringLiteral("okay"));

    // A lone unmatched word between two echoed ones that overlaps a call word goes with them.
    const auto gapCall = withWords(Speaker::them, {{"see", 5.0, 5.3}, {"the", 5.35, 5.5}, {"chart", 5.55, 5.9}});
    // "a" matches no call word but shares the time of "the", 5.35 to 5.5. "right now" begins over
    // a second after the call's last word and stays.
    const auto gapMic = withWords(Speaker::me, {{"see", 5.05, 5.3}, {"a", 5.35, 5.5}, {"chart", 5.6, 5.9}, {"right", 7.0, 7.3}, {"now", 7.35, 7.6}});
    const auto cut = CaptureService::withoutEcho(gapMic, {gapCall});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->text, QStringLiteral("right now"));

    const auto plain = said(Speaker::me, 10, "I just need one more day");
    EXPECT_EQ(CaptureService::withoutEcho(plain, {call}), plain) << "a line without words is left to the line test";
    // A call line passes through untouched even when compared with itself, where every word
    // matches.
    EXPECT_EQ(CaptureService::withoutEcho(call, {call}), call);
}
