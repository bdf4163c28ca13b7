// The application model: what the island reads of the application, and what its requests become (its window,
// joining a meeting, the transcript choice, the recording and screenshot orbs).
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "calendarmodel/CalendarModel.h"
#include "services/ModelSetup.h"
#include "library/MeetingStore.h"
#include "prompter/PrompterCommands.h"
#include "workspace/MeetingBrief.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>

IslandState::Inputs AppModel::islandInputs()
{
    IslandState::Inputs in;
    in.callDetected = [this] { return calls().current().has_value(); };
    in.captureState = [this] { return capture().state(); };
    in.recordingMeetingKey = [this]() -> std::optional<QString> {
        Meeting* m = capture().session().recordingMeeting();
        return m ? std::optional<QString>(m->key()) : std::nullopt;
    };
    in.upcoming = [this] { return calendar().upcomingMeetings(); };
    in.workspace = [this](const CalendarMeeting& m) { return store().workspace(m); };
    in.transcriptsReady = [this] {
        ModelSetup* setup = summaries().modelSetup();
        return !setup || setup->speechAssets() == SpeechAssets::unknown || setup->isReady(OnDeviceModel::speech) ||
               setup->isReady(OnDeviceModel::whisper);
    };
    in.settings = [this]() -> const Settings& { return settings(); };
    in.windowUp = [this] { return windows().islandVisible(); };
    in.defaults = &defaults();
    in.previewMode = m_options.previewMode;
    in.liveTranscript = [this] { return capture().liveTranscript(); };
    in.notesOnly = [this] { return capture().notesOnly(); };
    in.storedTranscript = [this](Meeting* meeting) { return searchHost()->transcript(meeting); };
    // The tour's pretend call: the lines it has revealed so far, on the sample meeting.
    in.tourTranscript = [this] { return tourTranscript(); };
    in.sampleMeetingKey = [] { return SampleMeeting::key; };
    in.otherName = [this](Meeting* meeting) -> std::optional<QString> {
        std::optional<MailAccount> signedIn;
        if (account())
            signedIn = MailAccount{account()->email, account()->name};
        return meeting ? ActionOwners::otherName(*meeting, signedIn) : std::nullopt;
    };
    in.prompter = [this] { return m_prompter; };
    return in;
}

void AppModel::attachIsland()
{
    connect(m_island, &IslandState::hideRequested, this, [this] { windows().hideIsland(); });
    connect(m_island, &IslandState::joinWanted, this, [this](const CalendarMeeting& meeting) {
        // The calendars open the join link (web addresses only, the account only on Google's pages) and arm.
        if (CalendarModel* c = calendar().calendarModel()) {
            c->join(meeting);
            return;
        }
        if (Meeting* m = store().workspace(meeting))
            m_island->arm(m, true);
    });
    connect(m_island, &IslandState::transcriptChoiceWanted, this, [this] {
        if (currentMeeting())
            setCurrentMeeting(nullptr);
        if (section() != AppSection::Home)
            setSection(AppSection::Home);
        windows().showMain();
    });
    connect(m_island, &IslandState::recordToggleWanted, this, [this] { m_commands->toggleRecording(); });
    connect(m_island, &IslandState::screenshotWanted, this, [this] { m_commands->takeScreenshot(); });
    connect(m_island, &IslandState::playWanted, this, [this] { m_commands->togglePrompterRoll(); });
    connect(m_island, &IslandState::paceWanted, this, [this](PrompterPace pace) {
        Settings next = settings();
        next.prompterPace = pace;
        setSettings(next);
    });
    connect(m_island, &IslandState::attachmentOpenWanted, this, [this](const QString& attachment) {
        if (const auto parsed = ScriptSpan::Attachment::parse(attachment))
            openInIsland(*parsed, m_island->meeting());
    });
    connect(m_island, &IslandState::resourceOpenWanted, this, [this](const QString& id) {
        if (Meeting* meeting = m_island->meeting())
            for (Resource* r : meeting->resources())
                if (r->idText() == id.toUpper() || r->id().toString(QUuid::WithoutBraces) == id)
                    return openResourceInIsland(r);
    });
    connect(m_island, &IslandState::quickNoteWanted, this, [this](const QString& text) { addQuickNote(text, m_island->meeting()); });
    connect(m_island, &IslandState::teleprompterAddWanted, this, [this](const QString& text) {
        addToTeleprompter(text, m_island->meeting());
    });
    connect(m_island, &IslandState::liveNotesWanted, this, [this] { startLiveNotes(); });
    connect(m_island, &IslandState::stopRecordingWanted, this, [this] { stopRecording(); });
    connect(&capture(), &CaptureServicing::liveTranscriptChanged, m_island, &IslandState::refreshTranscript);
    connect(this, &AppModel::captureChanged, m_island, &IslandState::refreshTranscript);
    connect(this, &AppModel::captureChanged, m_island, &IslandState::refreshControls);
    connect(this, &AppModel::settingsChanged, m_island, &IslandState::refreshControls);
}

