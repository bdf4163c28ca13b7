/*
 * Runs the recording tab of a meeting page: the control card, the movie, the transcript list,
 * speaker naming and the language redo. Page and workspace signals lead to recompute(), which
 * reads the live or stored lines, rebuilds the rows, loads or drops the player and then emits
 * changed(); the card and menu getters work out their answers from the current inputs at each
 * call. m_lines holds the whole transcript, while the rows are a filtered view that points back
 * into it by index. The player reports its active line, which is translated to a row for the
 * highlight. After release() the tab no longer loads movies or takes keys.
 */
#include "workspace/RecordingTab.h"

#include "base/LogCategories.h"
#include "files/CopyAndDrag.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "onboarding/Permissions.h"
#include "platform/Clipboard.h"
#include "recordings/PlaybackModel.h"
#include "recordings/RecordingActions.h"
#include "services/AppSettings.h"
#include "services/CallDetecting.h"
#include "services/CaptureServicing.h"
#include "services/ModelSetup.h"
#include "services/PermissionsWatching.h"
#include "speakers/MeetingPeople.h"
#include "speakers/SpeakerNaming.h"
#include "speech/TranscriptLanguage.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspacePage.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

// --- TranscriptRows --------------------------------------------------------------------------------------------

int TranscriptRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// The highlight is not stored in the row but compared with m_current here, so moving it means
// announcing two rows instead of rewriting them.
QVariant TranscriptRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case idRole: return row.id;
    case clockRole: return row.clock;
    case nameRole: return row.name;
    case nameToneRole: return row.nameTone;
    case hueRole: return row.hue;
    case textRole: return row.text;
    case finalRole: return row.isFinal;
    case currentRole: return index.row() == m_current;
    case renamableRole: return row.renamable;
    case hasVoiceRole: return row.hasVoice;
    case startRole: return row.start;
    // The tab is found through the model's QObject parent, which the RecordingTab constructor
    // sets; a model with another parent would give a null tab.
    case tabRole: return QVariant::fromValue(qobject_cast<RecordingTab*>(parent()));
    default: return {};
    }
}

// QML delegates bind to these strings, so a name changed here has to change there too; the
// compiler does not notice a mismatch.
QHash<int, QByteArray> TranscriptRows::roleNames() const
{
    return {{idRole, "lineId"},         {clockRole, "clock"},         {nameRole, "name"},
            {nameToneRole, "nameTone"}, {hueRole, "hue"},             {textRole, "lineText"},
            {finalRole, "isFinal"},     {currentRole, "current"},     {renamableRole, "renamable"},
            {hasVoiceRole, "hasVoice"}, {startRole, "start"},         {tabRole, "tab"}};
}

// Updates the list with as few row changes as it can, so that a view keeps its delegates and
// position. If row 4 of five gets new text and a sixth line arrives, rows 0 to 3 stay, row 4 is
// removed, and rows 4 and 5 are inserted.
void TranscriptRows::setRows(std::vector<Row> rows)
{
    // Lines only ever change in place or grow at the end (a live take, a rename): keep the common start.
    size_t same = 0;
    // Name, tone, hue and the flags are left out of this comparison on purpose of the next steps:
    // a row that differs only in those stays and is announced through dataChanged below.
    while (same < rows.size() && same < m_rows.size() && rows[same].line == m_rows[same].line &&
           rows[same].clock == m_rows[same].clock && rows[same].text == m_rows[same].text)
        ++same;
    if (same < m_rows.size()) {
        // Qt wants the inclusive last index, hence the -1, and the vector may change only between
        // the begin and end calls.
        beginRemoveRows({}, int(same), int(m_rows.size()) - 1);
        m_rows.resize(same);
        endRemoveRows();
    }
    for (size_t i = 0; i < same; ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = rows[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
    if (rows.size() > same) {
        beginInsertRows({}, int(same), int(rows.size()) - 1);
        m_rows.insert(m_rows.end(), rows.begin() + qsizetype(same), rows.end());
        endInsertRows();
    }
    // The highlighted row may have been among those removed; a stale index would light up an
    // unrelated line once the list grows again.
    if (m_current >= int(m_rows.size()))
        m_current = -1;
}

// Announces the old and the new row for currentRole alone, so the other bindings of the delegates
// are not read again. -1 means no highlight, and both indexes are checked because either may lie
// outside the list.
void TranscriptRows::setCurrent(int row)
{
    if (row == m_current)
        return;
    const int old = m_current;
    m_current = row;
    if (old >= 0 && old < int(m_rows.size()))
        emit dataChanged(index(old), index(old), {currentRole});
    if (row >= 0 && row < int(m_rows.size()))
        emit dataChanged(index(row), index(row), {currentRole});
}

// --- RecordingTab ----------------------------------------------------------------------------------------------

namespace {

using Kind = CaptureState::Kind;

// Equal lines for the list: a stored transcript is read with fresh ids each time, so ids do not count.
bool sameLines(const std::vector<TranscriptLine>& a, const std::vector<TranscriptLine>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].speaker != b[i].speaker || a[i].start != b[i].start || a[i].text != b[i].text ||
            a[i].isFinal != b[i].isFinal || a[i].voice != b[i].voice || a[i].who != b[i].who)
            return false;
    return true;
}

// Truncates, so 0.999 gives 99% and 100% appears only when the work is complete. NaN and infinity
// are turned into 0 first, because std::clamp passes NaN through and converting it to int is
// undefined.
QString percent(double fraction)
{
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return QString::number(int(std::trunc(clamped * 100))) + QLatin1Char('%');
}

} // namespace

