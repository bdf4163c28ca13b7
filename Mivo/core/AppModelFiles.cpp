// The application model: a meeting's files and their removals with undo, the viewer, screenshots and the
// Recordings page, each made here with the services it works through, and what their signals ask of the island.
#include "core/AppModel.h"

#include "files/Screenshots.h"
#include "platform/FileChooser.h"
#include "platform/FileManager.h"
#include "services/DesktopLinks.h"

#include <QPointer>

// The order of construction matters, since each input struct takes the pointers as they stand at
// that moment: the links come before the viewer and the files, the viewer before the files, and
// the files before the Recordings page. The island, recordings list, status line and navigation
// must already exist.
void AppModel::makeFiles()
{
    QPointer<AppModel> self(this);
    MeetingStore* library = store().meetingStore();
    m_recordings->setSources(&store(), m_statusLine);
    // Static, so both outlive any one model and the plain pointers handed on below stay valid.
    static DesktopFileManager fileManager;
    static PortalFileChooser chooser;
    m_links = std::make_unique<DesktopLinks>(calendar(), googleAccount(), m_statusLine);
    // The island is held weakly here, so the lookup answers null once it is gone.
    const ShownMeetings shown{m_navigation, [island = QPointer<IslandState>(m_island)] { return island ? island->meeting() : nullptr; }};
    // Movies play in the viewer (not in the developer models' still pictures).
    m_viewer = new ViewerState({.store = library, .windows = &windows(), .links = m_links.get(), .shown = shown,
                                .makePlayer = m_options.previewMode ? nullptr : &ViewerState::startedPlayer,
                                .checkFiles = m_options.previewMode},
                               this);
    m_files = new MeetingFiles({.store = library, .settings = m_appSettings, .status = m_statusLine, .recordings = m_recordings,
                                .capture = &capture(), .summaries = &summaries(), .viewer = m_viewer, .fileManager = &fileManager,
                                .links = m_links.get(), .clipboard = m_options.clipboard,
                                .chooser = m_options.previewMode ? nullptr : &chooser, .shown = shown},
                               this);
    // Keys are compared, not pointers, so another object for the same meeting still matches; an
    // island showing a different meeting is left armed.
    connect(m_files, &MeetingFiles::forgetWanted, m_island, [this](Meeting* meeting) {
        if (m_island->meeting() && m_island->meeting()->key() == meeting->key())
            m_island->disarm(QStringLiteral("meeting deleted"));
    });
    m_recordingsPage = new RecordingsPage({.list = m_recordings, .store = library, .capture = &capture(), .summaries = &summaries(),
                                           .settings = m_appSettings, .edits = m_files, .navigation = m_navigation},
                                          this);

    m_screenshots = std::make_unique<Screenshots>(Screenshots::Inputs{
        .store = library, .recordings = m_recordings, .grab = [self](std::function<void(const QImage&)> done) {
            // Without the model the callback still gets a null image, so whoever waits for the
            // grab is answered.
            if (!self)
                return done({});
            // The notch's screen frame is read at each shot, so it follows the island if that has
            // moved.
            self->windows().takeScreenshot(self->m_island->notch().screenFrame, std::move(done), self->capture().takePicture());
        }});
    connect(m_screenshots.get(), &Screenshots::saved, m_island, [this](const QString& text, const QUrl& file) {
        // With an empty file the notice still offers Open, but pressing it does nothing.
        const auto open = [links = m_links.get(), file] { if (!file.isEmpty()) links->openExternally(file); };
        m_island->showNotice(QStringLiteral("camera.viewfinder"), text, IslandState::tint("green"),
                             IslandNotice::Action{QStringLiteral("Open"), open}, 4.0, file);
    });
    // The media service keeps this callback, so it checks the model on each call and answers with
    // a failure text if it is gone.
    media().setCapture([self](Meeting* meeting, std::function<void(const QString&)> done) {
        if (!self)
            return done(QStringLiteral("Could not save the screenshot."));
        self->m_screenshots->capture(meeting, std::move(done));
    });
}