namespace {

// Only web addresses leave the island for the browser.
std::optional<QUrl> webAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}
} // namespace

void AppModel::openResourceInIsland(Resource* resource)
{
    if (!resource)
        return;
    const auto open = [this](const QUrl& url) { return openIslandAddress ? openIslandAddress(url) : QDesktopServices::openUrl(url); };
    if (resource->kind() == Resource::Kind::link) {
        const auto url = webAddress(resource->location());
        if (!url) {
            qCInfo(lcIsland).noquote() << QStringLiteral("not opening a link that is not a web address");
            return;
        }
        if (!open(*url))
            qCWarning(lcIsland).noquote() << QStringLiteral("open: could not open ") + url->host();
        return;
    }
    MeetingStore* s = store().meetingStore();
    const auto url = s ? s->fileURL(resource) : std::nullopt;
    if (!url || !url->isLocalFile())
        return;
    Meeting* owner = resource->meeting();
    lastNotchFile = notchFileFor(url->toLocalFile(), resource->name(), owner ? owner->key() : QString());
    // The outcome is not reported: the desktop shows its own error for a file it cannot open.
    open(*url);
}

void AppModel::openInIsland(const ScriptSpan::Attachment& attachment, Meeting* meeting)
{
    if (attachment.kind == ScriptSpan::Kind::link) {
        const auto url = webAddress(attachment.target);
        if (url && !(openIslandAddress ? openIslandAddress(*url) : QDesktopServices::openUrl(*url)))
            qCWarning(lcIsland).noquote() << QStringLiteral("open: could not open ") + url->host();
        return;
    }
    if (attachment.kind == ScriptSpan::Kind::file)
        openResourceInIsland(PrompterCommands::resource(attachment, meeting));
}

void AppModel::startLiveNotes()
{
    if (capture().state().isBusy()) {
        // Already transcribing: the notes, opened and pinned.
        m_island->setPanel(IslandState::Panel::notes);
        m_island->setExpanded(true, true);
        return;
    }
    startRecording(nullptr, true, false);
}

bool AppModel::addQuickNote(const QString& text, Meeting* meeting)
{
    Meeting* target = meeting ? meeting : capture().session().recordingMeeting();
    if (!target)
        target = m_island->meeting();
    if (!target)
        target = capture().recordingTarget(nullptr);
    if (!target) {
        setStatus(StatusMessage::error(QStringLiteral("Open or join a meeting first")));
        return false;
    }
    const QString line = PrompterCommands::quickNoteStamp(TimeSource::shared().now().time()) + text;
    target->setNotes(target->notes().isEmpty() ? line : target->notes() + QLatin1Char('\n') + line);
    MeetingStore* s = store().meetingStore();
    if (s && !s->save()) {
        // The note stays in the meeting for the library's next save; the user hears it was not saved.
        setStatus(StatusMessage::error(QStringLiteral("Couldn't save the note")));
        m_island->showNotice(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Couldn't save the note"),
                             IslandState::tint("amber"), std::nullopt, 3.0);
        qCWarning(lcNotes).noquote() << QStringLiteral("could not save a quick note for ") + target->title();
        return false;
    }
    m_island->showNotice(QStringLiteral("pencil.line"), QStringLiteral("Noted"), IslandState::tint("island.muted"),
                         std::nullopt, 2.0);
    qCInfo(lcNotes).noquote() << QStringLiteral("added to ") + target->title();
    return true;
}