// The model is a child of the tab: that gives it its lifetime, and TranscriptRows::data() finds
// the tab through it.
RecordingTab::RecordingTab(QObject* parent) : QObject(parent), m_rows(new TranscriptRows(this)) {}

RecordingTab::~RecordingTab() { release(); }

void RecordingTab::setPage(WorkspacePage* page)
{
    if (page == m_page)
        return;
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    if (m_page) {
        connect(m_page, &WorkspacePage::changed, this, &RecordingTab::recompute);
        connect(&m_page->workspace(), &Workspace::recordingChanged, this, &RecordingTab::recompute);
        // The movie's actions are made here, for the meeting the page has at this moment;
        // recompute() does not make them again.
        if (meeting())
            m_actions = m_page->workspace().makeRecordingActions(meeting(), this);
    }
    emit pageChanged();
    recompute();
}

// The key filter goes on the application object once and stays there when the window changes,
// since eventFilter() compares with the current m_window. After release() it is not installed
// again.
void RecordingTab::setWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    m_window = window;
    if (m_window && !m_filtering && !m_released) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    emit pageChanged();
}

SpeakerNaming* RecordingTab::speakers() const
{
    return m_page ? m_page->workspace().inputs().recording.speakers : nullptr;
}

Permissions* RecordingTab::permissions() const
{
    PermissionsWatching* watching = m_page ? m_page->workspace().inputs().recording.permissions : nullptr;
    return watching ? watching->watcher() : nullptr;
}

// A deleted meeting counts as none, so callers need only a null check. A result that is not null
// also means that m_page is set, which themName() relies on.
Meeting* RecordingTab::meeting() const
{
    Meeting* m = m_page ? m_page->meeting() : nullptr;
    return m && !m->isDeleted() ? m : nullptr;
}

CaptureServicing* RecordingTab::capture() const { return m_page ? m_page->workspace().inputs().capture : nullptr; }

Navigation* RecordingTab::navigation() const { return m_page ? m_page->workspace().inputs().navigation : nullptr; }

CaptureState RecordingTab::state() const { return capture() ? capture()->state() : CaptureState::idle(); }

// This is the switch between live and stored behaviour: the source of the lines, the player, the
// voices and renaming all depend on it. Being busy is not enough, as the capture may be busy with
// another meeting.
bool RecordingTab::isThisRecording() const
{
    Meeting* m = meeting();
    return m && capture() && capture()->session().recordingMeeting() == m && state().isBusy();
}

// A call is detected, or the capture is busy.
bool RecordingTab::captureAvailable() const
{
    const CallDetecting* calls = m_page ? m_page->workspace().inputs().calls : nullptr;
    return (calls && calls->current().has_value()) || state().isBusy();
}

bool RecordingTab::showsCard() const { return meeting() && (isThisRecording() || captureAvailable()); }

// load() builds a path from the name without checking it again, so the bare file name test here
// must stay. During a new take of the same meeting the old movie is hidden.
bool RecordingTab::showsPlayer() const
{
    Meeting* m = meeting();
    return m && m->videoFilename() && MeetingStore::isSafeFileName(*m->videoFilename()) && !isThisRecording();
}

bool RecordingTab::showsDeletedNotice() const
{
    Meeting* m = meeting();
    if (!m || isThisRecording())
        return false;
    // A video name that is not a bare file name is never opened: the tab says the video is missing.
    if (m->videoFilename())
        return !MeetingStore::isSafeFileName(*m->videoFilename());
    return m->videoDeletedAt().has_value();
}

// Looks only at whether a file name is still stored, so the text is meaningful only when
// showsDeletedNotice() is true; a playable video would also read as missing.
QString RecordingTab::deletedNotice() const
{
    Meeting* m = meeting();
    if (!m)
        return {};
    const QString what = m->videoFilename() ? QStringLiteral("Video missing") : QStringLiteral("Video deleted");
    const std::optional<QString> length = m->durationLabel();
    return length ? *length + QStringLiteral(" · ") + what : what;
}

// m_lines is the unfiltered transcript, so a search without matches does not bring up the empty
// state.
bool RecordingTab::showsEmptyState() const
{
    Meeting* m = meeting();
    return m && !isThisRecording() && !captureAvailable() && !m->videoFilename() && !m->videoDeletedAt() &&
           m_lines.empty();
}

QString RecordingTab::recordShortcut() const
{
    const AppSettings* settings = m_page ? m_page->workspace().inputs().settings : nullptr;
    return settings ? settings->current().recordShortcut.display() : QString();
}

QString RecordingTab::emptyDetail() const
{
    return QStringLiteral("Recording starts by itself when you join this call — or press ") + recordShortcut() +
           QStringLiteral(" during it. The video, the transcript and a recap will appear here.");
}

// --- The control card --------------------------------------------------------------------------------------------

// Without a watcher (a stand-in permission service) the screen counts as granted.
bool RecordingTab::screenGranted() const
{
    const Permissions* p = permissions();
    return !p || p->state(Permissions::Kind::screenRecording) == Permissions::State::granted;
}

bool RecordingTab::screenNeedsRelaunch() const
{
    const Permissions* p = permissions();
    return p && p->screenRecordingNeedsRelaunch();
}

