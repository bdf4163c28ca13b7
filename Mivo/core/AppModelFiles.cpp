// The application model: a meeting's files and their removals with undo, the viewer, screenshots and the
// Recordings page, each made here with the narrow inputs it reads the application through.
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "calendarmodel/CalendarModel.h"
#include "services/SummaryQueue.h"
#include "files/Screenshots.h"
#include "recordings/PlaybackModel.h"
#include "library/MeetingStore.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"

#include <QDesktopServices>
#include <QPointer>

namespace {

FileManager& fileManager()
{
    static DesktopFileManager files;
    return files;
}

} // namespace

void AppModel::makeFiles()
{
    QPointer<AppModel> self(this);
    MeetingStore* library = store().meetingStore();

    ViewerState::Inputs viewer;
    viewer.fileURL = [library](const Resource* r) { return library ? library->fileURL(r) : std::nullopt; };
    viewer.showWindow = [self] {
        if (self)
            self->windows().showViewer(*self->m_viewer);
    };
    viewer.hideWindow = [self] {
        if (self)
            self->windows().hideViewer();
    };
    viewer.windowFullScreen = [self] { return self && self->windows().viewerFullScreen(); };
    viewer.setWindowFullScreen = [self](bool on) {
        if (self)
            self->windows().setViewerFullScreen(on);
    };
    viewer.presentingMeeting = [self]() -> Meeting* {
        if (!self)
            return nullptr;
        return self->m_island->meeting() ? self->m_island->meeting() : self->currentMeeting();
    };
    viewer.openJoinLink = [self](const QUrl& link) {
        if (!self)
            return;
        const std::optional<GoogleAccount> signedIn = self->account();
        if (CalendarModel* c = self->calendar().calendarModel())
            c->open(link.toString(QUrl::FullyEncoded), signedIn ? std::optional(signedIn->email) : std::nullopt, std::nullopt);
        else
            QDesktopServices::openUrl(link);
    };
    viewer.openExternally = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
    // Movies play in the viewer (not in the developer models' still pictures).
    if (!m_options.previewMode)
        viewer.makePlayer = [](const QString& path, QObject* parent) {
            PlaybackModel* playback = PlaybackModel::load(path, parent);
            playback->togglePlay();
            return playback;
        };
    viewer.checkFiles = m_options.previewMode;
    m_viewer = new ViewerState(std::move(viewer), this);

    MeetingFiles::Inputs in;
    in.store = library;
    in.pins = [self] { return self ? self->settings().pinnedResources : std::vector<PinnedResource>(); };
    in.setPins = [self](const std::vector<PinnedResource>& pins) {
        if (!self)
            return;
        Settings changed = self->settings();
        changed.pinnedResources = pins;
        self->setSettings(changed);
    };
    in.status = [self](const QString& text, bool error) {
        if (self)
            self->setStatus(error ? StatusMessage::error(text) : StatusMessage::ok(text));
    };
    in.offerUndo = [self](const QString& text, std::function<void()> commit, std::function<void()> undo) {
        if (self)
            self->offerUndo(text, std::move(commit), std::move(undo));
    };
    in.hiddenKeys = [self] { return self ? self->hiddenMeetingKeys() : QSet<QString>(); };
    in.setHiddenKeys = [self](const QSet<QString>& keys) {
        if (self)
            self->setHiddenMeetingKeys(keys);
    };
    in.reloadRecordings = [self] {
        if (self)
            self->reloadRecordings();
    };
    in.isRecordingNow = [self](const Meeting* m) { return self && self->capture().isRecordingNow(const_cast<Meeting*>(m)); };
    in.busyCaptureKey = [self]() -> std::optional<QString> {
        if (!self || !self->capture().state().isBusy())
            return std::nullopt;
        const Meeting* recording = self->capture().session().recordingMeeting();
        return recording ? std::optional(recording->key()) : std::nullopt;
    };
    in.forget = [self](Meeting* meeting) {
        if (!self || !meeting)
            return;
        const QString key = meeting->key();
        if (self->currentMeeting() && self->currentMeeting()->key() == key)
            self->setCurrentMeeting(nullptr);
        if (const Meeting* saved = self->capture().session().justSaved(); saved && saved->key() == key)
            self->capture().session().setJustSaved(nullptr);
        if (self->m_island->meeting() && self->m_island->meeting()->key() == key)
            self->m_island->disarm(QStringLiteral("meeting deleted"));
        if (self->defaults().value(QStringLiteral("workspace.last")).toString() == key)
            self->defaults().remove(QStringLiteral("workspace.last"));
    };
    in.keepReason = [self](const Meeting* meeting) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        if (self->capture().isRecordingNow(const_cast<Meeting*>(meeting)))
            return QStringLiteral("it is being recorded");
        const QString key = meeting->key();
        if ((self->currentMeeting() && self->currentMeeting()->key() == key) ||
            (self->m_island->meeting() && self->m_island->meeting()->key() == key))
            return QStringLiteral("it was opened again");
        return std::nullopt;
    };
    in.rebuildBrief = [self] {
        if (self && self->m_workspace)
            self->m_workspace->rebuildIslandBrief();
    };
    in.removePendingSummary = [self](const QString& key) {
        if (self)
            self->summaries().removePendingSummary(key);
    };
    in.openExternally = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
    in.viewer = m_viewer;
    in.copyImage = [self](const Resource* r) {
        if (self)
            self->copyImage(r);
    };
    in.showInFiles = [](const QString& path) { fileManager().showItem(path); };
    m_files = new MeetingFiles(std::move(in), this);

    RecordingsPage::Inputs page;
    page.list = m_recordings;
    page.isRecordingNow = [self](const Meeting* m) { return self && self->capture().isRecordingNow(const_cast<Meeting*>(m)); };
    page.summarising = [self](const QString& key) {
        return self && self->summaries().isSummarizing(key);
    };
    page.meetingBytes = [library](const Meeting* m) { return library ? library->bytes(m, false) : 0; };
    page.resourceBytes = [library](const Resource* r) { return library ? library->bytes(r) : 0; };
    page.fileURL = [library](const Resource* r) { return library ? library->fileURL(r) : std::nullopt; };
    page.recordShortcut = [self] { return self ? self->settings().recordShortcut.display() : QString(); };
    page.screenshotShortcut = [self] { return self ? self->settings().screenshotShortcut.display() : QString(); };
    page.deleteRecordings = [self](const std::vector<Meeting*>& meetings, const std::vector<Resource*>& shots, bool videosOnly) {
        if (self)
            self->m_files->deleteRecordings(meetings, shots, videosOnly);
    };
    page.deleteMeeting = [self](Meeting* m) {
        if (self)
            self->m_files->deleteMeeting(m);
    };
    page.deleteVideo = [self](Meeting* m) {
        if (self)
            self->m_files->deleteVideo(m);
    };
    page.deleteScreenshot = [self](Resource* r) {
        if (self)
            self->m_files->deleteScreenshot(r);
    };
    page.rename = [self](Meeting* m, const QString& title) {
        if (self)
            self->m_files->rename(m, title);
    };
    page.openRecording = [self](Meeting* m) {
        if (self)
            self->openWorkspace(m, WorkspaceTab::Recording);
    };
    page.openResource = [self](Resource* r) {
        if (self)
            self->openResource(r);
    };
    page.reload = [self] {
        if (self)
            self->reloadRecordings();
    };
    m_recordingsPage = new RecordingsPage(std::move(page), this);

    m_screenshots = std::make_unique<Screenshots>(Screenshots::Inputs{
        .store = library,
        .grab = [self](std::function<void(const QImage&)> done) {
            if (!self)
                return done({});
            self->windows().captureScreen(self->m_island->notch().screenFrame, std::move(done));
        },
        .saved = [self](const QString& text, Resource* resource) {
            if (!self)
                return;
            const std::optional<QUrl> file = self->store().meetingStore() ? self->store().meetingStore()->fileURL(resource) : std::nullopt;
            const QString id = resource->idText();
            self->m_island->showNotice(QStringLiteral("camera.viewfinder"), text, IslandState::tint("green"),
                                       IslandNotice::Action{QStringLiteral("Open"), [self, file] {
                                           if (self && file)
                                               QDesktopServices::openUrl(*file);
                                       }},
                                       4.0, file.value_or(QUrl()));
        },
        .reloadRecordings = [self] {
            if (self)
                self->reloadRecordings();
        },
    });
    media().setCapture([self](Meeting* meeting, std::function<void(const QString&)> done) {
        if (!self)
            return done(QStringLiteral("Could not save the screenshot."));
        self->m_screenshots->capture(meeting, std::move(done));
    });
}
