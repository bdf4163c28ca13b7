/*
 * Decides which meeting the island shows and when it appears, opens, folds and goes away. A
 * meeting arrives by the user's choice, the calendar rule, a starting take or the tour, and disarm
 * takes it off again. Setters compare before they store and emit, and views read sizes, looks and
 * controls back through computed getters. Delayed steps go through the shared TimeSource; the
 * fold, the retirement after a call and the notice each keep a token so that a newer step can
 * replace the waiting one. Calendar, call and capture changes must reach refreshControls, because
 * the join offer is stored there.
 */
#include "island/IslandState.h"

#include "island/PrompterStage.h"
#include "prompter/Prompter.h"
#include "workspace/MeetingBrief.h"

#include "base/LogCategories.h"
#include "calendar/CalendarAgenda.h"
#include "calendarmodel/CalendarModel.h"
#include "library/MeetingStore.h"
#include "platform/UserDefaults.h"
#include "preferences/Settings.h"
#include "prompter/PrompterCommands.h"
#include "searchui/SearchHost.h"
#include "services/AppSettings.h"
#include "services/CalendarServicing.h"
#include "services/CallDetecting.h"
#include "services/CaptureServicing.h"
#include "services/GoogleAccountState.h"
#include "services/LibraryServicing.h"
#include "services/ModelSetup.h"
#include "services/StatusLine.h"
#include "services/SummaryServicing.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"

#include <QCursor>
#include <QDesktopServices>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

const QString heightKey = QStringLiteral("island.height");

double clampHeight(double h) { return std::max(IslandState::minHeight, std::min(h, IslandState::maxHeight)); }

// A calendar meeting the island may be armed for: not all-day, not declined, with a join link or attendees.
bool qualifies(const CalendarMeeting& m)
{
    return !m.isAllDay && m.myStatus != RSVPStatus::declined && (m.joinURL || !m.attendees.empty());
}

// Whether the island's meeting is the calendar meeting: its link has the join link's host and path (two missing
// hosts count as equal), or it came from the same event.
bool isMeetingOf(const Meeting& meeting, const CalendarMeeting& call)
{
    // The event's id is tried first and settles the matter without a link on either side. In the
    // link comparison scheme, query and fragment play no part, so the same room with another query
    // string still counts.
    if (meeting.calendarEventID() && *meeting.calendarEventID() == call.id)
        return true;
    if (meeting.url().isEmpty() || !call.joinURL)
        return false;
    const QUrl own(meeting.url());
    return own.isValid() && own.host() == call.joinURL->host() && own.path() == call.joinURL->path();
}

// Only web addresses leave the island for the browser.
std::optional<QUrl> webAddress(const QString& text)
{
    // Text without a scheme parses to an address without a host and is refused, as are file and
    // mail addresses. Callers open nothing when they get no address.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// Runs during static initialisation and reads heightKey, so it has to stay below that constant in
// this file.
[[maybe_unused]] const bool islandStateKeysDeclared = StoredKeys::declare({heightKey});
} // namespace

// The island is dark whatever the appearance: its tints are the dark ones.
QColor IslandState::tint(const char* token)
{
    // A token the theme does not know gives white, which still shows on the dark island.
    const auto pair = ThemeTokens::find(QLatin1String(token));
    return pair ? ThemeColor::resolve(*pair, ThemeColor::Appearance::Dark) : QColor(Qt::white);
}

// The height and the notch are read from m_in and not from the parameter, which has been moved
// from by then. This holds only while m_in is declared before both in the class, since members are
// initialised in the order of their declaration.
IslandState::IslandState(Inputs inputs, QObject* parent)
    : QObject(parent), m_in(std::move(inputs)), m_height(storedHeight(m_in.defaults)),
      m_notch(m_in.notch ? *m_in.notch : NotchGeometry::current())
{
    if (!m_in.openAddress)
        m_in.openAddress = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // The roll's motion reads both the roll and the island.
    connect(this, &IslandState::prompterChanged, this, &IslandState::prompterMovingChanged);
    connect(this, &IslandState::islandChanged, this, &IslandState::prompterMovingChanged);
    // The header's controls follow the call, the capture and the settings; the notes pane the capture's lines.
    const auto follow = [this] {
        refreshTranscript();
        refreshControls();
    };
    // A service that is not given leaves its connections out, and the getters then answer
    // neutrally: no call, a default capture state, an opacity of 1.
    if (m_in.capture) {
        connect(m_in.capture, &CaptureServicing::liveTranscriptChanged, this, &IslandState::refreshTranscript);
        connect(m_in.capture, &CaptureServicing::stateChanged, this, follow);
        connect(&m_in.capture->session(), &CaptureSession::captureChanged, this, follow);
        connect(m_in.capture, &CaptureServicing::noticeReported, this, &IslandState::showCaptureNotice);
        connect(m_in.capture, &CaptureServicing::takeStarted, this, &IslandState::followTakeStart);
        connect(m_in.capture, &CaptureServicing::takeFiled, this, &IslandState::followFiledTake);
    }
    if (m_in.calls)
        connect(m_in.calls, &CallDetecting::currentChanged, this, follow);
    if (m_in.settings)
        connect(m_in.settings, &AppSettings::changed, this, &IslandState::refreshControls);
}

void IslandState::attach(Prompter* prompter, GoogleAccountState* account, SearchHost* search)
{
    // The former prompter is cut off first, or attaching the same one twice would arm and notify
    // twice. Attaching none still stores the account and the search host.
    if (m_prompter)
        disconnect(m_prompter, nullptr, this, nullptr);
    m_prompter = prompter;
    m_account = account;
    m_search = search;
    if (!prompter)
        return;
    connect(prompter, &Prompter::islandArmWanted, this, [this](Meeting* meeting) { arm(meeting, true); });
    connect(prompter, &Prompter::noticeWanted, this,
            [this](const QString& symbol, const QString& text, const QString& tint, double seconds) {
                showNotice(symbol, text, IslandState::tint(tint.toLatin1().constData()), std::nullopt, seconds);
            });
}

bool IslandState::callDetected() const { return m_in.calls && m_in.calls->current().has_value(); }

CaptureState IslandState::captureState() const { return m_in.capture ? m_in.capture->state() : CaptureState(); }

const Settings* IslandState::settings() const { return m_in.settings ? &m_in.settings->current() : nullptr; }

double IslandState::windowOpacity() const { return m_in.settings ? m_in.settings->current().islandOpacity : 1.0; }

bool IslandState::transcriptsReady() const
{
    // Answers yes while nothing is known, with no model setup or with the speech assets still
    // unknown, so that refreshArming does not announce a download too early. After that either of
    // the two models is enough.
    ModelSetup* setup = m_in.summaries ? m_in.summaries->modelSetup() : nullptr;
    return !setup || setup->speechAssets() == SpeechAssets::unknown || setup->isReady(OnDeviceModel::speech) ||
           setup->isReady(OnDeviceModel::whisper);
}

bool IslandState::notesOnly() const { return m_in.capture && m_in.capture->notesOnly(); }

bool IslandState::transcriptWaitsForModel() const
{
    return m_in.capture && captureBusy() && m_in.capture->session().transcriptWaitsForModel();
}

std::vector<TranscriptLine> IslandState::liveTranscript() const
{
    return m_in.capture ? m_in.capture->liveTranscript() : std::vector<TranscriptLine>{};
}