// Gives the one word that the card's title, detail and controls are chosen by; a new word needs a
// branch in each of them. A failed capture shows on whatever meeting is open, while a running take
// shows only on its own.
QString RecordingTab::cardState() const
{
    // Another meeting's take reads idle here.
    const CaptureState s = isThisRecording() || (meeting() && state().isFailed()) ? state() : CaptureState::idle();
    switch (s.kind()) {
    case Kind::downloadingModel: return QStringLiteral("downloadingModel");
    case Kind::preparing: return QStringLiteral("preparing");
    case Kind::recording: return QStringLiteral("recording");
    case Kind::paused: return QStringLiteral("paused");
    case Kind::stopping:
    case Kind::processing: return QStringLiteral("finishing");
    case Kind::failed: return QStringLiteral("failed");
    case Kind::idle: break;
    }
    // Reached only when the capture counts as idle here, so a running take is never covered by the
    // permission notice. The permission comes before "saved" because the next take needs it.
    if (!screenGranted())
        return QStringLiteral("permission");
    if (capture() && meeting() && capture()->session().justSaved() == meeting())
        return QStringLiteral("saved");
    return QStringLiteral("idle");
}

QString RecordingTab::cardTitle() const
{
    const QString s = cardState();
    if (s == QLatin1String("downloadingModel"))
        return QStringLiteral("Preparing transcription");
    if (s == QLatin1String("preparing"))
        return QStringLiteral("Starting…");
    if (s == QLatin1String("recording"))
        return QStringLiteral("Recording");
    if (s == QLatin1String("paused"))
        return QStringLiteral("Paused");
    if (s == QLatin1String("finishing"))
        return QStringLiteral("Finishing up…");
    if (s == QLatin1String("failed"))
        return QStringLiteral("Couldn't record");
    if (s == QLatin1String("permission"))
        return QStringLiteral("Screen Recording permission needed");
    if (s == QLatin1String("saved"))
        return QStringLiteral("Saved");
    // Only "idle" gets this far; an earlier recording changes the wording.
    return meeting() && meeting()->hasRecording() ? QStringLiteral("Record again") : QStringLiteral("Ready to record");
}

QString RecordingTab::cardDetail() const
{
    const QString s = cardState();
    if (s == QLatin1String("downloadingModel"))
        return QStringLiteral("One-time download · ") + percent(state().progress());
    // Returns an empty detail explicitly, since falling through would show the idle text.
    if (s == QLatin1String("preparing"))
        return {};
    if (s == QLatin1String("recording") || s == QLatin1String("paused"))
        return QStringLiteral("Screen, call audio and your microphone");
    if (s == QLatin1String("finishing"))
        return QStringLiteral("Saving the file and the last of the transcript.");
    if (s == QLatin1String("failed"))
        return state().message();
    if (s == QLatin1String("permission"))
        return QStringLiteral("It captures the call and the other side's audio. Enable Mivo in Settings, then reopen "
                              "the app.");
    if (s == QLatin1String("saved"))
        return QStringLiteral("The recording is in your archive.");
    return QStringLiteral("Captures the screen, the other side of the call, and your mic. Keeps going if you switch "
                          "apps.");
}

double RecordingTab::cardProgress() const
{
    const double p = state().progress();
    return std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
}

QString RecordingTab::elapsed() const
{
    return capture() ? capture()->session().recordingElapsed() : QStringLiteral("0:00");
}

// Names the set of buttons to show. Downloading, preparing and finishing give an empty string, so
// the card has no buttons then. After a failure or a save the permission button replaces the
// record button while the screen is not granted.
QString RecordingTab::cardControls() const
{
    const QString s = cardState();
    if (s == QLatin1String("recording"))
        return QStringLiteral("pauseStop");
    if (s == QLatin1String("paused"))
        return QStringLiteral("resumeStop");
    if (s == QLatin1String("idle") || s == QLatin1String("saved") || s == QLatin1String("failed") ||
        s == QLatin1String("permission"))
        return screenGranted() ? QStringLiteral("record") : QStringLiteral("permission");
    return {};
}

QString RecordingTab::permissionButton() const
{
    return screenNeedsRelaunch() ? QStringLiteral("Reopen Mivo") : QStringLiteral("Allow");
}

// Uses the capture's own state rather than cardState(), so a take of another meeting blocks
// recording here although this card reads idle.
bool RecordingTab::recordEnabled() const
{
    const CaptureState s = state();
    return s.isIdle() || s.isFailed();
}

// Checks recordEnabled() again because the state may have changed since the button was drawn. It
// only emits the request and starts nothing itself.
void RecordingTab::record()
{
    if (m_page && meeting() && recordEnabled())
        emit m_page->workspace().recordingWanted(meeting());
}

// Unlike pause() and resume(), it does not look at the state first and passes the request on
// whenever there is a capture service.
void RecordingTab::stop()
{
    if (capture())
        capture()->stopRecording();
}

void RecordingTab::pause()
{
    if (capture() && state().kind() == Kind::recording)
        capture()->pause();
}

void RecordingTab::resume()
{
    if (capture() && state().kind() == Kind::paused)
        capture()->resume();
}

// Makes the same relaunch test as permissionButton(), so the action matches the label on the
// button.
void RecordingTab::askPermission()
{
    Permissions* p = permissions();
    if (!p)
        return;
    if (p->screenRecordingNeedsRelaunch())
        p->restart();
    else
        p->request(Permissions::Kind::screenRecording);
}

