/*
 * Checks the rules around transcripts: choosing a call's language, redoing a transcript, giving
 * voices names, saving and rereading lines, and the card shown during a recording. Each group
 * builds its own small inputs in local variables, passes them to the application's real functions
 * and compares the results with values worked out by hand. Within a group, later checks often
 * build on earlier results, so the order of statements matters. Two entry points add the groups to
 * the check runner under numbered steps; step 123 is divided between them so that other rows can
 * come in the middle.
 */
#include "devtools/TranscriptChecks.h"

#include "capture/CaptureService.h"
#include "services/RecordingActivity.h"
#include "devtools/CheckRunner.h"
#include "services/DesktopCapture.h"
#include "devtools/PreviewFixtures.h"
#include "library/MeetingStore.h"
#include "library/TranscriptLine.h"
#include "preferences/Settings.h"
#include "searchui/SearchPanel.h"
#include "speakers/SpeakerNames.h"
#include "speech/LanguageTally.h"
#include "speech/TranscriptLanguage.h"
#include "summaries/FollowUp.h"
#include "summaries/SummaryService.h"
#include "window/CalendarFeed.h"
#include "workspace/RecordingTab.h"
#include "workspace/WorkspacePage.h"

#include <QSet>
#include <algorithm>
#include <cstring>

