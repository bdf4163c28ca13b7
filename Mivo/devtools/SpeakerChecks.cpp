#include "devtools/SpeakerChecks.h"

#include "capture/CaptureService.h"
#include "devtools/CheckRunner.h"
#include "speakers/ActiveSpeakerWatcher.h"
#include "speakers/MeetLabels.h"
#include "speakers/MeetingPeople.h"
#include "speakers/SpeakerFloor.h"
#include "speakers/SpeakerNames.h"
#include "speakers/SpeakingSpan.h"
#include "speech/WhisperPool.h"

#include <cmath>

namespace SpeakerChecks {
namespace {

using Speaker = TranscriptLine::Speaker;

// Sample names by role: two full names, two other first names, two introduced first names, the user's.
const QString A = QStringLiteral("Priya Raman");
const QString B = QStringLiteral("Tomas Okafor");
const QString C = QStringLiteral("Lena");
const QString D = QStringLiteral("Marco");
const QString E = QStringLiteral("Aisha");
const QString G = QStringLiteral("Jonas");
const QString F = QStringLiteral("Rebecca");

// The text's words spread over [a, b]: word i from a + (b − a)/n·i to a + (b − a)/n·(i + 1) − 0.05.
std::vector<TranscriptWord> words(const QString& text, double a, double b)
{
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<TranscriptWord> out;
    const double n = double(pieces.size());
    for (int i = 0; i < pieces.size(); ++i)
        out.push_back({pieces[i], a + (b - a) / n * i, a + (b - a) / n * (i + 1) - 0.05});
    return out;
}

std::vector<TranscriptWord> joined(std::vector<TranscriptWord> first, const std::vector<TranscriptWord>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TranscriptLine line(Speaker side, double start, const QString& text,
                    std::optional<std::vector<TranscriptWord>> spoken = std::nullopt, std::optional<int64_t> voice = std::nullopt)
{
    TranscriptLine l;
    l.speaker = side;
    l.start = start;
    l.text = text;
    l.words = std::move(spoken);
    l.voice = voice;
    return l;
}

SpeakerNames::Voice voice(int id, int number)
{
    SpeakerNames::Voice v;
    v.id = id;
    v.number = number;
    return v;
}

DesktopWindow window(qint64 pid, const QRect& rect)
{
    DesktopWindow w;
    w.pid = pid;
    w.normal = true;
    w.geometry = rect;
    return w;
}

std::vector<QString> names(const std::vector<TranscriptLine>& lines)
{
    std::vector<QString> out;
    for (const TranscriptLine& l : lines)
        out.push_back(l.who.value_or(QString()));
    return out;
}

} // namespace

void run()
{
    const std::vector<SpeakerNames::Voice> three{voice(0, 2), voice(1, 3), voice(2, 4)};
    const std::vector<SpeakingSpan> page{{A, 0.5, 9.5}, {B, 10.4, 19.8}, {A, 20.2, 30}};
    const std::vector<SpeakerFloor::Stretch> floor = SpeakerFloor::holders(page, {});

    {
        const std::vector<SpeakerNames::Turn> turns{{0, 0, 10}, {1, 10, 20}, {2, 20, 26}, {0, 26, 30}};
        const auto named = SpeakerNames::fromMeetingApp(three, turns, page);
        MIVO_CHECK((named == std::map<int, QString>{{0, A}, {1, B}, {2, A}}),
                   "Voices take the name Meet showed while they talked; a split person gets one name twice");
    }
    MIVO_CHECK(SpeakerNames::fromMeetingApp({voice(0, 2)}, {{0, 0, 10}}, {{C, 0, 4}, {D, 4, 7}}).empty(),
               "No name when two people share a voice's time");
    MIVO_CHECK(floor.size() == 3 && floor[0].name == A && floor[1].name == B && floor[2].name == A &&
                   std::abs(floor[1].start - 9.7) < 0.3,
               "One holder at a time, each change a moment earlier");
    {
        const auto result = SpeakerFloor::attribute(
            {line(Speaker::them, 1, QStringLiteral("a")), line(Speaker::them, 11, QStringLiteral("b")),
             line(Speaker::them, 21, QStringLiteral("c"))},
            floor, SpeakerFloor::Splitting::always());
        MIVO_CHECK((names(result.lines) == std::vector<QString>{A, B, A}) && result.named == 3,
                   "Each line takes the floor's holder for most of it");
    }
    const TranscriptLine shared =
        line(Speaker::them, 6.0, QStringLiteral("Sounds good to me. Thanks, I'll send it today."),
             joined(words(QStringLiteral("Sounds good to me."), 6.2, 9.0),
                    words(QStringLiteral("Thanks, I'll send it today."), 10.4, 13.0)));
    {
        const auto result = SpeakerFloor::attribute({shared}, floor, SpeakerFloor::Splitting::always());
        MIVO_CHECK(result.lines.size() == 2 && result.lines[0].who == A && result.lines[1].who == B &&
                       result.lines[0].text == QStringLiteral("Sounds good to me.") &&
                       result.lines[1].text == QStringLiteral("Thanks, I'll send it today.") &&
                       std::abs(result.lines[1].start - 10.4) < 0.01,
                   "A shared line splits between its two speakers");
    }
    MIVO_CHECK(SpeakerFloor::attribute({shared}, floor, SpeakerFloor::Splitting::atVoiceChanges({3.0, 30.0})).lines.size() == 1 &&
                   SpeakerFloor::attribute({shared}, floor, SpeakerFloor::Splitting::atVoiceChanges({10.2})).lines.size() == 2 &&
                   SpeakerFloor::attribute({shared}, floor, SpeakerFloor::Splitting::never()).lines.size() == 1,
               "A cut needs the voice to change there");

    const QString needed = QStringLiteral("I just need one more day.");
    const TranscriptLine call = line(Speaker::them, 10.0, needed, words(needed, 10.0, 12.0));
    {
        const QString asked = QStringLiteral("That's fine, what's blocking them?");
        const auto kept = CaptureService::withoutEcho(
            line(Speaker::me, 10.0, needed + QLatin1Char(' ') + asked, joined(words(needed, 10.1, 12.1), words(asked, 12.6, 14.6))),
            {call});
        MIVO_CHECK(kept && kept->text == asked, "Echo out, yours in");
    }
    MIVO_CHECK(!CaptureService::withoutEcho(line(Speaker::me, 10.0, needed, words(needed, 10.2, 12.2)), {call}),
               "A mic line that is all echo goes");
    {
        const auto kept = CaptureService::withoutEcho(line(Speaker::me, 40.0, needed, words(needed, 40.0, 42.0)), {call});
        MIVO_CHECK(kept && kept->text == needed, "The same words later are yours");
    }
    MIVO_CHECK(MeetingPeople::isYou(F + QStringLiteral("s"), F) && MeetingPeople::isYou(F + QStringLiteral(" Anne Walsh"), F) &&
                   MeetingPeople::isYou(QStringLiteral("You"), std::nullopt) && !MeetingPeople::isYou(F.left(5), F) &&
                   !MeetingPeople::isYou(C, F),
               "Your name means you");
    {
        const std::vector<SpeakingSpan> spans{{C, 0, 5}, {QString(), 5, 20}, {D, 20, 25}};
        const auto seen = SpeakingSpans::seen(spans);
        MIVO_CHECK(seen.size() == 2 && seen[0].name == C && seen[1].name == D && SpeakingSpans::blind(spans).size() == 1,
                   "Blind stretches name nobody");
    }
    {
        const QRect tile(100, 100, 800, 600);
        MIVO_CHECK(ActiveSpeakerWatcher::covered(tile, 7, {window(9, {0, 0, 1400, 900}), window(7, tile)}) &&
                       !ActiveSpeakerWatcher::covered(tile, 7, {window(9, {0, 0, 600, 900}), window(7, tile)}) &&
                       ActiveSpeakerWatcher::covered(tile, 7, {window(9, {0, 0, 50, 50})}),
                   "Hidden when fully covered or off screen; visible when a part shows");
    }
    MIVO_CHECK(WhisperPool::isSoundCaption(QStringLiteral("*sad music*")) && WhisperPool::isSoundCaption(QStringLiteral("[Bell rings]")) &&
                   WhisperPool::isSoundCaption(QStringLiteral("- Good night.")) &&
                   !WhisperPool::isSoundCaption(QStringLiteral("Okay, price above the fold.")) &&
                   !WhisperPool::isSoundCaption(QStringLiteral("- Why? - A mother. Here's the plan for Monday.")),
               "Sound captions go");
    {
        const auto first = MeetLabels::parse(R"({"tiles":["dkjMxf","aB_9-x"],"speaking":["kssMZb"]})");
        MIVO_CHECK(first && first->tiles == (QStringList{QStringLiteral("dkjMxf"), QStringLiteral("aB_9-x")}) &&
                       !MeetLabels::parse(R"({"tiles":["a b"],"speaking":["kssMZb"]})") &&
                       !MeetLabels::parse(R"({"tiles":["dkjMxf"]})"),
                   "Meet labels are checked");
    }
    {
        const QString friday = QStringLiteral("Great, see you Friday.");
        const auto result = SpeakerFloor::attribute({line(Speaker::them, 8.6, friday, words(friday, 10.6, 12.4))}, floor,
                                                    SpeakerFloor::Splitting::always());
        MIVO_CHECK(result.lines.size() == 1 && result.lines[0].who == B, "Words' times beat the line's start");
    }
    {
        const auto flicker = SpeakerFloor::holders({{C, 0, 3.0}, {D, 3.0, 3.3}, {C, 3.3, 8.0}}, {});
        const QString counted = QStringLiteral("one two three four five six seven eight");
        const auto result = SpeakerFloor::attribute({line(Speaker::them, 0, counted, words(counted, 0.4, 7.6))}, flicker,
                                                    SpeakerFloor::Splitting::atVoiceChanges({}));
        MIVO_CHECK(result.lines.size() == 1 && result.lines[0].who == C, "A flicker the voice doesn't confirm isn't a turn");
    }
    {
        const auto reply = SpeakerFloor::holders({{D, 0.6, 3.1}, {C, 3.1, 4.0}}, {{0.4, 1.3}, {2.6, 3.0}});
        const std::vector<TranscriptWord> said{{QStringLiteral("Sounds"), 0.4, 0.8}, {QStringLiteral("good."), 0.85, 1.3},
                                               {QStringLiteral("Yeah."), 2.6, 3.0}};
        const auto result = SpeakerFloor::attribute({line(Speaker::them, 0, QStringLiteral("Sounds good. Yeah."), said)},
                                                    reply, SpeakerFloor::Splitting::atVoiceChanges({2.6}));
        MIVO_CHECK(result.lines.size() == 2 && result.lines[0].who == D && result.lines[1].who == C,
                   "A confirmed one-word reply is split off");
    }
    {
        const std::vector<SpeakerFloor::Stretch> even{{C, 0, 2, 1, false}, {D, 2, 4, 1, false}};
        const auto part = SpeakerFloor::owner(0, 3, even);
        MIVO_CHECK(!SpeakerFloor::owner(0, 4, even) && part && part->name == C,
                   "Two near-equal speakers leave the words unnamed");
    }
    {
        const auto stuck = SpeakerFloor::holders({{QStringLiteral("Stuck"), 0, 90}, {C, 60, 70}}, {});
        const auto owner = SpeakerFloor::owner(62, 68, stuck);
        MIVO_CHECK(owner && owner->name == C, "A stuck tile loses the floor");
    }
    {
        const auto kept = SpeakerNames::withoutYou({{F + QStringLiteral(" K"), 0, 11}, {C, 12, 18}},
                                                   {line(Speaker::me, 0, QStringLiteral("Hi")), line(Speaker::me, 6, QStringLiteral("So")),
                                                    line(Speaker::them, 12, QStringLiteral("Sure"))});
        MIVO_CHECK(kept.size() == 1 && kept[0].name == C, "Your own tile is dropped by your mic");
    }
    MIVO_CHECK(SpeakerNames::selfIntroductions(QStringLiteral("Hi everyone, I'm ") + E + QStringLiteral(" from Northwind.")) == QStringList{E} &&
                   SpeakerNames::selfIntroductions(QStringLiteral("And this is ") + G + QStringLiteral(", I look after pricing.")) == QStringList{G} &&
                   SpeakerNames::selfIntroductions(QStringLiteral("My name is ") + C + QStringLiteral(".")) == QStringList{C},
               "Self-introductions give a name");
    MIVO_CHECK(SpeakerNames::selfIntroductions(QStringLiteral("I'm sure that works. This is great. I'm Good with Friday.")).isEmpty(),
               "Ordinary words after I'm or this is aren't names");
    {
        const std::vector<TranscriptLine> lines{
            line(Speaker::them, 1.0, QStringLiteral("Hi, I'm ") + E + QStringLiteral("."), std::nullopt, 0),
            line(Speaker::them, 5.0, QStringLiteral("And I'm ") + G + QStringLiteral("."), std::nullopt, 1)};
        const auto named = SpeakerNames::name({voice(0, 2), voice(1, 3)}, lines, {}, {});
        MIVO_CHECK(named.size() == 2 && named[0].heardName == E && named[1].heardName == G,
                   "Each voice takes the name it gave, no invite needed");
        MIVO_CHECK((names(SpeakerNames::label(lines, named, {})) == std::vector<QString>{E, G}), "Their lines say their names");
    }
}

void registerGroup()
{
    CheckRunner::addGroup({103, QStringLiteral("speaker naming"), &run});
}

} // namespace SpeakerChecks