// --- Reading the inputs and the movie ------------------------------------------------------------------------------

void RecordingTab::refreshNow() { recompute(); }

// Can be called at any time and any number of times. The order matters: lines first, then rows,
// then the movie, then the seek, and changed() last, so that listeners find everything in place.
void RecordingTab::recompute()
{
    // Signals can still arrive after release(); going on would load the movie again.
    if (m_released)
        return;
    Meeting* m = meeting();
    std::vector<TranscriptLine> lines;
    if (m_page && m) {
        // isThisRecording() is true only with a capture service, so capture() needs no null check
        // here.
        if (isThisRecording())
            lines = capture()->liveTranscript();
        else if (SpeakerNaming* naming = speakers())
            lines = naming->transcript(*m);
    }
    // A stored transcript comes with new ids at each read. When the content is equal the old lines
    // stay, which keeps the row ids steady and leaves the player alone.
    if (!sameLines(lines, m_lines)) {
        const bool countChanged = lines.size() != m_lines.size();
        m_lines = std::move(lines);
        if (m_playback && (countChanged || true))
            m_playback->setLines(m_lines);
    }
    // Runs even when the lines are unchanged, because names, voices and the live flag feed into
    // the rows as well.
    rebuildRows();

    // The movie: loaded when it shows, again whenever the video's name changes; stopped when it goes.
    const std::optional<QString> video = showsPlayer() ? m->videoFilename() : std::nullopt;
    // The second test tries again when an earlier load gave no player. When the video goes away,
    // the empty name differs from the loaded one, and load() then only drops the player.
    if (video != m_loadedVideo || (video && !m_playback))
        load();
    if (m_playback)
        m_playback->setThemName(themName());
    // load() has already tried this for a new player; this call serves a seek that was requested
    // while the player was already there.
    takePendingSeek();
    emit changed();
}

// Gives the first name that stands for "Them", only when there is exactly one other participant.
// Leading spaces are skipped, so " Ana Ruiz" gives "Ana".
std::optional<QString> RecordingTab::themName() const
{
    Meeting* m = meeting();
    if (!m)
        return std::nullopt;
    const std::vector<Person*> others = MeetingPeople::others(*m, m_page->workspace().account());
    if (others.size() != 1)
        return std::nullopt;
    const QString first = others.front()->displayName().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return first.isEmpty() ? std::nullopt : std::optional(first);
}

// The order of this list matters: candidateNames() shows it, and nameRowVoice() takes an index
// into it, so both have to go through this method.
std::vector<Person*> RecordingTab::voiceCandidates() const
{
    const SpeakerNaming* naming = speakers();
    return naming && meeting() ? naming->voiceCandidates(*meeting()) : std::vector<Person*>{};
}

// No value is given during this meeting's own take, so voice naming and the waiting voices stay
// away until it ends.
std::optional<std::vector<SpeakerNames::Voice>> RecordingTab::voices() const
{
    return speakers() && meeting() && !isThisRecording() ? SpeakerNaming::voices(*meeting()) : std::nullopt;
}

// Drops the old player before anything else, so two movies never play side by side. The name is
// remembered before the player is made, and recompute() compares later names with it.
void RecordingTab::load()
{
    dropPlayback();
    Meeting* m = meeting();
    MeetingStore* store = m_page ? m_page->workspace().inputs().store : nullptr;
    m_loadedVideo = showsPlayer() ? m->videoFilename() : std::nullopt;
    if (!m_loadedVideo || !store)
        return;
    // Only a bare file name inside the library's media folder is ever opened (showsPlayer checks the name).
    const QString path = store->mediaDirectory() + QLatin1Char('/') + *m_loadedVideo;
    const auto& makePlayback = m_page->workspace().inputs().recording.makePlayback;
    m_playback = makePlayback ? makePlayback(path, this) : PlaybackModel::load(path, this);
    if (!m_playback)
        return;
    // The name and the lines are set before the signal is connected, so signals sent while they
    // are set do not reach playbackLineChanged().
    m_playback->setThemName(themName());
    m_playback->setLines(m_lines);
    connect(m_playback, &PlaybackModel::activeLineChanged, this, &RecordingTab::playbackLineChanged);
    emit playbackChanged();
    takePendingSeek();
}

// The member is cleared before stop(), so code called back while stopping finds no player.
// deleteLater() keeps the object alive until control returns to the event loop, which matters if
// the player's own signal led here.
void RecordingTab::dropPlayback()
{
    if (!m_playback)
        return;
    PlaybackModel* old = m_playback;
    m_playback = nullptr;
    old->stop();
    old->deleteLater();
    m_rows->setCurrent(-1);
    emit currentRowChanged();
    emit playbackChanged();
}

// The request stays with the navigation until there is a player to carry it out. It is cleared
// before seeking, so it runs once even if the seek leads back here.
void RecordingTab::takePendingSeek()
{
    Navigation* n = navigation();
    if (!n || !m_playback)
        return;
    const std::optional<double> seconds = n->pendingSeek();
    if (!seconds)
        return;
    n->clearPendingSeek();
    m_playback->seek(*seconds, true);
}

// Final: m_released is not reset, and it keeps recompute(), setWindow() and handleKey() from
// starting anything again. A second call, such as the one from the destructor, does nothing.
void RecordingTab::release()
{
    if (m_released)
        return;
    m_released = true;
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    dropPlayback();
}

