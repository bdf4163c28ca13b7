#include "devtools/IslandPreviews.h"

#include "devtools/CheckRunner.h"
#include "devtools/PreviewFixtures.h"
#include "devtools/TourPreviews.h"
#include "island/GenieRenderer.h"
#include "island/PrompterStage.h"
#include "services/LiveRecall.h"
#include "base/KeyCombo.h"
#include "base/MivoError.h"
#include "capture/CaptureService.h"
#include "capture/CaptureStream.h"
#include "core/AppWindows.h"
#include "core/WindowCoordinator.h"
#include "platform/WindowSharing.h"
#include "settings/SettingsPage.h"
#include "services/ModelSetup.h"
#include "services/ModelsList.h"
#include "services/NetworkWatch.h"
#include "preferences/DisplayLabels.h"
#include "summaries/LocalLLMEngine.h"
#include "ui/Theme.h"
#include "window/ModelCards.h"
#include "core/ShortcutCommands.h"
#include "library/MeetingStore.h"
#include "preferences/Settings.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"
#include "window/CalendarFeed.h"
#include "workspace/Workspace.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

namespace PreviewRenderer {

namespace {
QColor islandTint(const char* token)
{
    const auto pair = ThemeTokens::find(QLatin1String(token));
    return pair ? ThemeColor::resolve(*pair, ThemeColor::Appearance::Dark) : QColor(Qt::white);
}

Render islandFrame(const QString& name, const std::shared_ptr<Fixture>& fixture)
{
    return {name, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/PreviewIsland.qml")),
            {{QStringLiteral("island"), QVariant::fromValue<QObject*>(&fixture->model->island())}}, std::nullopt,
            ColorScheme::Light, fixture};
}
} // namespace

Fixture& collapsedIsland(Fixture& fixture)
{
    AppModel& m = *fixture.model;
    Meeting* recording = m.captureSession()->recordingMeeting();
    m.island().seedIslandForPreview(recording ? recording : m.navigation().currentMeeting(), false, m.island().panel(), m.island().height());
    return fixture;
}

Fixture& expandedIsland(Fixture& fixture, bool recording)
{
    AppModel& m = *fixture.model;
    IslandState& island = m.island();
    Meeting* meeting = island.meeting();
    if (const auto next = fixture.feed->nextMeeting())
        meeting = m.store().workspace(*next);
    island.seedIslandForPreview(meeting, true, IslandState::Panel::script, 260);
    if (!recording) {
        CaptureSession& session = *m.captureSession();
        if (session.recordingMeeting())
            session.setRecordingMeeting(nullptr);
        setCaptureElapsed(fixture, 0);
        setCaptureState(fixture, CaptureState());
        island.refreshControls();
    }
    return fixture;
}

std::vector<Render> islandRenders()
{
    std::vector<Render> list;
    // Collapsed while a take runs, and with a timed notice.
    auto collapsed = recording();
    collapsedIsland(*collapsed);
    list.push_back(islandFrame(QStringLiteral("island-collapsed"), collapsed));
    auto notice = populated();
    collapsedIsland(*notice);
    notice->model->island().seedNoticeForPreview(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Link pasted"),
                                                 islandTint("green"), std::nullopt, std::nullopt);
    list.push_back(islandFrame(QStringLiteral("island-notice"), notice));

    // The notices of a take's microphone and of a recording picked back up.
    struct Row { const char* name; const char* symbol; QString text; const char* tint; };
    const Row rows[] = {
        {"island-notice-mic-changed", "mic.fill", QStringLiteral("Mic changed to Built-in Audio Analog Stereo"), "island.link"},
        {"island-notice-mic-quiet", "mic.slash.fill", QStringLiteral("Your mic went quiet — check it"), "amber"},
        {"island-notice-picked-up", "record.circle", QStringLiteral("Recording picked back up"), "island.link"},
    };
    for (const Row& r : rows) {
        auto fixture = populated();
        collapsedIsland(*fixture);
        fixture->model->island().seedNoticeForPreview(QLatin1String(r.symbol), r.text, islandTint(r.tint), std::nullopt, std::nullopt);
        list.push_back(islandFrame(QLatin1String(r.name), fixture));
    }

    // The transcript choice as a notice, while neither speech model can write transcripts.
    auto transcripts = populated();
    collapsedIsland(*transcripts);
    transcripts->model->island().seedNoticeForPreview(QStringLiteral("waveform"), QStringLiteral("Transcripts need a download first"),
                                                      islandTint("amber"), std::nullopt, std::nullopt);
    list.push_back(islandFrame(QStringLiteral("island-notice-transcripts"), transcripts));

    // Open on the script during the take. (The collapsed picture keeps its own model: pictures are drawn after
    // the whole list is made, so the open island is a second model in the same state.)
    auto open = recording();
    collapsedIsland(*open);
    expandedIsland(*open, true);
    list.push_back(islandFrame(QStringLiteral("island-expanded"), open));

    // The script pane still, the files pane, and the roll: started, with the pointer over the island (the pace
    // switch), and at its end with the pointer away ("End of script", the script at its last prompt).
    auto prompter = populated();
    expandedIsland(*prompter, false);
    list.push_back(islandFrame(QStringLiteral("island-prompter"), prompter));
    auto files = populated();
    expandedIsland(*files, false);
    files->model->island().setPanel(IslandState::Panel::files);
    list.push_back(islandFrame(QStringLiteral("island-files"), files));
    // The setup tour's pretend call at its three stops.
    for (Render& r : tourCallRenders())
        list.push_back(std::move(r));
    const auto rolling = [](bool pointer, bool atEnd) {
        auto fixture = populated();
        expandedIsland(*fixture, false);
        IslandState& island = fixture->model->island();
        island.toggleRoll(PrompterPace::normal);
        island.seedPointerForPreview(pointer);
        if (atEnd) {
            if (Meeting* m = island.meeting())
                island.handBackPrompt(std::max(0, static_cast<int>(m->prompts().size()) - 1));
            island.setPrompterAtEnd(true);
        }
        return fixture;
    };
    list.push_back(islandFrame(QStringLiteral("island-rolling"), rolling(false, false)));
    list.push_back(islandFrame(QStringLiteral("island-rolling-pointing"), rolling(true, false)));
    list.push_back(islandFrame(QStringLiteral("island-rolling-end"), rolling(false, true)));
    auto drawing = populated();
    expandedIsland(*drawing, false);
    drawing->model->island().setPanel(IslandState::Panel::files);
    drawing->model->island().seedNoticeForPreview(QStringLiteral("scribble.variable"), QStringLiteral("Drawing on screen"),
                                                  islandTint("island.link"), std::nullopt, QStringLiteral("Done"));
    list.push_back(islandFrame(QStringLiteral("island-drawing-notice"), drawing));

    // The click hint on a model with no meeting armed, and the join reminder counting down.
    auto hint = base();
    hint->model->island().seedHintForPreview(true);
    list.push_back(islandFrame(QStringLiteral("island-click-hint"), hint));
    auto reminder = populated();
    collapsedIsland(*reminder);
    if (const auto next = reminder->feed->nextMeeting())
        reminder->model->island().seedNoticeForPreview(QStringLiteral("video.fill"), next->title, islandTint("green"),
                                                       TimeSource::shared().now().addSecs(100), std::nullopt);
    list.push_back(islandFrame(QStringLiteral("island-join-reminder"), reminder));
    // The last-meeting brief over the script, from the meeting's history.
    auto brief = populated();
    expandedIsland(withHistory(*brief), false);
    {
        IslandState& island = brief->model->island();
        const auto built = island.meeting() ? brief->model->workspace()->brief(island.meeting()) : std::nullopt;
        island.setBriefCache(built ? &*built : nullptr);
    }
    list.push_back(islandFrame(QStringLiteral("island-brief"), brief));
    auto notes = populated();
    expandedIsland(*notes, false);
    notes->model->island().seedIslandForPreview(notes->model->island().meeting(), true, IslandState::Panel::notes, 220);
    list.push_back(islandFrame(QStringLiteral("island-notes-minimum"), notes));
    return list;
}

namespace {

// The board the genie strip pours: white with a blue curve, an orange ring and "Saved drawing", at scale 2.
QImage sampleBoard()
{
    QImage board(800, 520, QImage::Format_ARGB32_Premultiplied);
    board.fill(Qt::transparent);
    QPainter p(&board);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, 400, 260), 14, 14);
    p.fillPath(card, Qt::white);
    QPainterPath curve(QPointF(40, 150));
    curve.cubicTo(QPointF(90, 40), QPointF(160, 200), QPointF(220, 90));
    curve.cubicTo(QPointF(270, 30), QPointF(330, 80), QPointF(340, 170));
    p.strokePath(curve, QPen(QColor::fromRgbF(0.2f, 0.4f, 0.95f), 6, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    p.setPen(QPen(QColor::fromRgbF(0.95f, 0.45f, 0.2f), 6));
    p.drawEllipse(QRectF(250, 160, 70, 70));
    p.setPen(Qt::black);
    QFont font(ThemeTokens::installedUiFamily());
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.drawText(QRectF(18, 18, 364, 224), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Saved drawing"));
    return board;
}

void runNotchSizeChecks()
{
    auto catching = base();
    IslandState& c = catching->model->island();
    c.seedCatchForPreview(true);
    MIVO_CHECK(c.bodyWidth() == c.notch().width + 44 && c.bodyHeight() == c.notch().height + 14,
               QStringLiteral("Catching, the notch opens a little wider and deeper"));
    auto hinting = base();
    IslandState& h = hinting->model->island();
    h.seedHintForPreview(true);
    MIVO_CHECK(h.bodyWidth() == h.notch().width + 20 && h.bodyHeight() == h.notch().height + 6,
               QStringLiteral("Open-on-click swells the notch a little"));
    // What the application's own window coordinator does with the island's capture setting, off and on: this
    // desktop keeps no window out of a capture, so it applies neither; the settings page must say just that.
    auto sharing = base();
    WindowCoordinator coordinator;
    AppWindows windows(coordinator, nullptr);
    windows.setModel(sharing->model.get());
    const bool hidden = windows.applyIslandCapturable(false);
    const bool shown = windows.applyIslandCapturable(true);
    MIVO_CHECK(!hidden && !shown,
               QStringLiteral("The notch's pop-ups show in screen sharing on this desktop, whatever the setting (the "
                              "window coordinator cannot keep a window out of a capture)"));
    const SettingsPage& page = *sharing->model->settingsPage();
    Settings s = sharing->model->settings();
    s.islandVisibleInCapture = false;
    sharing->model->setSettings(s);
    MIVO_CHECK(page.captureVisibilityOn() && page.captureVisibilityChoosable() == hidden &&
                   !page.captureVisibilityDetail().contains(QStringLiteral("private")),
               QStringLiteral("\u2026and Settings says so: its switch shows the notch in shares and cannot turn it off"));
}

void runNotchRowChecks()
{
    {
        // Before the first recording, with the search model missing (the fixtures never install it).
        auto fixture = base();
        const ModelSetup* setup = fixture->model->summaries().modelSetup();
        const std::vector<OnDeviceModel> offered = setup ? setup->gettingStartedModels() : std::vector<OnDeviceModel>{};
        CheckRunner::precondition(fixture->model->recordingsList()->meetings().empty() && std::find(offered.begin(), offered.end(), OnDeviceModel::search) != offered.end(),
                                  [] { return QStringLiteral("Smart search is offered before the first recording"); });
    }
    // The model this build downloads is the GGUF of the same model.
    MIVO_CHECK(LocalLLMEngine::defaultModelID.contains(QStringLiteral("Qwen3.5-4B")) &&
                   LocalLLMEngine::defaultFile().repository.contains(QStringLiteral("Qwen3.5-4B")),
               QStringLiteral("The backup summary model is Qwen 3.5 4B"));
    MIVO_CHECK(IslandState::foldDelayMs <= 200, QStringLiteral("The notch folds promptly once the pointer leaves it"));
    const std::optional<Settings> empty = Settings::decode(QByteArrayLiteral("{}"));
    MIVO_CHECK(empty.has_value(), QStringLiteral("An empty settings file must decode"));
    MIVO_CHECK(empty->notchGlassAmount == 0.5 && !empty->notchOpensOnClick && empty->notchGlass,
               QStringLiteral("Older settings keep the glass as it was and open on hover"));
    const double twoMinutes = Theme::setupEstimateAt(120);
    MIVO_CHECK(Theme::setupEstimateAt(0) == 0 && twoMinutes >= 0.7 && twoMinutes <= 0.85 && Theme::setupEstimateAt(3600) < 0.96,
               QStringLiteral("The setup bar is an honest estimate"));
    auto catching = base();
    IslandState& c = catching->model->island();
    c.seedCatchForPreview(true);
    QString sample = QStringLiteral("the sample meeting");
    if (MeetingStore* store = catching->model->store().meetingStore())
        if (store->ensureSample())
            if (Meeting* m = store->fetch(SampleMeeting::key))
                sample = m->title();
    c.seedNoticeForPreview(QStringLiteral("scribble.variable"), QStringLiteral("Saved to ") + sample, islandTint("green"),
                           std::nullopt, std::nullopt);
    CheckRunner::precondition(c.bodyWidth() == 360 && c.bodyHeight() == c.notch().height + 36,
                              [] { return QStringLiteral("The notice's own size wins over the catch"); });
    CheckRunner::precondition(SummaryProgress{2, 5}.label() == QStringLiteral("Writing part 2 of 5\u2026"),
                              [] { return QStringLiteral("A summary says which part it is writing"); });
    // -1009: the URL-loading code of a computer that is not connected.
    CheckRunner::precondition(NetworkWatch::isConnectionError(std::make_exception_ptr(NetworkError(QStringLiteral("offline"), -1009))) &&
                                  !NetworkWatch::isConnectionError(std::make_exception_ptr(MivoError(QStringLiteral("x")))),
                              [] { return QStringLiteral("A lost connection is told apart from other errors"); });
    // The screen capture's refusals are this build's own stream errors, with the other system's codes.
    CheckRunner::precondition(
        !CaptureService::canRestart(std::make_exception_ptr(CaptureStreamError(CaptureStreamError::Code::userDeclined, QString()))) &&
            CaptureService::canRestart(std::make_exception_ptr(CaptureStreamError(CaptureStreamError::Code::failedToStart, QString()))),
        [] {
            return QStringLiteral("A stream refused by permission stays stopped; one that failed is picked back up (this "
                                  "build's capture errors: declined -3801, failed to start -3802)");
        });

    // This desktop has no system speech model: the transcript choice offers Whisper alone, whatever its assets.
    auto none = base();
    setModelState(*none, SpeechAssets::downloadable, std::nullopt, {}, true);
    const ModelSetup* setup = none->model->summaries().modelSetup();
    const auto offer = [setup] {
        QStringList models;
        if (setup)
            for (const ModelRow& row : ModelCards::transcriptChoices(*setup))
                models << row.model;
        return models;
    };
    const QStringList whisperAlone{OnDeviceModels::rawValue(OnDeviceModel::whisper)};
    CheckRunner::precondition(
        setup && setup->speechAssets() != SpeechAssets::unknown && !setup->isReady(OnDeviceModel::speech) &&
            !setup->isReady(OnDeviceModel::whisper) && offer() == whisperAlone && [setup] {
                const auto started = setup->gettingStartedModels();
                return std::find(started.begin(), started.end(), OnDeviceModel::speech) == started.end();
            }(),
        [] {
            return QStringLiteral("With no speech model, Whisper is offered on its own card (this desktop has no system "
                                  "speech model to offer beside it)");
        });
    setModelState(*none, SpeechAssets::unsupported, std::nullopt, {}, true);
    CheckRunner::precondition(offer() == whisperAlone,
                              [] { return QStringLiteral("Where the system speech model can't go, Whisper alone"); });
}

void runNotchLifecycleChecks()
{
    const QDateTime now = TimeSource::shared().now();
    struct Row { const char* message; qint64 armedAgo; qint64 endedAgo; bool retires; };
    const Row rows[] = {
        {"Armed before it ended, 16+ minutes ago: retire", 3600, 1000, true},
        {"Under 15 minutes after the end: keep", 3600, 800, false},
        {"Armed after the meeting was over (a rehearsal): never retire", 300, 3600, false},
    };
    for (const Row& r : rows)
        MIVO_CHECK(IslandState::retiresAfterEnd(now.addSecs(-r.armedAgo), now.addSecs(-r.endedAgo), now) == r.retires,
                   QLatin1String(r.message));
}

// How older settings gain the teleprompter's and the join reminder's fields, when the island offers Join and how
// it counts down, and how the roll starts, pauses, holds, resumes, jumps and stops.
void runPrompterAndJoinChecks()
{
    const std::optional<Settings> older = Settings::decode(QByteArrayLiteral("{\"prompterFontSize\": 22}"));
    CheckRunner::precondition(older.has_value(), [] { return QStringLiteral("A settings record with only the text size decodes"); });
    MIVO_CHECK(older->prompterFontSize == 22 && older->prompterPace == PrompterPace::normal && older->joinReminder &&
                   older->prompterPlayShortcut == (KeyCombo{35, {6}}),
               QStringLiteral("Older settings files gain the new fields at their defaults"));
    const std::optional<Settings> kept = Settings::decode(QByteArrayLiteral("{\"prompterPace\": \"fast\", \"joinReminder\": false}"));
    CheckRunner::precondition(kept.has_value(), [] { return QStringLiteral("A settings record with the pace and the reminder decodes"); });
    MIVO_CHECK(kept->prompterPace == PrompterPace::fast && !kept->joinReminder, QString());
    const std::vector<KeyCombo> shortcuts = Settings().shortcuts();
    MIVO_CHECK(std::find(shortcuts.begin(), shortcuts.end(), KeyCombo{35, {6}}) != shortcuts.end(),
               QStringLiteral("The play shortcut takes part in conflict checks"));

    const QDateTime now = TimeSource::shared().now();
    MIVO_CHECK(IslandState::inJoinWindow(now.addSecs(90), now) && IslandState::inJoinWindow(now.addSecs(120), now) &&
                   IslandState::inJoinWindow(now.addSecs(-30), now),
               QStringLiteral("Two minutes before until a minute after"));
    MIVO_CHECK(!IslandState::inJoinWindow(now.addSecs(200), now) && !IslandState::inJoinWindow(now.addSecs(-90), now),
               QStringLiteral("Not earlier, not long after"));
    MIVO_CHECK(IslandState::countdown(now.addSecs(720), now) == QLatin1String("in 12 min") &&
                   IslandState::countdown(now.addSecs(102), now) == QLatin1String("in 1:42") &&
                   IslandState::countdown(now.addSecs(-5), now) == QLatin1String("now"),
               QStringLiteral("Countdowns never read like a time of day"));

    auto fixture = populated();
    expandedIsland(*fixture, false);
    AppModel& m = *fixture->model;
    IslandState& island = m.island();
    const std::optional<CalendarMeeting> join = island.joinCall();
    MIVO_CHECK(join && join->id == QStringLiteral("design-review"), QStringLiteral("The open notch offers Join for its upcoming call"));
    MIVO_CHECK(!island.prompterRolling(), QString());
    CheckRunner::precondition(island.scrollLine() == 0, [] { return QStringLiteral("The open notch starts on its first prompt"); });
    m.commands().togglePrompterRoll();
    MIVO_CHECK(island.prompterRolling() && !island.prompterPaused() && island.prompterMoving(), QStringLiteral("Play starts scrolling"));
    m.commands().togglePrompterRoll();
    MIVO_CHECK(island.prompterPaused() && !island.prompterMoving(), QStringLiteral("Second press pauses"));
    m.commands().togglePrompterRoll();
    MIVO_CHECK(!island.prompterPaused() && island.prompterMoving(), QStringLiteral("Third press resumes"));
    island.seedPointerForPreview(true);
    MIVO_CHECK(island.prompterMoving(), QStringLiteral("Over the open notch but not the script, it keeps scrolling"));
    island.prompterHover(true, std::nullopt);
    MIVO_CHECK(!island.prompterMoving(), QStringLiteral("On the script's lines, it holds"));
    island.prompterHover(false, true);
    MIVO_CHECK(!island.prompterMoving(), QStringLiteral("On the speed bar, it holds"));
    island.prompterHover(std::nullopt, false);
    island.seedPointerForPreview(false);
    MIVO_CHECK(island.prompterMoving(), QStringLiteral("Away again, it scrolls on"));
    const int nonce = island.prompterJump().nonce();
    m.commands().scrollScript(1);
    MIVO_CHECK(island.prompterJump().nonce() == nonce + 1 && island.prompterJump().kind() == IslandState::PrompterJump::Kind::prompts &&
                   island.prompterJump().amount() == 1 && island.scrollLine() == 0,
               QStringLiteral("Prompt keys move the scrolling text instead of the stepped position"));
    island.scrollPrompter(12);
    MIVO_CHECK(island.prompterJump().kind() == IslandState::PrompterJump::Kind::points && island.prompterJump().amount() == 12,
               QStringLiteral("A trackpad scroll moves it by hand"));
    island.setPanel(IslandState::Panel::files);
    MIVO_CHECK(!island.prompterMoving(), QStringLiteral("Another tab holds the script still"));
    island.setPanel(IslandState::Panel::script);
    island.setPrompterAtEnd(true);
    MIVO_CHECK(!island.prompterMoving(), QString());
    const int restart = island.prompterRestartNonce();
    m.commands().togglePrompterRoll();
    MIVO_CHECK(!island.prompterAtEnd() && island.prompterRestartNonce() == restart + 1,
               QStringLiteral("At the end, play starts again from the top"));
    Settings settings = m.settings();
    settings.prompterPace = PrompterPace::normal;
    m.setSettings(settings);
    m.appSettings().edit([](Settings& s) { s.prompterPace = PrompterCommands::nextPace(s.prompterPace); });
    MIVO_CHECK(m.settings().prompterPace == PrompterPace::fast, QString());
    island.stopPrompterRoll(2);
    MIVO_CHECK(!island.prompterRolling() && island.scrollLine() == 2,
               QStringLiteral("Stopping hands the place back to the stepped teleprompter"));
}

// The stepped teleprompter stays open until closed and steps with the arrows; a resize drag is measured from its
// start within 150…420 points; opening on another panel pins it; back goes to where a meeting was opened from.
void runIslandTeleprompterChecks()
{
    // On the meeting-history checks' model and its current meeting (a model of its own when run alone).
    HistoryModel handed = historyModel();
    historyModel() = {};
    std::shared_ptr<Fixture> fixture = handed.fixture ? handed.fixture : base();
    AppModel& m = *fixture->model;
    IslandState& island = m.island();
    MeetingStore* store = m.store().meetingStore();
    CheckRunner::precondition(store != nullptr, [] { return QStringLiteral("The preview library opens"); });
    Meeting* meeting = handed.fixture ? handed.current : nullptr;
    if (!meeting)
        meeting = store->adHocMeeting(QStringLiteral("Current fixture"));
    meeting->setScript(QStringLiteral("Keep this script open.\n\nThen move to this prompt."));
    island.seedIslandForPreview(meeting, true, IslandState::Panel::script, island.height());
    const auto openOnScript = [&] { return island.expanded() && island.panel() == IslandState::Panel::script; };
    MIVO_CHECK(openOnScript(), QStringLiteral("An open teleprompter stays until explicitly closed"));
    m.commands().scrollScript(1);
    MIVO_CHECK(openOnScript(), QString());
    MIVO_CHECK(island.scrollLine() == 1, QStringLiteral("Down arrow advances the open teleprompter"));
    m.commands().scrollScript(-1);
    MIVO_CHECK(openOnScript(), QString());
    MIVO_CHECK(island.scrollLine() == 0, QStringLiteral("Up arrow returns to the previous prompt"));
    island.seedIslandForPreview(meeting, true, IslandState::Panel::script, 340);
    island.resizeTo(40);
    MIVO_CHECK(island.height() == 380, QString());
    island.resizeTo(50);
    MIVO_CHECK(island.height() == 390, QStringLiteral("Drag translations must not accumulate"));
    island.resizeTo(1000);
    MIVO_CHECK(island.bodyHeight() == 420, QString());
    island.resizeTo(-1000);
    MIVO_CHECK(island.bodyHeight() == 150, QString());
    island.endResize();
    m.commands().toggleTeleprompter();
    MIVO_CHECK(island.expanded(), QString());
    m.commands().toggleIslandExpanded();
    MIVO_CHECK(island.expanded(), QStringLiteral("Only X closes the active teleprompter"));
    island.close();
    MIVO_CHECK(!island.expanded(), QString());
    MIVO_CHECK(!openOnScript(), QString());
    island.setPanel(IslandState::Panel::files);
    m.commands().toggleIslandExpanded();
    MIVO_CHECK(island.expanded() && island.pinned(),
               QStringLiteral("A notch opened by a button or Alt+I stays open on Files, not just on the script"));
    island.close();
    m.navigation().setSection(AppSection::Calendar);
    m.navigation().setCurrentMeeting(meeting);
    m.navigation().back();
    MIVO_CHECK(m.navigation().currentMeeting() == nullptr && m.navigation().section() == AppSection::Calendar,
               QStringLiteral("Back from a meeting returns to its originating section"));
    m.navigation().back();
    MIVO_CHECK(m.navigation().section() == AppSection::Home && !m.navigation().canGoBack(), QStringLiteral("Back from a top-level section returns Home"));
}

// The recall matcher offers both paragraphs of a topic; the roll's speed follows the text size and pace.
void runRecallChecks()
{
    LiveRecall recall({QStringLiteral("Pricing: the starter plan is 29 dollars, one time."),
                       QStringLiteral("Pricing objections: compare it with yearly subscriptions."),
                       QStringLiteral("Onboarding takes about a week.")});
    const auto match = recall.match(QStringLiteral("What about your pricing?"), TimeSource::shared().now());
    std::vector<int> offered;
    if (match) {
        offered.push_back(match->best);
        offered.insert(offered.end(), match->others.begin(), match->others.end());
        std::sort(offered.begin(), offered.end());
    }
    QStringList shown;
    for (int i : offered)
        shown << QString::number(i);
    MIVO_CHECK(offered == (std::vector<int>{0, 1}),
               QStringLiteral("A topic in two paragraphs must offer both: ") + (match ? shown.join(QStringLiteral(", ")) : QStringLiteral("no match")));
    MIVO_CHECK(std::abs(PrompterStage::speedFor(20, PrompterPace::normal) - 16.65) < 0.01,
               QStringLiteral("The roll moves about 16.65 points a second at 20 points and the normal pace"));
}

} // namespace

void renderGenie(const QString& folder)
{
    const QImage board = sampleBoard();
    MIVO_CHECK(!board.isNull(), QStringLiteral("The genie's board renders"));
    const QRectF page(160, 40, 400, 260);
    const QPointF mouth(360, 444);
    const QSizeF canvas(720, 460);
    std::vector<QImage> frames;
    for (const double t : {0.0, 0.35, 0.65, 0.9}) {
        QImage frame = GenieRenderer::snapshot(t, board, page, mouth, 108, canvas, 1);
        if (!frame.isNull())
            frames.push_back(frame);
    }
    MIVO_CHECK(frames.size() == 4, QStringLiteral("Every genie frame renders"));
    MIVO_CHECK(GenieRenderer::whitePixels(frames.front()) > 52000, QStringLiteral("The genie starts with the whole board"));
    const QImage gone = GenieRenderer::snapshot(1, board, page, mouth, 108, canvas, 1);
    MIVO_CHECK(gone.isNull() || GenieRenderer::whitePixels(gone) == 0,
               QStringLiteral("Nothing of the board is left once it is in the notch"));
    QImage strip(2928, 460, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::white);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (std::size_t j = 0; j < frames.size(); ++j) {
        const double x = 736.0 * static_cast<double>(j);
        p.drawImage(QPointF(x, 0), frames[j]);
        // The notch: a black mark on the top edge (12 points of it above the picture).
        QPainterPath notch;
        notch.addRoundedRect(QRectF(x + 270, 460 - 428 - 44, 180, 44), 12, 12);
        p.fillPath(notch, Qt::black);
    }
    p.end();
    QSaveFile file(QDir(folder).filePath(QStringLiteral("notch-genie.png")));
    if (file.open(QIODevice::WriteOnly) && strip.save(&file, "PNG"))
        file.commit();
}

void registerIslandChecks()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({108, QStringLiteral("notch sizes"), &runNotchSizeChecks});
    CheckRunner::addGroup({112, QStringLiteral("notch rows"), &runNotchRowChecks});
    CheckRunner::addGroup({119, QStringLiteral("teleprompter roll and join"), &runPrompterAndJoinChecks});
    CheckRunner::addGroup({120, QStringLiteral("notch lifecycle"), &runNotchLifecycleChecks});
    CheckRunner::addGroup({122, QStringLiteral("island teleprompter, resize and navigation"), &runIslandTeleprompterChecks});
    CheckRunner::addGroup({123, QStringLiteral("recall"), &runRecallChecks});
}

} // namespace PreviewRenderer
