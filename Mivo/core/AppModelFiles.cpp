// The application model: a meeting's files and their removals with undo, the viewer, screenshots and the
// Recordings page, each made here with the services it works through and the few callbacks from above.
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

// The viewer's window through the model's window coordinator; call links through the calendar model for the
// signed-in account, files with their default application.
class ModelViewerDesktop final : public QObject, public ViewerState::Desktop {
public:
    explicit ModelViewerDesktop(AppModel* model) : QObject(model), m_model(model) {}
    void showWindow(ViewerState& viewer) override
    {
        if (m_model)
            m_model->windows().showViewer(viewer);
    }
    void hideWindow() override
    {
        if (m_model)
            m_model->windows().hideViewer();
    }
    [[nodiscard]] bool windowFullScreen() const override { return m_model && m_model->windows().viewerFullScreen(); }
    void setWindowFullScreen(bool on) override
    {
        if (m_model)
            m_model->windows().setViewerFullScreen(on);
    }
    void openJoinLink(const QUrl& link) override
    {
        if (!m_model)
            return;
        const std::optional<GoogleAccount> signedIn = m_model->googleAccount().account();
        if (CalendarModel* c = m_model->calendar().calendarModel())
            c->open(link.toString(QUrl::FullyEncoded), signedIn ? std::optional(signedIn->email) : std::nullopt, std::nullopt);
        else
            QDesktopServices::openUrl(link);
    }
    bool openExternally(const QUrl& address) override { return QDesktopServices::openUrl(address); }

private:
    QPointer<AppModel> m_model;
};

} // namespace

void AppModel::makeFiles()
{
    QPointer<AppModel> self(this);
    MeetingStore* library = store().meetingStore();
    m_recordings->setSources(&store(), m_statusLine);

    ViewerState::Inputs viewer;
    viewer.store = library;
    viewer.desktop = new ModelViewerDesktop(this);
    viewer.presentingMeeting = [self]() -> Meeting* {
        if (!self)
            return nullptr;
        return self->m_island->meeting() ? self->m_island->meeting() : self->navigation().currentMeeting();
    };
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
    in.settings = m_appSettings;
    in.status = m_statusLine;
    in.recordings = m_recordings;
    in.capture = &capture();
    in.summaries = &summaries();
    in.viewer = m_viewer;
    in.fileManager = &fileManager();
    in.forget = [self](Meeting* meeting) {
        if (!self || !meeting)
            return;
        const QString key = meeting->key();
        if (self->navigation().currentMeeting() && self->navigation().currentMeeting()->key() == key)
            self->navigation().setCurrentMeeting(nullptr);
        if (const Meeting* saved = self->capture().session().justSaved(); saved && saved->key() == key)
            self->capture().session().setJustSaved(nullptr);
        if (self->m_island->meeting() && self->m_island->meeting()->key() == key)
            self->m_island->disarm(QStringLiteral("meeting deleted"));
        self->navigation().forgetLastMeeting(key);
    };
    in.keepReason = [self](const Meeting* meeting) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        if (self->capture().isRecordingNow(const_cast<Meeting*>(meeting)))
            return QStringLiteral("it is being recorded");
        const QString key = meeting->key();
        if ((self->navigation().currentMeeting() && self->navigation().currentMeeting()->key() == key) ||
            (self->m_island->meeting() && self->m_island->meeting()->key() == key))
            return QStringLiteral("it was opened again");
        return std::nullopt;
    };
    in.rebuildBrief = [self] {
        if (self && self->m_workspace)
            self->m_workspace->rebuildIslandBrief();
    };
    in.openExternally = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
    in.copyImage = [self](const Resource* r) {
        if (self)
            self->copyImage(r);
    };
    m_files = new MeetingFiles(std::move(in), this);

    RecordingsPage::Inputs page;
    page.list = m_recordings;
    page.store = library;
    page.capture = &capture();
    page.summaries = &summaries();
    page.settings = m_appSettings;
    page.edits = m_files;
    page.navigation = m_navigation;
    m_recordingsPage = new RecordingsPage(std::move(page), this);

    m_screenshots = std::make_unique<Screenshots>(Screenshots::Inputs{
        .store = library,
        .recordings = m_recordings,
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
    });
    media().setCapture([self](Meeting* meeting, std::function<void(const QString&)> done) {
        if (!self)
            return done(QStringLiteral("Could not save the screenshot."));
        self->m_screenshots->capture(meeting, std::move(done));
    });
}