// --- The transcript list ---------------------------------------------------------------------------------------

QString RecordingTab::rowName(const TranscriptLine& line, bool wideLabels, const std::optional<QString>& them)
{
    // Once some line has a name of its own, an unnamed line of the other side reads "Speaker"
    // instead of the single participant's name, because it may belong to someone else.
    if (wideLabels && line.speaker == TranscriptLine::Speaker::them && !line.who)
        return QStringLiteral("Speaker");
    if (line.who)
        return *line.who;
    return TranscriptLine::label(line.speaker, them);
}

// Maps a voice to one of six hues, 0 to 5, so voices six apart share one: 8 gives 2. The absolute
// value keeps a negative id in range, as -7 gives 1. No voice gives 0, the same as voice 0.
int RecordingTab::hue(std::optional<int64_t> voice)
{
    if (!voice)
        return 0;
    return int(std::llabs(*voice) % 6);
}

// Works in two passes, since whether any line is named has to be known before the first row gets
// its label and tone.
void RecordingTab::rebuildRows()
{
    const bool live = isThisRecording();
    const std::optional<QString> them = themName();
    bool wide = false;
    std::map<QString, int> nameOrder;
    for (const TranscriptLine& line : m_lines) {
        if (line.who)
            wide = true;
        // Named lines without a voice id get a number by first appearance, so one name keeps one
        // hue: Ana, Bob, Ana gives 0, 1, 0.
        if (line.speaker == TranscriptLine::Speaker::them && !line.voice && line.who && !nameOrder.count(*line.who))
            nameOrder.emplace(*line.who, int(nameOrder.size()));
    }
    std::vector<int> stored;
    if (const auto vs = voices())
        for (const SpeakerNames::Voice& v : *vs)
            stored.push_back(v.id);

    std::vector<TranscriptRows::Row> rows;
    rows.reserve(m_lines.size());
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TranscriptLine& line = m_lines[i];
        const std::optional<QString> shown = TranscriptLine::displayText(line.text);
        if (!shown)
            continue;
        // The search looks at the displayed text only, so typing a speaker's name does not find
        // that speaker's lines.
        if (!m_query.isEmpty() && !shown->contains(m_query, Qt::CaseInsensitive))
            continue;
        TranscriptRows::Row row;
        // Keeps the index into m_lines, not the row number; the two differ as soon as a line is
        // skipped. lineOf() and playbackLineChanged() depend on it.
        row.line = int(i);
        row.id = line.id.toString(QUuid::WithoutBraces);
        row.clock = line.clock();
        row.name = rowName(line, wide, them);
        const bool mine = line.speaker == TranscriptLine::Speaker::me || line.who == QStringLiteral("You");
        if (mine)
            row.nameTone = QStringLiteral("me");
        else if (!line.who && wide)
            row.nameTone = QStringLiteral("muted");
        else
            row.nameTone = QStringLiteral("hue");
        // The voice id goes first and the order of names is only a substitute, so a voice has the
        // same hue here and in waitingVoices().
        std::optional<int64_t> voiceHue = line.voice;
        if (!voiceHue && line.who)
            if (auto it = nameOrder.find(*line.who); it != nameOrder.end())
                voiceHue = it->second;
        row.hue = hue(voiceHue);
        row.text = TranscriptLine::rowText(*shown);
        row.isFinal = line.isFinal;
        // A line can be renamed only when it is final, belongs to the other side and is not part
        // of a running take.
        row.renamable = !live && line.speaker == TranscriptLine::Speaker::them && line.isFinal;
        // A line may carry a voice id that the meeting does not list among its voices; such a line
        // does not offer voice naming.
        row.hasVoice = !live && line.voice && std::find(stored.begin(), stored.end(), int(*line.voice)) != stored.end();
        row.start = line.start;
        rows.push_back(std::move(row));
    }
    m_rows->setRows(std::move(rows));
    // The player's line may now sit in another row, or in none, so the highlight is worked out
    // again.
    playbackLineChanged();
}

void RecordingTab::playbackLineChanged()
{
    int row = -1;
    if (m_playback) {
        const int line = m_playback->activeLineIndex();
        if (line >= 0 && line < int(m_lines.size()))
            for (size_t r = 0; r < m_rows->rows().size(); ++r)
                if (m_rows->rows()[r].line == line) {
                    row = int(r);
                    break;
                }
    }
    // Rebuilding the rows also ends up here, so without this test every rebuild would emit
    // follow() and scroll the list again.
    if (row == m_rows->current())
        return;
    m_rows->setCurrent(row);
    emit currentRowChanged();
    if (row >= 0)
        emit follow(row);
}

// Filters the lines already held and does not read the transcript again, so typing in the search
// field stays cheap.
void RecordingTab::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuildRows();
    emit queryChanged();
    emit changed();
}

QString RecordingTab::noMatchLine() const
{
    return QStringLiteral("Nothing matches “") + m_query + QStringLiteral("”");
}

// The widest column goes with the same condition that makes rebuildRows() use wide labels: at
// least one line with its own name.
int RecordingTab::labelWidth() const
{
    for (const TranscriptLine& line : m_lines)
        if (line.who)
            return 72;
    return themName() ? 56 : 34;
}

QString RecordingTab::dragName() const
{
    Meeting* m = meeting();
    return m && !m->title().isEmpty() ? m->title() + QStringLiteral(" — Transcript") : QStringLiteral("Transcript");
}