std::vector<TranscriptLine> IslandState::storedTranscript(Meeting* meeting) const
{
    return m_search ? m_search->transcript(meeting) : std::vector<TranscriptLine>{};
}

std::optional<QString> IslandState::otherName(Meeting* meeting) const
{
    std::optional<MailAccount> signedIn;
    if (m_account && m_account->account())
        signedIn = MailAccount{m_account->account()->email, m_account->account()->name};
    return meeting ? ActionOwners::otherName(*meeting, signedIn) : std::nullopt;
}

void IslandState::setTourTranscript(const std::optional<std::vector<TranscriptLine>>& lines)
{
    m_tourTranscript = lines;
    refreshTranscript();
}

void IslandState::openAttachment(const QString& attachment)
{
    // Text that does not parse, or is of another kind than link or file, is ignored. A file that
    // is not found among the meeting's resources arrives as null, which openResource accepts.
    const auto parsed = ScriptSpan::Attachment::parse(attachment);
    if (!parsed)
        return;
    if (parsed->kind == ScriptSpan::Kind::link) {
        const auto url = webAddress(parsed->target);
        if (url && !m_in.openAddress(*url))
            qCWarning(lcIsland).noquote() << QStringLiteral("open: could not open ") + url->host();
        return;
    }
    if (parsed->kind == ScriptSpan::Kind::file)
        openResource(PrompterCommands::resource(*parsed, m_meeting));
}

void IslandState::openResource(const QString& resourceId)
{
    // Two spellings of an id are accepted: the one that matches idText once it is in capitals, and
    // the plain form without braces exactly as given. Only the island's own meeting is searched,
    // and an unknown id opens nothing.
    if (m_meeting)
        for (Resource* r : m_meeting->resources())
            if (r->idText() == resourceId.toUpper() || r->id().toString(QUuid::WithoutBraces) == resourceId)
                return openResource(r);
}

void IslandState::openResource(Resource* resource)
{
    if (!resource)
        return;
    if (resource->kind() == Resource::Kind::link) {
        const auto url = webAddress(resource->location());
        if (!url) {
            qCInfo(lcIsland).noquote() << QStringLiteral("not opening a link that is not a web address");
            return;
        }
        if (!m_in.openAddress(*url))
            qCWarning(lcIsland).noquote() << QStringLiteral("open: could not open ") + url->host();
        return;
    }
    MeetingStore* store = m_in.library ? m_in.library->meetingStore() : nullptr;
    const auto url = store ? store->fileURL(resource) : std::nullopt;
    if (!url || !url->isLocalFile())
        return;
    Meeting* owner = resource->meeting();
    // Sent before the desktop is asked, so it reports the attempt and not a success. A resource
    // without an owning meeting is told with an empty key.
    emit fileOpened(url->toLocalFile(), resource->name(), owner ? owner->key() : QString());
    // The outcome is not reported: the desktop shows its own error for a file it cannot open.
    m_in.openAddress(*url);
}

void IslandState::startLiveNotes()
{
    // No take is started here: the wish goes out as a signal. With a capture already busy the
    // press only brings the notes forward, so it cannot ask for a second take.
    if (!captureBusy()) {
        emit liveNotesWanted();
        return;
    }
    setPanel(Panel::notes);
    setExpanded(true, true);
}

void IslandState::addToTeleprompter(const QString& text)
{
    if (m_prompter)
        m_prompter->commands().addToTeleprompter(text, m_meeting);
}

bool IslandState::addQuickNote(const QString& text)
{
    const auto fail = [this](const QString& why) {
        if (m_in.status)
            m_in.status->setStatus(StatusMessage::error(why));
    };
    // The meeting on the island comes first, then the one being recorded, and last the target the
    // capture service names. The note is refused only when none of the three gives a meeting.
    Meeting* target = m_meeting;
    if (!target && m_in.capture)
        target = m_in.capture->session().recordingMeeting();
    if (!target && m_in.capture)
        target = m_in.capture->recordingTarget(nullptr);
    if (!target) {
        fail(QStringLiteral("Open or join a meeting first"));
        return false;
    }
    const QString line = PrompterCommands::quickNoteStamp(TimeSource::shared().now().time()) + text;
    // Each note goes on a line of its own below the earlier ones, and the first gets no line break
    // before it: "A" followed by "B" is stored as "A", a line break, then "B".
    target->setNotes(target->notes().isEmpty() ? line : target->notes() + QLatin1Char('\n') + line);
    MeetingStore* store = m_in.library ? m_in.library->meetingStore() : nullptr;
    if (store && !store->save()) {
        // The note stays in the meeting for the library's next save; the user hears it was not saved.
        fail(QStringLiteral("Couldn't save the note"));
        showNotice(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Couldn't save the note"), tint("amber"),
                   std::nullopt, 3.0);
        qCWarning(lcNotes).noquote() << QStringLiteral("could not save a quick note for ") + target->title();
        return false;
    }
    showNotice(QStringLiteral("pencil.line"), QStringLiteral("Noted"), tint("island.muted"), std::nullopt, 2.0);
    qCInfo(lcNotes).noquote() << QStringLiteral("added to ") + target->title();
    return true;
}

void IslandState::join(const CalendarMeeting& meeting)
{
    // With a calendar model the whole join is left to it. Without one the island is only armed for
    // the meeting's workspace, as if the user had opened it there.
    if (CalendarModel* c = m_in.calendar ? m_in.calendar->calendarModel() : nullptr) {
        c->join(meeting);
        return;
    }
    if (Meeting* m = m_in.library ? m_in.library->workspace(meeting) : nullptr)
        arm(m, true);
}

IslandState::~IslandState()
{
    // The waiting steps hold a guarded pointer and would do nothing after this, but cancelling
    // them keeps them from staying queued in the shared time source.
    cancelCollapse();
    cancelLinger();
    cancelNoticeTimer();
}

bool IslandState::sameMeetingFamily(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // A missing key matches nothing, not even another missing key, so as long as no call has ended
    // the calendar rule holds no meeting back.
    if (!a || !b)
        return false;
    return MeetingStore::baseKey(*a) == MeetingStore::baseKey(*b);
}