namespace PreviewRenderer {
namespace {

using Speaker = TranscriptLine::Speaker;

// Sets only the side, start and text. Other fields keep their defaults, so a check that needs a
// provisional line changes that field itself.
TranscriptLine line(Speaker side, double start, const QString& text)
{
    TranscriptLine l;
    l.speaker = side;
    l.start = start;
    l.text = text;
    return l;
}

// The language vote, the language list, the chosen language in the settings, English summaries and the redo
// estimate.
void runLanguageChecks()
{
    // One tally is used for both checks, so the votes add up: three seconds of English alone, then
    // four of Hindi and five of Urdu. By seconds that is nine against three.
    LanguageTally tally;
    tally.add(QStringLiteral("en"), 0.9, 3);
    MIVO_CHECK(!tally.decided(), "Three seconds is too little to settle a call's language");
    tally.add(QStringLiteral("hi"), 0.95, 4);
    tally.add(QStringLiteral("ur"), 0.9, 5);
    // Looking for a missing ur key shows that the Urdu vote was folded into Hindi, not merely
    // outvoted by it.
    MIVO_CHECK(!tally.weights.count(QStringLiteral("ur")) && tally.decided() == QStringLiteral("hi"),
               "Urdu votes count for Hindi, and a clear lead after six seconds settles it");
    // A fresh tally with five seconds on each side has ten in total, past the six-second mark, but
    // no leader. Ten more of English bring it to twenty, split fifteen to five.
    LanguageTally race;
    race.add(QStringLiteral("en"), 0.9, 5);
    race.add(QStringLiteral("hi"), 0.9, 5);
    MIVO_CHECK(!race.decided(), "A close race waits for more speech");
    race.add(QStringLiteral("en"), 0.9, 10);
    MIVO_CHECK(race.decided() == QStringLiteral("en"), "Twenty seconds settles it either way");

    const auto& all = TranscriptLanguage::all();
    // A set drops duplicates, so its size equals the list's only when no code appears twice.
    QSet<QString> codes;
    for (const auto& language : all)
        codes.insert(language.code);
    // The count is a lower bound, so adding a language does not break the check, while losing one
    // from a list of 99 would.
    MIVO_CHECK(all.size() >= 99 && TranscriptLanguage::name(QStringLiteral("hi")) == QStringLiteral("Hindi") &&
                   codes.size() == qsizetype(all.size()),
               "Every Whisper language is listed once, by name");
    const auto others = TranscriptLanguage::others();
    MIVO_CHECK(std::none_of(others.begin(), others.end(),
                            [](const auto& l) { return l.code == QLatin1String("en") || l.code == QLatin1String("hi"); }),
               "English and Hindi are listed first, not twice");

    // The desktop's recogniser takes the bare language for a chosen language, the full locale for English.
    const auto languageOf = [](const QLocale& locale) { return QLocale::languageToCode(locale.language()); };
    if (const std::optional<Settings> older = Settings::decode(QByteArrayLiteral("{}"))) {
        MIVO_CHECK(older->transcriptLanguage == QStringLiteral("auto") && older->whisperLanguage() == QStringLiteral("en") &&
                       older->speechLocale() == QLocale(QLocale::English, QLocale::UnitedStates),
                   "An older settings file says auto: still English, and the desktop's recogniser keeps en-US");
        bool both = true;
        // Each round starts from a fresh copy of the decoded settings, and one failure keeps the
        // flag false through the rest. The locale is reduced to its language because it may also
        // carry a territory: hi_IN still counts as hi.
        for (const QString& code : {QStringLiteral("hi"), QStringLiteral("fr")}) {
            Settings chosen = *older;
            chosen.transcriptLanguage = code;
            both = both && chosen.whisperLanguage() == code && languageOf(chosen.speechLocale()) == code;
        }
        MIVO_CHECK(both, "A chosen language goes to both engines");
    }

    const SummaryContext nobody;
    // The prompts are searched for this exact sentence, so rewording it there means changing it
    // here too. Both prompts must contain it.
    const QString english = QStringLiteral("Always write in English, even when the transcript is in another language: translate "
                                           "what was said, and keep people's and product names as they are.");
    MIVO_CHECK(SummaryService::instructions(nobody).contains(english) && SummaryService::reduceInstructions(nobody).contains(english),
               "Summaries are written in English whatever the call's language");
    // 3600 seconds are sixty minutes, six tens at a minute and a half each, so nine minutes. 300
    // seconds would come to 45 seconds, which is shown as a minute.
    MIVO_CHECK(RecordingTab::minutesFor(3600) == QStringLiteral("9 minutes") && RecordingTab::minutesFor(300) == QStringLiteral("a minute"),
               "The redo estimate: about a minute and a half for every ten");
}

// A meeting whose recording file name is cleared cannot be redone. Asked of the application's own capture service
// (the fixtures' stand-in always answers that it cannot), with the large speech model counted as ready, on the
// workspace of the populated calendar's next meeting: with its file the redo may start, without it a reason stops it.
void runRedoChecks()
{
    // The fixture has to stay alive until the end of the function, because the meeting is a plain
    // pointer obtained from its store.
    auto fixture = populated();
    const auto next = fixture->feed->nextMeeting();
    // With no next meeting the pointer stays null. The block below is then skipped, and the final
    // check fails on its first operand before the pointer is used.
    Meeting* meeting = next ? fixture->model->store().workspace(*next) : nullptr;
    DesktopCapture::Options o;
    o.whisperReady = [] { return true; };
    const DesktopCapture capture(std::move(o));
    bool withFile = false;
    if (meeting) {
        // The same meeting is asked twice with only the file name changed, so a different answer
        // can come only from the name. Nothing here creates a file called take.mov.
        meeting->setVideoFilename(QStringLiteral("take.mov"));
        withFile = !capture.redoTranscriptBlocker(meeting).has_value();
        meeting->setVideoFilename(std::nullopt);
    }
    MIVO_CHECK(meeting && withFile && capture.redoTranscriptBlocker(meeting).has_value(), "No recording file, nothing to redo from");
}

// Voices on the call's lines, their numbers and names, the stored forms, automatic titles and the fold of a
// result group.
void runVoiceChecks()
{
    const QString company = QStringLiteral("Northwind");
    const SpeakerNames::Candidate first{QStringLiteral("ana@northwind.example"), QStringLiteral("Ana"), std::nullopt};
    SpeakerNames::Candidate second{QStringLiteral("ben@northwind.example"), QStringLiteral("Ben"), std::nullopt};
    const SpeakerNames::Candidate third{QStringLiteral("cyd@elsewhere.example"), QStringLiteral("Cyd"), std::nullopt};
    const std::vector<TranscriptLine> call = {
        line(Speaker::me, 0, QStringLiteral("Hi both, thanks for joining.")),
        line(Speaker::them, 3, QStringLiteral("Hi, I'm ") + first.firstName + QStringLiteral(" from ") + company + QLatin1Char('.')),
        line(Speaker::them, 8, QStringLiteral("And this is the pricing question.")),
        line(Speaker::them, 14, QStringLiteral("Budget is twelve thousand.")),
        line(Speaker::them, 20, QStringLiteral("Agreed.")),
    };
    // Each turn is a voice id with its start and end. The lines at 3 and 8 seconds fall within 2.5
    // to 13, so they get voice 7; those at 14 and 20 fall within 13.5 to 26, so they get voice 9.
    const std::vector<SpeakerNames::Turn> turns = {{7, 2.5, 13.0}, {9, 13.5, 26.0}};
    // The two voices point in perpendicular directions, so a voiceprint close to one is far from
    // the other.
    const std::map<int, std::vector<float>> centroids = {{7, {1.0f, 0.0f}}, {9, {0.0f, 1.0f}}};

    const std::vector<TranscriptLine> assigned = SpeakerNames::assign(call, turns);
    const std::vector<std::optional<int64_t>> expectedVoices = {std::nullopt, 7, 7, 9, 9};
    bool voicesHeld = assigned.size() == expectedVoices.size();
    // The flag in the loop condition stops at the first mismatch, and skips the loop altogether
    // when the sizes differ, so no index runs past the expected list.
    for (size_t i = 0; voicesHeld && i < assigned.size(); ++i)
        voicesHeld = assigned[i].voice == expectedVoices[i];
    if (!voicesHeld)
        CheckRunner::preconditionFailure(QStringLiteral("Each call line gets the voice that spoke during it; yours never"),
                                         CheckRunner::checkFile, __LINE__);

    // The ids 7 and 9 are only internal labels. Voice 7 is heard first, at 2.5 seconds, and
    // becomes number 2; voice 9 follows as number 3.
    const std::vector<SpeakerNames::Voice> voices = SpeakerNames::voices(assigned, turns, centroids);
    std::vector<int> numbers;
    for (const auto& v : voices)
        numbers.push_back(v.number);
    MIVO_CHECK((numbers == std::vector<int>{2, 3}), "Voices are Speaker 2, 3… in the order they first spoke");

    const auto named = SpeakerNames::name(voices, assigned, {first, second}, {});
    MIVO_CHECK(named.size() >= 2 && named[0].email == first.email && named[0].how == QStringLiteral("introduction") &&
                   named[1].email == second.email && named[1].how == QStringLiteral("invite"),
               "An introduction names a voice; the last invitee goes to the last voice");

    // Replacing every text removes the introduction but keeps the voices. With three invitees for
    // two voices, elimination cannot settle anyone either.
    std::vector<TranscriptLine> plain = assigned;
    for (TranscriptLine& l : plain)
        l.text = QStringLiteral("Okay.");
    const auto guessed = SpeakerNames::name(voices, plain, {first, second, third}, {});
    MIVO_CHECK(std::none_of(guessed.begin(), guessed.end(), [](const auto& v) { return v.email.has_value(); }),
               "With no evidence, nobody is guessed");

    // This print lies almost along voice 9's direction: multiplied out, it gives 1.0 against voice
    // 9 and 0.05 against voice 7. Ben is therefore voice 9, and with only two invitees Ana is left
    // for voice 7.
    second.voiceprint = std::vector<float>{0.05f, 1.0f};
    const auto recognised = SpeakerNames::name(voices, plain, {first, second}, {});
    MIVO_CHECK(recognised.size() >= 2 && recognised[1].email == second.email && recognised[1].how == QStringLiteral("voice") &&
                   recognised[0].email == first.email,
               "A voice heard before is recognised, and elimination names the other");
    second.voiceprint.reset();

    // "Benjamin" begins with "Ben" and must still not match, while "Ben here" must, even though
    // the name comes first.
    MIVO_CHECK(SpeakerNames::introduced(QStringLiteral("Hi, this is Benjamin"), {second}).isEmpty() &&
                   SpeakerNames::introduced(QStringLiteral("Ben here, sorry I'm late"), {second}) == QStringList{second.email},
               "Introductions match whole names only");

    // Names are looked up by email, so the map supplies the text to show for each address the
    // naming step chose.
    const std::vector<TranscriptLine> labelled =
        SpeakerNames::label(assigned, named, {{first.email, first.firstName}, {second.email, second.firstName}});
    QStringList shown;
    // A line without a name falls back to You or Them, so a voice that was left unnamed would
    // appear as Them and fail the comparison.
    for (const TranscriptLine& l : labelled)
        shown << l.who.value_or(l.speaker == Speaker::me ? QStringLiteral("You") : QStringLiteral("Them"));
    if (shown != QStringList{QStringLiteral("You"), first.firstName, first.firstName, second.firstName, second.firstName})
        CheckRunner::preconditionFailure(QStringLiteral("The transcript speaks with names"), CheckRunner::checkFile, __LINE__);

    // Only the names are compared, line by line, after a full encode and decode. The older sample
    // has no who or voice key, so a line read from it must leave both unset.
    const auto decoded = TranscriptFile::decode(TranscriptFile::encode(labelled).json);
    bool kept = decoded && decoded->size() == labelled.size();
    for (size_t i = 0; kept && i < labelled.size(); ++i)
        kept = (*decoded)[i].who == labelled[i].who;
    const auto older = TranscriptFile::decode(QByteArrayLiteral(R"([{"speaker":"them","start":1,"text":"Hi"}])"));
    const bool olderPlain = !older || older->empty() || (!older->front().who && !older->front().voice);
    MIVO_CHECK(kept && olderPlain, "Names survive saving; older transcripts read as before");

    // Both values are exact in binary floating point, so comparing them with == after the copy is
    // reliable.
    const float raw[2] = {0.25f, -1.0f};
    QByteArray bytes(sizeof raw, Qt::Uninitialized);
    std::memcpy(bytes.data(), raw, sizeof raw); // the machine's order: little-endian on every target of this build
    MIVO_CHECK((SpeakerNames::decode(bytes) == std::vector<float>{0.25f, -1.0f}), "A voiceprint round-trips");

    // The first words alone are not enough: "Zoom call with the board" starts like an automatic
    // title but has no date after it, so it counts as the user's own. A take suffix after the date
    // is still automatic.
    MIVO_CHECK(FollowUp::isAutoNamed(QStringLiteral("Google Meet call · 22 Oct, 1:46 AM")) &&
                   FollowUp::isAutoNamed(QStringLiteral("Zoom call · 3 Nov, 9:05 PM · take 2")) &&
                   !FollowUp::isAutoNamed(QStringLiteral("Zoom call with the board")),
               "A call Mivo noticed takes a name from its summary");
    MIVO_CHECK(FollowUp::isAutoNamed(QStringLiteral("Quick meet · 20 Sep, 10:53 AM · take 3")) &&
                   FollowUp::isAutoNamed(QStringLiteral("Meeting")) && FollowUp::isAutoNamed(QStringLiteral("Recording · 5 Sep, 3:14 PM")) &&
                   !FollowUp::isAutoNamed(QStringLiteral("15 Min Meeting between Priya Raman | Tomas Okafor")),
               "Only names Mivo made itself are replaced");
    // Only first names go into the title. Two are joined with an ampersand, and with nobody known
    // the "with" part is dropped.
    MIVO_CHECK(FollowUp::summaryName(QStringLiteral("budget"), {QStringLiteral("Priya Raman")}) == QStringLiteral("Meeting with Priya: budget") &&
                   FollowUp::summaryName(QStringLiteral("budget"), {}) == QStringLiteral("Meeting: budget") &&
                   FollowUp::summaryName(QStringLiteral("hiring"), {QStringLiteral("Priya Raman"), QStringLiteral("Tomas Okafor")}) ==
                       QStringLiteral("Meeting with Priya & Tomas: hiring"),
               "A call is named after the other side and its topic");
    // The first reply loses its label, quotes, full stop and second line. The second is a ten-word
    // sentence, too long for a topic, so it yields nothing.
    MIVO_CHECK(SummaryService::cleanedTopic(QStringLiteral("Topic: \"Budget review.\"\nmore")) == QStringLiteral("Budget review") &&
                   !SummaryService::cleanedTopic(QStringLiteral("They talked about the budget and many other things today")),
               "A topic is a few words or nothing");

    // Seven items exceed the limit of five by two, which gives the count of hidden ones. The
    // second call lists the group as opened by "g", its first field, and so hides none.
    SearchPanel::ResultGroup group{QStringLiteral("g"), QStringLiteral("G"), std::vector<SearchPanel::Item>(7), 0};
    const auto closed = SearchPanel::folded({group}, {});
    const auto open = SearchPanel::folded({group}, {QStringLiteral("g")});
    MIVO_CHECK(closed.size() == 1 && closed[0].items.size() == 5 && closed[0].more == 2 && open.size() == 1 &&
                   open[0].items.size() == 7 && open[0].more == 0,
               "A group shows five until it is opened");
}

// The defaults, the tabs, a saved transcript line, the card's phases and actions, a partial take's failure.
void runSavedTranscriptAndCaptureChecks()
{
    const Settings defaults;
    MIVO_CHECK(defaults.autoRecordMeetings && Settings().callDetection, "");
    // Only the presence of the Notes tab matters here, not its position.
    const auto tabs = WorkspaceTabs::visible();
    MIVO_CHECK(std::find(tabs.begin(), tabs.end(), WorkspaceTab::Notes) != tabs.end(),
               "Quick Meets and scheduled meetings must expose the same live transcript");

    // The flag is set to false on purpose before saving. Either encoding or decoding may settle
    // it; what counts is that the reread line is final.
    TranscriptLine provisional = line(Speaker::me, 1, QStringLiteral("still changing"));
    provisional.isFinal = false;
    const auto reread = TranscriptFile::decode(TranscriptFile::encode({provisional}).json);
    MIVO_CHECK(reread && !reread->empty() && reread->front().isFinal, "Saved transcripts must never reopen as provisional text");

    const DetectedCall call{QStringLiteral("Google Meet"), QStringLiteral("https://meet.google.com/abc-defg-hij"),
                            QStringLiteral("google-chrome")};
    // Builds a fresh set of inputs for each case, an idle app with a detected call, lets the
    // caller alter it and resolves the card. Changes in one case cannot leak into the next.
    const auto card = [&](auto change) {
        RecordingActivity::Inputs in;
        in.captureState = CaptureState::idle();
        in.call = call;
        in.meetingTitle = QStringLiteral("Design review");
        in.meetingKey = QStringLiteral("meeting");
        in.elapsed = QStringLiteral("0:00");
        in.autoRecord = true;
        change(in);
        return RecordingActivity::resolve(in);
    };
    using Phase = MeetingActivity::Phase;
    // The capture state is still idle here, so the starting flag alone must bring up the preparing
    // card, with no action to press.
    const auto starting = card([](auto& in) { in.isStarting = true; });
    MIVO_CHECK(starting && starting->phase == Phase::preparing && !starting->action,
               "Capture preparation is visible before the screen capture starts");
    const auto noMic = card([](auto& in) {
        in.captureState = CaptureState::recording();
        in.elapsed = QStringLiteral("2:14");
        in.microphoneLimited = true;
    });
    // Wrapping the expected value in the Action type compares which action is offered, not just
    // that there is one.
    MIVO_CHECK(noMic && noMic->phase == Phase::recording && noMic->action == MeetingActivity::Action(MeetingActivity::AllowMicrophone{}),
               "A recording without the user's mic stays useful and offers recovery");
    const auto granted = card([](auto& in) {
        in.recovery = CaptureRecovery::screenRecording();
        in.screenNeedsRelaunch = true;
    });
    MIVO_CHECK(granted && granted->phase == Phase::attention && granted->action == MeetingActivity::Action(MeetingActivity::Reopen{}),
               "Screen access recovery changes to Reopen once the desktop grants it");
    // The call is cleared because it has ended, and the saved key equals the meeting key from the
    // base inputs. The action must carry that key and lead to the Recording tab.
    const auto saved = card([](auto& in) {
        in.call.reset();
        in.elapsed = QStringLiteral("9:02");
        in.justSavedKey = QStringLiteral("meeting");
    });
    MIVO_CHECK(saved && saved->phase == Phase::saved &&
                   saved->action == MeetingActivity::Action(MeetingActivity::OpenMeeting{QStringLiteral("meeting"), WorkspaceTab::Recording}),
               "A completed take offers a direct route to the saved recording");

    // The failed state is seeded directly, so no real capture has to run and break first.
    CaptureService service;
    service.seedForPreview(CaptureState::failed(QStringLiteral("The stream ended.")), {}, 0);
    service.acknowledgeFailure();
    MIVO_CHECK(service.state().isIdle(), "Opening a saved partial take acknowledges the failure for the next call");
}

void runPrompterDefaultCheck()
{
    MIVO_CHECK(Settings().prompterFontSize == 20, "Teleprompter text defaults to 20 pt");
}

// The last check of the run: a stored record that predates the recording dot.
void runRecordingDotCheck()
{
    // The record has no key for the dot, so a missing value must be read as on, not as false.
    const std::optional<Settings> one = Settings::decode(QByteArrayLiteral(R"({"autoRecordMeetings":true})"));
    MIVO_CHECK(one && one->menuBarRecordingDot, "Menu bar recording dot defaults to on");
}

} // namespace

void registerTranscriptChecks()
{
    CheckRunner::addGroup({109, QStringLiteral("language vote and transcript language"), &runLanguageChecks});
    // Before the search-term and moment rows of the same step.
    CheckRunner::addGroup({110, QStringLiteral("redo"), &runRedoChecks});
    CheckRunner::addGroup({111, QStringLiteral("voices and call names"), &runVoiceChecks});
    // Before the recall rows of the same step.
    CheckRunner::addGroup({123, QStringLiteral("defaults, saved transcript and capture state"), &runSavedTranscriptAndCaptureChecks});
}

// Kept apart from the first registration so that the recall rows can be added to step 123 between
// the two. Call it after both of those.
void registerTranscriptClosingChecks()
{
    // After the recall rows.
    CheckRunner::addGroup({123, QStringLiteral("prompter text size"), &runPrompterDefaultCheck});
    // The later rows of the same step, the last of the run.
    CheckRunner::addGroup({123, QStringLiteral("recording dot"), &runRecordingDotCheck, true});
}

} // namespace PreviewRenderer