// Returns null for a row outside the list. The pointer leads into m_lines and is valid only until
// recompute() replaces them, so copy the line before calling anything that may change the
// transcript.
const TranscriptLine* RecordingTab::lineOf(int row) const
{
    if (row < 0 || row >= int(m_rows->rows().size()))
        return nullptr;
    const int line = m_rows->rows()[size_t(row)].line;
    return line >= 0 && line < int(m_lines.size()) ? &m_lines[size_t(line)] : nullptr;
}

void RecordingTab::userScrolled() { m_userScrolledAt = QDateTime::currentDateTimeUtc(); }

// The list follows the movie only while the player is off screen and the pointer is outside. A
// scroll holds it back until more than 5000 ms have passed; without any scroll the time is invalid
// and does not hold it back.
bool RecordingTab::followsNow(bool pointerInside) const
{
    if (!m_playback || pointerInside || m_playback->playerOnScreen())
        return false;
    return !m_userScrolledAt.isValid() || m_userScrolledAt.msecsTo(QDateTime::currentDateTimeUtc()) > 5000;
}

// Counts as a scroll, so the list does not move away under the user for the next five seconds.
void RecordingTab::seekRow(int row)
{
    userScrolled();
    if (const TranscriptLine* line = lineOf(row); line && m_playback)
        m_playback->seek(line->start, true);
}

// Copies the whole transcript even while a search is active, since it works on m_lines and not on
// the rows.
void RecordingTab::copyTranscript()
{
    Clipboard* clipboard = m_page ? m_page->workspace().inputs().clipboard : nullptr;
    if (clipboard && CopyAndDrag::copyTranscript(CopyAndDrag::lines(m_lines), themName(), *clipboard))
        m_page->workspace().setStatus(QStringLiteral("Transcript copied"), Workspace::StatusKind::ok);
}

void RecordingTab::copyLine(int row)
{
    Clipboard* clipboard = m_page ? m_page->workspace().inputs().clipboard : nullptr;
    const TranscriptLine* line = lineOf(row);
    if (!clipboard || !line)
        return;
    const std::optional<QString> text = CopyAndDrag::text(CopyAndDrag::lines({*line}).front(), themName());
    if (!text)
        return;
    clipboard->setText(*text);
    m_page->workspace().setStatus(QStringLiteral("Line copied"), Workspace::StatusKind::ok);
}