QString IslandState::countdown(const QDateTime& target, const QDateTime& now)
{
    // Rounded up to whole seconds, so "now" appears only when the target is reached: 400 ms ahead
    // still reads "in 0:01". From 120 s on it counts minutes, also rounded up: 119 s reads "in
    // 1:59", 120 s "in 2 min" and 121 s "in 3 min".
    const qint64 s = static_cast<qint64>(std::ceil(double(now.msecsTo(target)) / 1000.0));
    if (s < 1)
        return QStringLiteral("now");
    if (s < 120) {
        const qint64 minutes = s > 59 ? 1 : 0;
        const qint64 seconds = s < 60 ? s : s - 60;
        return QStringLiteral("in %1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("in %1 min").arg((s + 59) / 60);
}

bool IslandState::retiresAfterEnd(const QDateTime& armedAt, const QDateTime& end, const QDateTime& now)
{
    // A meeting armed at or after its end is not retired by this rule, so one opened to look back
    // on stays. One armed earlier goes when more than 900 s have passed; at exactly 15 minutes it
    // is still there.
    return armedAt < end && end.secsTo(now) > 900;
}

double IslandState::storedHeight(UserDefaults* defaults)
{
    if (!defaults)
        return defaultHeight;
    // An absent, textual, unconvertible or infinite value falls back to the default. A plain
    // number outside the limits is kept and moved to the nearer limit instead.
    const QVariant v = defaults->value(heightKey);
    bool ok = false;
    // A stored text is no height, though QVariant would read a number out of it.
    const double h = v.typeId() == QMetaType::QString ? 0 : v.toDouble(&ok);
    if (!v.isValid() || !ok || !std::isfinite(h))
        return defaultHeight;
    return clampHeight(h);
}

// --- Arming --------------------------------------------------------------------------------------------------

std::optional<QString> IslandState::meetingKey() const
{
    return m_meeting ? std::optional<QString>(m_meeting->key()) : std::nullopt;
}

void IslandState::setMeeting(Meeting* meeting)
{
    if (meeting == m_meeting)
        return;
    m_meeting = meeting;
    emit islandChanged();
}

void IslandState::resetPrompterRoll()
{
    // Silent when the roll is already at rest on the first prompt, which lets callers run this
    // without checking first.
    if (!m_prompterRolling && !m_prompterPaused && !m_prompterAtEnd && m_scrollLine == 0)
        return;
    m_prompterRolling = m_prompterPaused = m_prompterAtEnd = false;
    m_scrollLine = 0;
    emit prompterChanged();
}

void IslandState::arm(Meeting* meeting, bool manual)
{
    if (!meeting)
        return;
    // Pins are applied here and highlights migrated below, both before setMeeting announces the
    // meeting, so panes that rebuild on that signal already see the result.
    if (m_in.library && m_in.settings)
        m_in.library->applyPins(m_in.settings->current().pinnedResources, meeting);
    // Goes out while the former meeting is still on the island, so a listener can still read it.
    emit arming(meeting);
    m_armedByUser = manual;
    // Only the user's own choice lifts the mark of the ended call, which lets the calendar rule
    // show that meeting's family again, and takes the island over from a call.
    if (manual) {
        m_endedCallMeetingKey.reset();
        m_armedByCall = false;
        qCInfo(lcIsland).noquote() << QStringLiteral("armed by user for ") + meeting->title();
    }
    meeting->migrateHighlightsIfNeeded();
    setMeeting(meeting);
    m_armedAt = TimeSource::shared().now();
    const bool scripted = meeting->hasScript();
    setPanel(scripted ? Panel::script : Panel::notes);
    resetPrompterRoll();
    // setMeeting and setPanel are silent when nothing differs, so arming the same meeting again is
    // told here.
    emit islandChanged();
    refreshControls();
    emit showRequested();
    // A meeting without a script that was not armed by hand appears without being opened; the
    // pointer or a click opens it later.
    if (manual || scripted)
        presentExpanded();
}

void IslandState::disarm(const QString& reason)
{
    qCInfo(lcIsland).noquote() << reason + QStringLiteral(" — hidden");
    // Both notice records and the timer go together, or a held notice could come back on an island
    // that is about to hide. The ended call's key is kept on purpose of the calendar rule, which
    // would otherwise bring the same meeting straight back.
    cancelCollapse();
    cancelNoticeTimer();
    m_heldNotice.reset();
    setNotice(std::nullopt);
    m_noticeSummoned = false;
    setExpanded(false, false);
    m_armedByUser = false;
    m_armedByCall = false;
    setMeeting(nullptr);
    resetPrompterRoll();
    refreshControls();
    emit hideRequested();
}

std::vector<CalendarMeeting> IslandState::upcoming() const
{
    return m_in.calendar ? m_in.calendar->upcomingMeetings() : std::vector<CalendarMeeting>{};
}

std::optional<CalendarMeeting> IslandState::calendarCall(const QDateTime& now) const
{
    // Takes the first entry in the calendar's order that runs or starts within 1800 s. Once a
    // meeting has begun the difference is negative, so only its end limits that side. At 14:00 a
    // start at 14:30 counts and one at 14:31 does not.
    for (const CalendarMeeting& m : upcoming())
        if (qualifies(m) && now.secsTo(m.start) <= 1800 && now < m.end)
            return m;
    return std::nullopt;
}

void IslandState::refreshCalendar()
{
    // Arming comes before the controls, because the join offer worked out in refreshControls
    // depends on the meeting that is now on the island.
    refreshArming();
    refreshJoinNudge();
    refreshControls();
}

void IslandState::refreshArming()
{
    // A detected call, a resize in progress and the tour's pretend call each hold the island as it
    // is; the calendar rule waits until they are over.
    if (callDetected() || m_resizing || m_tourCallOn)
        return;
    const QDateTime now = TimeSource::shared().now();
    const bool busy = captureBusy();
    const std::optional<CalendarMeeting> call = calendarCall(now);
    if (!call) {
        // With no call near there are two ways off. A meeting that ended long enough ago goes even
        // if the user armed it, but not during a capture or under the pointer. One that neither
        // the user nor a call brought goes at once, unless its script is open.
        if (m_meeting && m_meeting->endDate() && !busy && !m_pointerInside &&
            retiresAfterEnd(m_armedAt, *m_meeting->endDate(), now)) {
            disarm(QStringLiteral("meeting ended over 15 minutes ago"));
            return;
        }
        if (!busy && m_meeting && !m_armedByUser && !m_armedByCall && !scriptOpen())
            disarm(QStringLiteral("no call in range"));
        return;
    }
    Meeting* target = m_in.library ? m_in.library->workspace(*call) : nullptr;
    if (!target)
        return;
    if (sameMeetingFamily(target->key(), m_endedCallMeetingKey)) {
        if (!busy && showsFamilyOf(target->key()))
            disarm(QStringLiteral("call already ended"));
        return; // the rule never arms a meeting whose call has ended
    }
    if (m_meeting && m_meeting->key() == target->key())
        return;
    // What the user opened (a script rolling from "Show in notch") stays until the user closes it or the call
    // ends; the calendar's next meeting waits for that.
    if (m_meeting && m_armedByUser)
        return;
    // During a capture the island stays with the meeting being recorded. Two missing meetings
    // compare as equal, so an empty island also waits when the take has no meeting.
    if (busy && m_in.capture) {
        const Meeting* recording = m_in.capture->session().recordingMeeting();
        if (meetingKey() == (recording ? std::optional<QString>(recording->key()) : std::nullopt))
            return;
    }

    // Clearing both marks is what later lets the "no call in range" branch above take this meeting
    // off again. Unlike arm, this path never asks for the island to open.
    m_armedByUser = false;
    m_armedByCall = false;
    setMeeting(target);
    m_armedAt = now;
    setPanel(target->hasScript() ? Panel::script : Panel::notes);
    resetPrompterRoll();
    emit showRequested();
    qCInfo(lcIsland).noquote() << QStringLiteral("armed for ") + target->title();

    const qint64 minutes = now.secsTo(call->start) / 60; // cut toward zero
    if (transcriptsReady()) {
        // Because the minutes are cut, 5 min 59 s counts as 5 and says nothing, while 6 min reads
        // "in 6 min". A meeting that already runs has a negative or zero count and is not
        // announced either.
        if (minutes >= 6) {
            QPointer<IslandState> self(this);
            showNotice(QStringLiteral("rectangle.topthird.inset.filled"),
                       call->title + QStringLiteral(" · in ") + QString::number(minutes) + QStringLiteral(" min"),
                       tint("island.link"), IslandNotice::Action{QStringLiteral("Open"), [self] {
                                                                     if (self)
                                                                         self->expandAndPin();
                                                                 }},
                       7.0);
        }
        return;
    }
    // Said once a run, and never over the first run's own steps (its next arming after them says it).
    if (m_downloadNoticeTold || (m_in.settings && !m_in.settings->current().hasCompletedOnboarding))
        return;
    m_downloadNoticeTold = true;
    QPointer<IslandState> self(this);
    showNotice(QStringLiteral("waveform"), QStringLiteral("Transcripts need a download first"), tint("amber"),
               IslandNotice::Action{QStringLiteral("Choose"), [self] {
                                        if (self)
                                            emit self->transcriptChoiceWanted();
                                    }},
               10.0);
}

void IslandState::refreshJoinNudge()
{
    if (m_in.previewMode || !settings() || !settings()->joinReminder)
        return;
    if (callDetected() || captureBusy())
        return;
    const QDateTime now = TimeSource::shared().now();
    for (const CalendarMeeting& m : upcoming()) {
        if (m.isAllDay || m.myStatus == RSVPStatus::declined || !m.joinURL)
            continue;
        // The calendar is refreshed repeatedly within one join window; the remembered key keeps
        // the same meeting from being announced again each time.
        const QString key = CalendarAgenda::removalKey(m.title, m.start);
        if (key == m_joinNudgedKey || !inJoinWindow(m.start, now))
            continue;
        m_joinNudgedKey = key;
        // The notice stays until three minutes after the start, and at least 20 s: 120 s ahead
        // gives 300 s, and 59 s after the start gives 121 s.
        const double seconds = std::max<double>(now.secsTo(m.start.addSecs(180)), 20);
        QPointer<IslandState> self(this);
        m_joinNudgeNoticeId = showNotice(QStringLiteral("video.fill"), m.title, tint("green"),
                                         IslandNotice::Action{QStringLiteral("Join"), [self, m] {
                                                                  if (self)
                                                                      self->join(m);
                                                              }},
                                         seconds, {}, m.start);
        qCInfo(lcJoinReminder).noquote() << m.title;
        return;
    }
}

void IslandState::dismissJoinNudge()
{
    if (!m_joinNudgeNoticeId)
        return;
    // The record is cleared before the notice goes, since dismissing emits signals and a listener
    // could come back here. If another notice has replaced the nudge, the id matches nothing and
    // the new one stays.
    const QUuid id = *m_joinNudgeNoticeId;
    m_joinNudgeNoticeId.reset();
    dismissNotice(id);
}

bool IslandState::inJoinWindow(const QDateTime& start, const QDateTime& now)
{
    // Open from 120 s before the start to just under 60 s after it: 120 ahead counts and 121 does
    // not; 59 s late counts and 60 s late does not.
    const qint64 ahead = now.secsTo(start);
    return ahead > -60 && ahead <= 120;
}

std::optional<CalendarMeeting> IslandState::joinCall() const
{
    if (!m_meeting || callDetected() || captureBusy())
        return std::nullopt;
    const QDateTime now = TimeSource::shared().now();
    for (const CalendarMeeting& m : upcoming()) {
        if (!m.joinURL || m.isAllDay || m.myStatus == RSVPStatus::declined)
            continue;
        // Wider than the nudge's window: from 30 minutes before the start to 10 minutes after it,
        // but not past the end. Only the call that belongs to the island's own meeting is offered.
        if (now.secsTo(m.start) <= 1800 && m.start.secsTo(now) <= 600 && now < m.end && isMeetingOf(*m_meeting, m))
            return m;
    }
    return std::nullopt;
}

void IslandState::joinOffered()
{
    // Joins the call stored by the last refreshControls, the one the views were told about, rather
    // than working out a new one at the click.
    if (m_joinCall)
        join(*m_joinCall);
}

void IslandState::cancelLinger()
{
    if (m_lingerToken)
        TimeSource::shared().cancel(m_lingerToken);
    m_lingerToken = 0;
}

void IslandState::lingerStep(const std::optional<QString>& key, qint64 ms)
{
    QPointer<IslandState> self(this);
    // The conditions are checked when the time is up, since a new call, a take or another meeting
    // may have come meanwhile. A pointer resting on the island only postpones the step, and the
    // next round checks everything again.
    m_lingerToken = TimeSource::shared().schedule(ms, [self, key] {
        if (!self)
            return;
        self->m_lingerToken = 0;
        if (self->callDetected() || self->captureBusy() || !self->showsFamilyOf(key))
            return;
        if (self->m_pointerInside) {
            self->lingerStep(key, lingerExtensionMs);
            return;
        }
        self->disarm(QStringLiteral("five minutes after the call"));
    });
}

void IslandState::scheduleLingerRetirement(const std::optional<QString>& key)
{
    // lingerStep overwrites the token without cancelling, so a waiting step has to be cancelled
    // first or it could no longer be stopped.
    cancelLinger();
    lingerStep(key, lingerMs);
}

void IslandState::retireAfterSaving(const QString& key)
{
    // Recorded before the script check, so refreshArming does not arm this family again even when
    // an open script means that no timer is set.
    m_endedCallMeetingKey = key;
    if (scriptOpen())
        return;
    // Shares the token with the linger after a call, so only one retirement is waiting at a time
    // and this one takes the other's place.
    cancelLinger();
    QPointer<IslandState> self(this);
    m_lingerToken = TimeSource::shared().schedule(savedRetireMs, [self, key] {
        if (!self)
            return;
        self->m_lingerToken = 0;
        if (!self->callDetected() && !self->captureBusy() && !self->scriptOpen() && self->showsFamilyOf(key))
            self->disarm(QStringLiteral("ended call saved"));
    });
}

// The island is dark whatever the appearance: a capture notice's tint is the dark one of its token, the island's
// ink for a token the theme does not know.
void IslandState::showCaptureNotice(const QString& symbol, const QString& text, double seconds, const QString& tint)
{
    const auto pair = ThemeTokens::find(tint);
    showNotice(symbol, text, pair ? ThemeColor::resolve(*pair, ThemeColor::Appearance::Dark) : QColor(), std::nullopt, seconds);
}

// A take shows its meeting on the island; live notes open it on the notes.
void IslandState::followTakeStart(Meeting* meeting, bool notesOnly)
{
    // Arming comes first because it chooses the script pane for a meeting with a script; the notes
    // pane set below then wins. The take counts as not armed by hand, so the calendar rule may
    // still replace the meeting later.
    if (meeting && m_meeting != meeting)
        arm(meeting, false);
    if (notesOnly) {
        setPanel(Panel::notes);
        presentExpanded();
    }
}

// The island of the ended call retires soon after its take is filed, unless the user keeps the script up.
void IslandState::followFiledTake(const QString& key)
{
    if (!callDetected() && showsFamilyOf(key))
        retireAfterSaving(key);
}

void IslandState::tourCallShow(Meeting* meeting, Panel panel, bool expanded)
{
    if (!meeting)
        return;
    if (meetingKey() != meeting->key()) {
        m_armedByUser = false;
        m_armedByCall = false;
        setMeeting(meeting);
        m_armedAt = TimeSource::shared().now();
        resetPrompterRoll();
        if (!m_in.previewMode)
            emit showRequested();
    }
    // From here on refreshArming stands back, so the calendar cannot replace the tour's meeting
    // before tourCallEnd.
    m_tourCallOn = true;
    static const char* names[] = {"script", "notes", "files"};
    qCInfo(lcTour).noquote() << QStringLiteral("pretend call shows ") + QLatin1String(names[int(panel)]) +
                                    (expanded ? QString() : QStringLiteral(", folded"));
    // The roll starts afresh only when the script is entered from another pane; showing the script
    // twice in a row leaves it where it was.
    if (panel == Panel::script && m_panel != Panel::script)
        resetPrompterRoll();
    setPanel(panel);
    if (expanded) {
        if (m_expanded)
            expandAndPin();
        else
            presentExpanded();
    } else if (m_expanded) {
        setExpanded(false, false);
    }
}

void IslandState::tourCallEnd()
{
    if (!m_tourCallOn)
        return;
    m_tourCallOn = false;
    // If another meeting has been armed since, it is not a sample and stays on the island.
    if (m_meeting && m_meeting->isSample())
        disarm(QStringLiteral("the tour's pretend call ended"));
}

// --- Panel, expansion and size -----------------------------------------------------------------------------

void IslandState::setPanel(Panel panel)
{
    if (panel == m_panel)
        return;
    m_panel = panel;
    emit islandChanged();
}

void IslandState::setHoverSuppressed(bool value)
{
    if (value == m_hoverSuppressed)
        return;
    m_hoverSuppressed = value;
    emit islandChanged();
}

void IslandState::setExpanded(bool expanded, bool pinned)
{
    // The waiting fold is cancelled before the early return, so that asking for the present state
    // also calls it off. An open script is pinned even when the caller did not ask for it, and a
    // folded island is never pinned.
    cancelCollapse();
    const bool pin = expanded && (pinned || m_panel == Panel::script);
    if (expanded == m_expanded && pin == m_pinned)
        return;
    m_expanded = expanded;
    m_pinned = pin;
    emit islandChanged();
}

void IslandState::toggleExpanded()
{
    // On the script pane this only opens and never folds. On the other panes it flips, and opening
    // this way also pins, so leaving with the pointer does not fold the island.
    const bool target = m_panel == Panel::script ? true : !m_expanded;
    setExpanded(target, target);
}

void IslandState::cancelCollapse()
{
    if (m_collapseToken)
        TimeSource::shared().cancel(m_collapseToken);
    m_collapseToken = 0;
}

void IslandState::scheduleCollapse(qint64 ms)
{
    cancelCollapse();
    QPointer<IslandState> self(this);
    m_collapseToken = TimeSource::shared().schedule(ms, [self] {
        if (!self)
            return;
        self->m_collapseToken = 0;
        self->setExpanded(false, false);
    });
}

void IslandState::expandAndPin() { setExpanded(true, true); }

void IslandState::presentExpanded()
{
    // Put off with a delay of zero so that the caller finishes its remaining steps first. The
    // meeting may be gone by then, hence the check.
    QPointer<IslandState> self(this);
    TimeSource::shared().schedule(0, [self] {
        if (self && self->m_meeting)
            self->expandAndPin();
    });
}

void IslandState::showTeleprompter()
{
    if (hasScript())
        setPanel(Panel::script);
    expandAndPin();
}

void IslandState::showPanel(Panel panel)
{
    setPanel(panel);
    // The pin follows the pane: an open script gets it, the other panes lose it. The last line
    // then acts on where the pointer is now, so leaving the script with the pointer elsewhere
    // starts the fold delay.
    const bool pin = panel == Panel::script ? m_expanded : false;
    if (pin != m_pinned) {
        m_pinned = pin;
        emit islandChanged();
    }
    hoverChanged(pointerIsOverIsland());
}

namespace {
// Indexed by the number of the Panel value, so the names must keep the order of that enum.
// showPanelNamed counts on there being three, and ignores any other name.
const char* const panelNames[] = {"script", "notes", "files"};
} // namespace

QString IslandState::panelName() const { return QLatin1String(panelNames[int(m_panel)]); }

void IslandState::showPanelNamed(const QString& name)
{
    for (int i = 0; i < 3; ++i)
        if (name == QLatin1String(panelNames[i]))
            showPanel(Panel(i));
}

void IslandState::close()
{
    // Hover is suppressed before folding, or a pointer still resting on the island would open it
    // again at the next check. checkPointer lifts this when the pointer leaves.
    setHoverSuppressed(true);
    setExpanded(false, false);
    // Closed by the user: the calendar's rule may take the island again.
    m_armedByUser = false;
}

void IslandState::setResizing(bool value)
{
    if (value == m_resizing)
        return;
    m_resizing = value;
    emit islandChanged();
}

void IslandState::setHeight(double height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit islandChanged();
}

void IslandState::storeHeight() const
{
    if (m_in.previewMode || !m_in.defaults)
        return;
    m_in.defaults->setValue(heightKey, m_height);
}

void IslandState::resizeBy(double delta)
{
    setHeight(clampHeight(m_height + delta));
    storeHeight();
}

void IslandState::resizeTo(double translation)
{
    // The translation is measured from the start of the drag, so the starting height is kept and
    // each step counts from it: from 300, translations of 10 and then 25 give 310 and 325, within
    // the limits. Nothing is stored until endResize.
    if (!m_resizeStart)
        m_resizeStart = m_height;
    setResizing(true);
    setHeight(clampHeight(*m_resizeStart + translation));
}

void IslandState::endResize()
{
    // The start is set only by resizeTo, so a drag that never moved stores nothing. Resizing has
    // to be switched off before the hover check, which does not fold during a resize.
    if (m_resizeStart)
        storeHeight();
    m_resizeStart.reset();
    setResizing(false);
    hoverChanged(pointerIsOverIsland());
}

double IslandState::bodyWidth() const
{
    if (m_expanded)
        return 560;
    if (m_notice)
        return std::clamp(std::ceil(m_noticeWidth), 360.0, 560.0);
    // An open island and a notice have been dealt with above; of the rest the catch goes before
    // the hint. A notch 200 wide gives 244 while catching, 220 while hinting and 200 otherwise.
    return m_notch.width + (m_catching ? 44 : m_hinting ? 20 : 0);
}

void IslandState::setNoticeWidth(double width)
{
    // A change under half a point is dropped, so that small differences in the view's measuring do
    // not set off another round of signals.
    if (std::abs(width - m_noticeWidth) < 0.5)
        return;
    m_noticeWidth = width;
    // Told on the next turn: the notice's view reports its width from a binding that reads this island's other
    // properties, which must not be re-read while it reports.
    QMetaObject::invokeMethod(this, [this] { emit islandChanged(); }, Qt::QueuedConnection);
}

double IslandState::bodyHeight() const
{
    if (m_expanded)
        return m_height;
    return m_notch.height + (m_notice ? 36 : m_catching ? 14 : m_hinting ? 6 : 0);
}

double IslandState::paneCeiling() const
{
    // What the header, the spacing and a notice leave for the pane: a height of 400 with a notch
    // of 32 gives 332, or 296 under a notice. It stays at 40 or more however low the island is.
    return std::max(m_height - (m_notch.height + 24 + 12 + (m_notice ? 36 : 0)), 40.0);
}

QRectF IslandState::liveRect() const
{
    // Given in the panel's own coordinates and 28 wider than the body; the 588 here is the same
    // sum, 560 + 28. pointerIsOverIsland maps this rectangle to the screen, so a change here also
    // moves what counts as hovering.
    if (m_expanded)
        return {10, 0, 588, bodyHeight()};
    const double w = bodyWidth() + 28;
    return {(NotchGeometry::panelWidth - w) / 2, 0, w, bodyHeight()};
}

void IslandState::setNotch(const NotchGeometry& notch)
{
    if (notch == m_notch)
        return;
    m_notch = notch;
    emit islandChanged();
}

bool IslandState::surfaceShown() const { return m_expanded || m_notice || m_catching || m_hinting || !m_notch.hasNotch; }

double IslandState::headerSideWidth() const
{
    // With a notch 200 wide the gap is 216 and each side gets 344 / 2 − 14 = 158; without a notch
    // it is 548 / 2 − 14 = 260. A very wide notch cannot push a side below 120.
    const double gap = m_notch.hasNotch ? m_notch.width + 16 : 12;
    return std::max((560 - gap) / 2 - 14, 120.0);
}

double IslandState::headerTopPadding() const { return std::max((m_notch.height - 26) / 2, 2.0); }

// --- Notices, the catch and the hint -------------------------------------------------------------------------

void IslandState::cancelNoticeTimer()
{
    if (m_noticeToken)
        TimeSource::shared().cancel(m_noticeToken);
    m_noticeToken = 0;
}

void IslandState::setNotice(const std::optional<IslandNotice>& notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    emit islandChanged();
}

std::optional<QString> IslandState::notice() const
{
    return m_notice ? std::optional<QString>(m_notice->text) : std::nullopt;
}

QString IslandState::noticeActionLabel() const
{
    return m_notice && m_notice->action ? m_notice->action->label : QString();
}

QUuid IslandState::showNotice(const QString& symbol, const QString& text, const QColor& color,
                              std::optional<IslandNotice::Action> action, std::optional<double> seconds,
                              const QUrl& thumbnail, const std::optional<QDateTime>& countdown)
{
    cancelNoticeTimer();
    IslandNotice n{QUuid::createUuid(), symbol, text, color.isValid() ? color : tint("island.ink"), std::move(action),
                   !seconds.has_value(), thumbnail, countdown};
    // A timed notice that covers a persistent one puts it aside, and dismissNotice brings it back.
    // A timed notice over another timed one leaves the held notice alone, while a new persistent
    // one discards it.
    if (n.persistent)
        m_heldNotice.reset();
    else if (m_notice && m_notice->persistent)
        m_heldNotice = m_notice;
    // Marks a window that comes up only for this notice, so that dismissNotice knows to hide it
    // again. It has to be decided before showRequested, after which the window may be up.
    if (!m_meeting && !windowUp())
        m_noticeSummoned = true;
    setNotice(n);
    emit showRequested();
    qCInfo(lcNotice).noquote() << text + (seconds ? QStringLiteral(" (") + QString::number(*seconds) + QStringLiteral("s)")
                                                  : QStringLiteral(" (until dismissed)"));
    if (seconds) {
        QPointer<IslandState> self(this);
        const QUuid id = n.id;
        // The id goes along so that the timer can dismiss only its own notice. The seconds are
        // rounded to whole milliseconds: 2.5 becomes 2500.
        m_noticeToken = TimeSource::shared().schedule(static_cast<qint64>(std::llround(*seconds * 1000)), [self, id] {
            if (!self)
                return;
            self->m_noticeToken = 0;
            self->dismissNotice(id);
        });
    }
    return n.id;
}

QUuid IslandState::showNotice(const QString& symbol, const QString& text, std::optional<double> seconds)
{
    return showNotice(symbol, text, QColor(), std::nullopt, seconds);
}

QUuid IslandState::showNotice(const QString& symbol, const QString& text, const QColor& color, const QString& label,
                              std::function<void()> action, std::optional<double> seconds)
{
    std::optional<IslandNotice::Action> button;
    if (!label.isEmpty())
        button = IslandNotice::Action{label, std::move(action)};
    return showNotice(symbol, text, color, std::move(button), seconds);
}

void IslandState::suggestSpeechModel()
{
    // Whisper is the only speech engine here: without its model no take is written down.
    const QColor violet = ThemeColor::resolve(ThemeColor::Pair::make(0x6D28D9, 0xC4B5FD), ThemeColor::Appearance::Dark);
    // The button may be pressed after the model setup is gone, hence the guarded pointer.
    QPointer<ModelSetup> models(m_in.summaries ? m_in.summaries->modelSetup() : nullptr);
    showNotice(QStringLiteral("waveform.badge.plus"), QStringLiteral("Clearer transcripts with Whisper"), violet,
               QStringLiteral("Get Whisper"), [models] {
                   if (models)
                       models->download(OnDeviceModel::whisper);
               },
               10.0);
}

void IslandState::dismissNotice(const std::optional<QUuid>& id)
{
    // A notice that is held behind another can be dismissed by its id without touching the one on
    // show. No id means whatever is showing now.
    if (id && m_heldNotice && m_heldNotice->id == *id) {
        m_heldNotice.reset();
        return;
    }
    if (!m_notice || (id && *id != m_notice->id))
        return;
    cancelNoticeTimer();
    // Only persistent notices are ever held, so the returning one needs no new timer. The summoned
    // mark stays set and is dealt with when this last notice goes.
    if (m_heldNotice) {
        std::optional<IslandNotice> back = std::move(m_heldNotice);
        m_heldNotice.reset();
        setNotice(back);
        return;
    }
    setNotice(std::nullopt);
    if (m_noticeSummoned) {
        m_noticeSummoned = false;
        if (!m_meeting)
            scheduleSummonedHide(false);
    }
}

void IslandState::scheduleSummonedHide(bool afterCatch)
{
    QPointer<IslandState> self(this);
    // There is no token to cancel this by, so the step checks afresh: a meeting or a notice that
    // came meanwhile keeps the window up. After a catch the summoned mark is still set and is
    // cleared here; after a notice dismissNotice has already done so.
    TimeSource::shared().schedule(summonedHideMs, [self, afterCatch] {
        if (!self || self->m_meeting || self->m_notice)
            return;
        if (afterCatch) {
            if (self->m_catching)
                return;
            self->m_noticeSummoned = false;
        }
        emit self->hideRequested();
    });
}

void IslandState::runNoticeAction()
{
    if (!m_notice || !m_notice->action)
        return;
    // The id is kept because the action may show a new notice: that one has another id, so the
    // dismissal below does not touch it.
    const QUuid id = m_notice->id;
    // Copied first: the action may show another notice, which replaces this one's record.
    const std::function<void()> run = m_notice->action->run;
    if (run)
        run();
    dismissNotice(id);
}

void IslandState::notchCatch(bool catching)
{
    if (catching) {
        if (!m_meeting && !windowUp())
            m_noticeSummoned = true;
        emit showRequested();
    }
    if (m_catching == catching)
        return;
    m_catching = catching;
    emit islandChanged();
    // Only a window that was raised for the catch or a notice is hidden again. While a notice
    // shows, hiding is left to its own dismissal.
    if (!catching && m_noticeSummoned && !m_notice)
        scheduleSummonedHide(true);
}

void IslandState::setHint(bool value)
{
    if (value == m_hinting)
        return;
    m_hinting = value;
    emit islandChanged();
}

void IslandState::seedNoticeForPreview(const QString& symbol, const QString& text, const QColor& color,
                                       const std::optional<QDateTime>& countdown, const std::optional<QString>& action)
{
    if (!m_in.previewMode)
        return;
    std::optional<IslandNotice::Action> button;
    if (action)
        button = IslandNotice::Action{*action, [] {}};
    else if (countdown)
        button = IslandNotice::Action{QStringLiteral("Join"), [] {}};
    setNotice(IslandNotice{QUuid::createUuid(), symbol, text, color, std::move(button), false, {}, countdown});
}

void IslandState::seedCatchForPreview(bool catching)
{
    if (!m_in.previewMode || catching == m_catching)
        return;
    m_catching = catching;
    emit islandChanged();
}

void IslandState::seedHintForPreview(bool hinting)
{
    if (m_in.previewMode)
        setHint(hinting);
}

void IslandState::seedPointerForPreview(bool inside)
{
    if (m_in.previewMode)
        setPointerInside(inside);
}

void IslandState::seedIslandForPreview(Meeting* meeting, bool expanded, Panel panel, double height)
{
    if (!m_in.previewMode)
        return;
    setMeeting(meeting);
    setPanel(panel);
    setHeight(clampHeight(height));
    m_expanded = expanded;
    m_pinned = expanded && panel == Panel::script;
    emit islandChanged();
    refreshControls();
}

// --- Pointer, click and keys ---------------------------------------------------------------------------------

void IslandState::setPointerInside(bool value)
{
    if (value == m_pointerInside)
        return;
    m_pointerInside = value;
    emit islandChanged();
}

bool IslandState::opensOnClick() const { return settings() && settings()->notchOpensOnClick; }

bool IslandState::pointerIsOverIsland() const
{
    // A pointer source that was handed in replaces the real cursor, and when it has no position
    // the pointer counts as outside. The open island gets 8 more points on each side, so a pointer
    // just past its edge does not fold it.
    const std::optional<QPointF> at = m_in.pointer ? m_in.pointer() : std::optional<QPointF>(QCursor::pos());
    if (!at)
        return false;
    QRectF body = m_notch.toGlobal(liveRect());
    if (m_expanded)
        body.adjust(-8, -8, 8, 8);
    return body.contains(*at);
}

void IslandState::checkPointer()
{
    const bool inside = pointerIsOverIsland();
    setPointerInside(inside);
    bool hint = false;
    // Leaving the island lifts the suppression set by close or Escape. Where a click opens the
    // island, resting on it only gives the hint, and only when there is a meeting to open.
    if (!inside) {
        setHoverSuppressed(false);
    } else if (!m_expanded && !m_hoverSuppressed) {
        if (!opensOnClick())
            hoverChanged(true);
        hint = opensOnClick() && m_meeting;
    }
    setHint(hint);
    // A view may miss the pointer's exit: the hold ends with the pointer's stay on the island.
    if (!inside && m_prompterHeldByPointer)
        prompterHover(false, false);
    // Since hoverChanged restarts the fold delay, it is called only while no fold is waiting;
    // otherwise repeated checks from outside would keep putting the fold off.
    if (inside)
        cancelCollapse();
    else if (m_expanded && m_panel != Panel::script && !m_pinned && !m_resizing && !collapsePending())
        hoverChanged(false);
}

void IslandState::hoverChanged(bool hovering)
{
    if (!m_meeting)
        return;
    cancelCollapse();
    if (hovering) {
        // No haptic feedback on this desktop.
        if (!m_hoverSuppressed && !m_expanded)
            setExpanded(true, false);
        return;
    }
    if (m_resizing || !m_expanded || m_panel == Panel::script || m_pinned)
        return;
    QPointer<IslandState> self(this);
    m_collapseToken = TimeSource::shared().schedule(foldDelayMs, [self] {
        if (!self)
            return;
        // Checked again after the delay, because the pointer may have come back, or the pane or
        // the pin changed, without another hover event.
        self->m_collapseToken = 0;
        if (self->m_resizing || self->m_panel == Panel::script || self->m_pinned || self->pointerIsOverIsland())
            return;
        self->setExpanded(false, false);
    });
}

bool IslandState::escapePressed(bool panelIsKey)
{
    // The answer tells the caller whether the key was used. It takes effect only with the keyboard
    // on the panel or the pointer over the island, and the suppression keeps a resting pointer
    // from opening the island again.
    if (!m_expanded || !(panelIsKey || pointerIsOverIsland()))
        return false;
    setHoverSuppressed(true);
    setExpanded(false, false);
    qCInfo(lcIsland).noquote() << QStringLiteral("folded by Escape");
    return true;
}

bool IslandState::handleArrow(quint16 keyCode, std::optional<bool> pointerInside)
{
    const int step = keyCode == downKey ? 1 : keyCode == upKey ? -1 : 0;
    if (step == 0 || !m_expanded || m_panel != Panel::script)
        return false;
    // A position given by the caller wins over the live reading. An arrow key is claimed only on
    // an open script with the pointer over it, so elsewhere it stays free for others.
    if (!pointerInside.value_or(pointerIsOverIsland()))
        return false;
    if (hasScript())
        scroll(step);
    else
        showTeleprompter();
    return true;
}

void IslandState::clicked()
{
    if (!m_meeting || m_expanded)
        return;
    setHint(false);
    setExpanded(true, m_panel == Panel::script);
}

// --- The header's controls -----------------------------------------------------------------------------------

void IslandState::refreshControls()
{
    // The offer is stored before the signal, so a view that reads it in response gets the new one.
    // The signal goes out each time, since the other controls are computed on reading and cannot
    // be compared here.
    m_joinCall = joinCall();
    emit controlsChanged();
}

bool IslandState::captureAvailable() const { return callDetected() || captureBusy(); }

bool IslandState::recordingOrPaused() const { return recordGroup() == RecordGroup::recording; }

IslandState::RecordGroup IslandState::recordGroup() const
{
    // A failed take counts as ready, so the button offers recording again instead of staying
    // blocked. The states before and after a recording count as busy.
    switch (captureState().kind()) {
    case CaptureState::Kind::recording:
    case CaptureState::Kind::paused: return RecordGroup::recording;
    case CaptureState::Kind::downloadingModel:
    case CaptureState::Kind::preparing:
    case CaptureState::Kind::stopping:
    case CaptureState::Kind::processing: return RecordGroup::busy;
    case CaptureState::Kind::idle:
    case CaptureState::Kind::failed: return RecordGroup::ready;
    }
    return RecordGroup::ready;
}

QString IslandState::recordLook() const
{
    switch (recordGroup()) {
    case RecordGroup::recording: return QStringLiteral("recording");
    case RecordGroup::busy: return QStringLiteral("busy");
    case RecordGroup::ready: break;
    }
    return QStringLiteral("ready");
}

QString IslandState::recordTip() const
{
    switch (captureState().kind()) {
    case CaptureState::Kind::downloadingModel:
    case CaptureState::Kind::preparing: return QStringLiteral("Preparing…");
    case CaptureState::Kind::stopping:
    case CaptureState::Kind::processing: return QStringLiteral("Saving the recording…");
    case CaptureState::Kind::recording:
    case CaptureState::Kind::paused: return QStringLiteral("Stop recording");
    case CaptureState::Kind::idle:
    case CaptureState::Kind::failed: return QStringLiteral("Record this meeting");
    }
    return {};
}

QString IslandState::recordShortcut() const
{
    if (recordGroup() == RecordGroup::busy || !settings())
        return {};
    return settings()->recordShortcut.display();
}

QString IslandState::screenshotShortcut() const
{
    return settings() ? settings()->screenshotShortcut.display() : QString();
}

// --- The teleprompter ------------------------------------------------------------------------------------------

void IslandState::setPrompterAtEnd(bool value)
{
    if (value == m_prompterAtEnd)
        return;
    m_prompterAtEnd = value;
    emit prompterChanged();
}

void IslandState::showScriptOpened()
{
    setPanel(Panel::script);
    if (!m_expanded)
        expandAndPin();
}

void IslandState::scroll(int step)
{
    if (!hasScript())
        return;
    if (m_prompterRolling) {
        // During a roll the line index stays as it is and the move is handed on as a jump. The
        // rising nonce makes two equal jumps in a row distinct, so pressing the same arrow twice
        // counts twice.
        m_prompterJump = PrompterJump{PrompterJump::Kind::prompts, static_cast<double>(step), m_prompterJump.nonce() + 1};
        emit prompterChanged();
        showScriptOpened();
        return;
    }
    // Kept at 0 or more, so that the clamp below has a valid range even without prompts. With 5
    // prompts the last index is 4, and a step of 1 from there changes nothing and emits nothing.
    const int last = std::max(0, static_cast<int>(m_meeting->prompts().size()) - 1);
    const int line = std::clamp(m_scrollLine + step, 0, last);
    if (line != m_scrollLine) {
        m_scrollLine = line;
        emit prompterChanged();
    }
    showScriptOpened();
}

void IslandState::toggleRoll(PrompterPace pace)
{
    if (!hasScript())
        return;
    // A roll at its end still counts as rolling, so this case has to come before the pause. The
    // restart nonce lets the listeners tell a fresh start from a roll that merely goes on.
    if (m_prompterRolling && m_prompterAtEnd) {
        m_prompterAtEnd = false;
        m_prompterPaused = false;
        ++m_prompterRestartNonce;
    } else if (m_prompterRolling) {
        m_prompterPaused = !m_prompterPaused;
    } else {
        m_prompterRolling = true;
        m_prompterPaused = false;
        m_prompterAtEnd = false;
    }
    emit prompterChanged();
    showScriptOpened();
    // No haptic feedback on this desktop.
    qCInfo(lcPrompter).noquote() << (m_prompterPaused ? QStringLiteral("paused") : QStringLiteral("scrolling")) +
                                    QStringLiteral(" at ") + rawValue(pace);
}

void IslandState::handBackPrompt(int prompt)
{
    // A negative number means that there is no prompt to take over. Unlike scroll, this neither
    // switches the pane nor opens the island.
    if (prompt == m_scrollLine || prompt < 0)
        return;
    m_scrollLine = prompt;
    emit prompterChanged();
}

double IslandState::prompterFontSize() const { return settings() ? settings()->prompterFontSize : 20.0; }

PrompterPace IslandState::prompterPace() const { return settings() ? settings()->prompterPace : PrompterPace::normal; }

QString IslandState::prompterPaceName() const { return rawValue(prompterPace()); }

QString IslandState::playShortcut() const { return settings() ? settings()->prompterPlayShortcut.display() : QString(); }

double IslandState::prompterSpeed() const { return PrompterStage::speedFor(prompterFontSize(), prompterPace()); }

void IslandState::setFilesExpanded(const QString& kind)
{
    if (kind == m_filesExpanded)
        return;
    m_filesExpanded = kind;
    emit islandChanged();
}

void IslandState::setBriefCache(const MeetingBrief* brief)
{
    // Compared by content as well as by address, so an equal brief in another object emits
    // nothing. What is stored is a copy, so the caller's brief may go away afterwards.
    if (brief == m_briefCache.get() || (brief && m_briefCache && *brief == *m_briefCache) || (!brief && !m_briefCache))
        return;
    m_briefCache = brief ? std::make_unique<MeetingBrief>(*brief) : nullptr;
    emit briefChanged();
}

const MeetingBrief* IslandState::brief(const QDateTime& now) const
{
    if (!m_meeting || !m_briefCache)
        return nullptr;
    // The brief stops being offered some time after the start, though it stays in the cache. A
    // meeting without a start date keeps it.
    if (const auto& start = m_meeting->startDate(); start && now > start->addSecs(briefAfterStartSeconds))
        return nullptr;
    return m_briefCache.get();
}

void IslandState::openBrief()
{
    if (const MeetingBrief* b = brief(TimeSource::shared().now()); b && b->previous)
        emit briefOpenWanted(b->previous);
}

void IslandState::setNotesQuery(const QString& query)
{
    if (query == m_notesQuery)
        return;
    m_notesQuery = query;
    emit notesQueryChanged();
}

QString IslandState::playLook() const
{
    // The end is tested first because the roll still counts as rolling there and would otherwise
    // read as running.
    if (m_prompterAtEnd)
        return QStringLiteral("end");
    return m_prompterRolling && !m_prompterPaused ? QStringLiteral("running") : QStringLiteral("stopped");
}

QString IslandState::paceBar() const
{
    if (m_prompterRolling && m_pointerInside)
        return QStringLiteral("switch");
    return m_prompterRolling && m_prompterAtEnd ? QStringLiteral("end") : QString();
}

void IslandState::choosePace(const QString& pace)
{
    // Choosing the pace already chosen is asked again all the same (the settings save it either way).
    if (const auto chosen = prompterPaceFromRaw(pace); chosen && m_in.settings)
        m_in.settings->edit([&](Settings& s) { s.prompterPace = *chosen; });
}

bool IslandState::prompterMoving() const
{
    return m_prompterRolling && !m_prompterPaused && !m_prompterAtEnd && m_expanded && m_panel == Panel::script &&
           !m_prompterHeldByPointer && hasScript();
}

void IslandState::prompterHover(std::optional<bool> script, std::optional<bool> bar)
{
    // An argument left out keeps that area as it was. The roll is held while either the script or
    // the bar has the pointer, and only a change of the combined result is told.
    if (script)
        m_prompterHoverScript = *script;
    if (bar)
        m_prompterHoverBar = *bar;
    const bool held = m_prompterHoverScript || m_prompterHoverBar;
    if (held == m_prompterHeldByPointer)
        return;
    m_prompterHeldByPointer = held;
    emit prompterChanged();
}

void IslandState::scrollPrompter(double points)
{
    if (!m_prompterRolling || !m_expanded || m_panel != Panel::script || points == 0)
        return;
    // Uses the same nonce as the jump by prompts in scroll, so jumps of both kinds form one
    // sequence.
    m_prompterJump = PrompterJump{PrompterJump::Kind::points, points, m_prompterJump.nonce() + 1};
    emit prompterChanged();
}

void IslandState::stopPrompterRoll(std::optional<int> prompt)
{
    if (!m_prompterRolling)
        return;
    m_prompterRolling = m_prompterPaused = m_prompterAtEnd = false;
    // The given prompt becomes the resting line without being clamped. The nonce rises even when
    // the line is unchanged, so listeners can still notice the request.
    if (prompt) {
        m_scrollLine = *prompt;
        ++m_scrollNonce;
    }
    emit prompterChanged();
}

void IslandState::setWhiteboardVisible(bool visible)
{
    if (visible == m_whiteboardVisible)
        return;
    m_whiteboardVisible = visible;
    emit whiteboardChanged();
}

void IslandState::setWhiteboardMeeting(Meeting* meeting)
{
    // Shares its signal with the visibility above, so changing both tells listeners twice.
    if (meeting == m_whiteboardMeeting)
        return;
    m_whiteboardMeeting = meeting;
    emit whiteboardChanged();
}