// Exports the whole transcript regardless of the search. An empty URL means there is no page or no
// file came back.
QUrl RecordingTab::transcriptFile()
{
    if (!m_page)
        return {};
    const std::optional<QString> path =
        CopyAndDrag::textFile(CopyAndDrag::text(CopyAndDrag::lines(m_lines), themName()), dragName());
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

// --- Naming speakers -------------------------------------------------------------------------------------------

bool RecordingTab::isPlaceholderName(const QString& name)
{
    // The space in the last test matters: "Speaker 2" is a placeholder, while a real name such as
    // "Speakerman" is not.
    return name == QLatin1String("Them") || name == QLatin1String("You") || name == QLatin1String("Speaker") ||
           name.startsWith(QLatin1String("Speaker "));
}

// Returns the index of the first match, ignoring letter case and surrounding blanks in the typed
// name, or -1 when there is none.
int RecordingTab::candidateNamed(const QStringList& names, const QString& typed)
{
    const QString name = typed.trimmed();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A placeholder such as "Speaker 2" is not offered as the name to edit, so the field starts empty.
// onlyThisLine is true for a row labelled "Speaker" that has no name of its own.
QVariantMap RecordingTab::renameForm(int row) const
{
    if (row < 0 || row >= int(m_rows->rows().size()))
        return {};
    const TranscriptRows::Row& r = m_rows->rows()[size_t(row)];
    const TranscriptLine* line = lineOf(row);
    const bool onlyThisLine = r.name == QLatin1String("Speaker") && line && !line->who;
    return {{QStringLiteral("current"), r.name},
            {QStringLiteral("onlyThisLine"), onlyThisLine},
            {QStringLiteral("name"), isPlaceholderName(r.name) ? QString() : r.name}};
}

bool RecordingTab::rename(int row, const QString& name, bool allLines)
{
    SpeakerNaming* naming = speakers();
    const TranscriptLine* line = lineOf(row);
    if (!naming || !line || !meeting() || name.trimmed().isEmpty())
        return false;
    // lineOf() points into m_lines, and saving a name may lead to recompute(), which replaces
    // them; the copy stays valid throughout.
    const TranscriptLine copy = *line;
    if (naming->renameSpeaker(*meeting(), copy, name, allLines))
        return true;
    if (m_page)
        m_page->workspace().setStatus(QStringLiteral("Couldn't save the name — the transcript keeps its old names."),
                                      Workspace::StatusKind::error);
    return false;
}

QStringList RecordingTab::candidateNames() const
{
    QStringList names;
    for (Person* p : voiceCandidates())
        names << p->displayName();
    return names;
}

bool RecordingTab::nameVoice(int voice, const QString& typed)
{
    SpeakerNaming* naming = speakers();
    const QString name = typed.trimmed();
    if (!naming || !meeting() || name.isEmpty())
        return false;
    // A typed name that equals a candidate's, in any letter case, links the voice to that person
    // instead of storing plain text.
    for (Person* p : voiceCandidates())
        if (p->displayName().compare(name, Qt::CaseInsensitive) == 0) {
            naming->nameVoice(*meeting(), voice, p);
            return true;
        }
    // Any other name becomes the voice's heard name, through the voice's first line or, for a voice that said
    // nothing, a line that only carries the voice (the rename of every line names the stored voice).
    TranscriptLine carrier;
    carrier.speaker = TranscriptLine::Speaker::them;
    carrier.voice = voice;
    for (const TranscriptLine& line : m_lines)
        if (line.voice == voice) {
            carrier = line;
            break;
        }
    if (naming->renameSpeaker(*meeting(), carrier, name, true))
        return true;
    if (m_page)
        m_page->workspace().setStatus(QStringLiteral("Couldn't save the name — the transcript keeps its old names."),
                                      Workspace::StatusKind::error);
    return true;
}

// A candidate index outside the list, such as -1, is passed on as a null person rather than
// rejected. A row without a voice id is ignored.
void RecordingTab::nameRowVoice(int row, int candidate)
{
    SpeakerNaming* naming = speakers();
    const TranscriptLine* line = lineOf(row);
    if (!naming || !line || !line->voice || !meeting())
        return;
    const std::vector<Person*> people = voiceCandidates();
    Person* person = candidate >= 0 && candidate < int(people.size()) ? people[size_t(candidate)] : nullptr;
    naming->nameVoice(*meeting(), int(*line->voice), person);
}

QVariantList RecordingTab::waitingVoices() const
{
    QVariantList out;
    const auto vs = voices();
    // With a single voice there is nobody to tell apart, so no question is asked.
    if (!vs || vs->size() < 2)
        return out;
    for (const SpeakerNames::Voice& v : *vs) {
        // A voice linked to an address or given a heard name already has its answer.
        if (v.email || v.heardName)
            continue;
        // Counts over all lines, not the filtered rows, so a search does not change the number.
        // One line gives "said 1 line", and 0 or 3 take the plural.
        int count = 0;
        for (const TranscriptLine& line : m_lines)
            if (line.voice == v.id)
                ++count;
        const QString tail = count == 1 ? QStringLiteral(" said 1 line. Who is it?")
                                        : QStringLiteral(" said %1 lines. Who is it?").arg(count);
        out.append(QVariantMap{{QStringLiteral("id"), v.id},
                               {QStringLiteral("number"), v.number},
                               {QStringLiteral("head"), QStringLiteral("Speaker %1").arg(v.number)},
                               {QStringLiteral("tail"), tail},
                               {QStringLiteral("hue"), hue(v.id)}});
    }
    return out;
}

bool RecordingTab::showsFindSpeakers() const
{
    const SpeakerNaming* naming = speakers();
    if (!naming || !meeting() || isThisRecording() || !naming->mightHaveSeveralSpeakers(*meeting()))
        return false;
    // A search for speakers that is already running keeps the control visible even if the models
    // are not ready at that moment.
    return findingSpeakers() || naming->modelsReady();
}

bool RecordingTab::findingSpeakers() const
{
    const SpeakerNaming* naming = speakers();
    return naming && meeting() && naming->isFinding(meeting()->key());
}

// Does nothing while a search for this meeting is running, so a second click does not start
// another one.
void RecordingTab::findSpeakers()
{
    if (SpeakerNaming* naming = speakers(); naming && meeting() && !findingSpeakers())
        naming->startFinding(meeting()->key());
}

// --- The language and redo menu -------------------------------------------------------------------------------

QString RecordingTab::minutesFor(double seconds)
{
    // Counts one minute for every started 400 seconds of recording: 3600 gives 9 minutes, 801
    // gives 3, and up to 400 reads "a minute". Zero, negative and non-finite lengths also read "a
    // minute".
    const double n = std::isfinite(seconds) && seconds > 0 ? std::ceil(seconds / 400.0) : 0;
    return n < 2 ? QStringLiteral("a minute") : QStringLiteral("%1 minutes").arg(qint64(n));
}

namespace {
std::optional<std::pair<QString, double>> redoOf(const CaptureServicing* capture, Meeting* m)
{
    if (!capture || !m)
        return std::nullopt;
    // The map is held in a local copy so that the iterator stays valid; the language and progress
    // are copied out before it goes.
    const auto all = capture->redoingTranscripts();
    const auto it = all.find(m->key());
    if (it == all.end())
        return std::nullopt;
    return std::pair(it->second.language, it->second.done);
}
} // namespace

// The order decides: a running redo replaces the menu, the menu needs a video, and without one
// only the language's name is left to show.
QString RecordingTab::languageMode() const
{
    Meeting* m = meeting();
    if (!m || isThisRecording())
        return {};
    if (redoOf(capture(), m))
        return QStringLiteral("progress");
    if (m->videoFilename())
        return QStringLiteral("menu");
    if (m->transcriptLanguage())
        return QStringLiteral("label");
    return {};
}

QString RecordingTab::languageLabel() const
{
    Meeting* m = meeting();
    return m && m->transcriptLanguage() ? TranscriptLanguage::name(*m->transcriptLanguage()) : QStringLiteral("Language");
}

QString RecordingTab::redoLine() const
{
    const auto redo = redoOf(capture(), meeting());
    if (!redo)
        return {};
    return QStringLiteral("Redoing in ") + TranscriptLanguage::name(redo->first) + QStringLiteral(" · ") +
           percent(redo->second);
}

// The same fraction as in redoLine(), but not truncated to whole percent; no redo and a non-finite
// value both give 0.
double RecordingTab::redoDone() const
{
    const auto redo = redoOf(capture(), meeting());
    return redo && std::isfinite(redo->second) ? std::clamp(redo->second, 0.0, 1.0) : 0.0;
}

QString RecordingTab::redoBlocker() const
{
    const std::optional<QString> why = capture() && meeting() ? capture()->redoTranscriptBlocker(meeting()) : std::nullopt;
    return why.value_or(QString());
}

// Offered only when something blocks the redo and the Whisper model is not ready. A missing model
// setup counts as not ready.
bool RecordingTab::offersWhisper() const
{
    const ModelSetup* setup = m_page ? m_page->workspace().modelSetup() : nullptr;
    return !redoBlocker().isEmpty() && !(setup && setup->isReady(OnDeviceModel::whisper));
}

namespace {
// The transcript's current language is disabled, as a redo in it would be no change of language.
// When no language is stored, nothing is disabled.
QVariantMap choice(const QString& code, const QString& name, Meeting* m)
{
    return {{QStringLiteral("code"), code},
            {QStringLiteral("name"), name},
            {QStringLiteral("disabled"), m && m->transcriptLanguage() == code}};
}
} // namespace

QVariantList RecordingTab::pinnedLanguages() const
{
    QVariantList out;
    for (const QString& code : {QStringLiteral("en"), QStringLiteral("hi")})
        out.append(choice(code, TranscriptLanguage::name(code), meeting()));
    return out;
}

QVariantList RecordingTab::otherLanguages() const
{
    QVariantList out;
    for (const TranscriptLanguage::Language& l : TranscriptLanguage::others())
        out.append(choice(l.code, l.name, meeting()));
    return out;
}

QString RecordingTab::redoTitle(const QString& code) const
{
    return QStringLiteral("Redo the transcript in ") + TranscriptLanguage::name(code) + QLatin1Char('?');
}

QString RecordingTab::redoAction(const QString& code) const
{
    return QStringLiteral("Redo in ") + TranscriptLanguage::name(code);
}

// Without a meeting the length is 0, which reads as "About a minute".
QString RecordingTab::redoMessage() const
{
    const double seconds = meeting() ? meeting()->durationSeconds() : 0;
    return QStringLiteral("Mivo listens to the recording again, on this computer, and writes a new transcript and "
                          "summary. About ") +
           minutesFor(seconds) + QStringLiteral(". The current transcript goes to the Bin.");
}

void RecordingTab::redo(const QString& code)
{
    if (capture() && meeting())
        capture()->redoTranscript(meeting(), code);
}

void RecordingTab::stopRedo()
{
    if (capture() && meeting())
        capture()->stopTranscriptRedo(meeting());
}

void RecordingTab::requestWhisper()
{
    if (!m_page || !m_page->workspace().inputs().summaries)
        return;
    qCInfo(lcModels).noquote() << QStringLiteral("whisper requested");
    if (ModelSetup* setup = m_page->workspace().modelSetup()) {
        // setRequestedModels() takes the whole set, so the models already requested are read first
        // and kept; passing Whisper alone would drop them.
        std::set<OnDeviceModel> wanted = setup->requestedModels();
        wanted.insert(OnDeviceModel::whisper);
        setup->setRequestedModels(wanted);
        setup->continueModelSetup();
    }
}

// --- Keys ----------------------------------------------------------------------------------------------------------

bool RecordingTab::takesKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Only space and the two arrows are taken, and only without modifiers, so combinations such as
    // Ctrl+Left stay with the rest of the window.
    if (key != Qt::Key_Space && key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    // Keypad and group-switch flags do not count.
    return !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Returns true only when the player acted on the key, and eventFilter() then swallows the press.
// Without a player, or with the search sheet open, the key goes on its usual way.
bool RecordingTab::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!takesKey(key, modifiers) || !m_playback || m_released)
        return false;
    if (navigation() && navigation()->searchOpen())
        return false;
    if (key == Qt::Key_Space)
        m_playback->togglePlay();
    else
        m_playback->skip(key == Qt::Key_Left ? -10 : 10);
    return true;
}

bool RecordingTab::typingIn(const QObject* focus)
{
    if (!focus)
        return false;
    // Walks up the class chain because QML controls have generated or derived class names; a
    // TextField is found through its QQuickTextInput base. A read-only field does not count as
    // typing, so the player keys work while it has focus.
    const QMetaObject* meta = focus->metaObject();
    for (; meta; meta = meta->superClass()) {
        const char* name = meta->className();
        if (qstrcmp(name, "QQuickTextInput") == 0 || qstrcmp(name, "QQuickTextEdit") == 0)
            return !focus->property("readOnly").toBool();
    }
    return false;
}

bool RecordingTab::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the application, the filter sees a press for every object it is delivered to.
    // Acting only on the delivery to this window makes one press count once.
    if (event->type() != QEvent::KeyPress || watched != m_window || !m_window)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!takesKey(key->key(), key->modifiers()) || QGuiApplication::applicationState() != Qt::ApplicationActive ||
        !m_window->isActive() || typingIn(QGuiApplication::focusObject()))
        return false;
    // True stops the press before it reaches the focused item, so space does not also click a
    // focused button.
    return handleKey(key->key(), key->modifiers());
}
