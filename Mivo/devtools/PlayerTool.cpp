/*
 * Opens the recording player on a movie file named on the command line and runs the event loop
 * until its window closes. run() wraps the file in a Meeting of its own, builds the playback model
 * and the row of actions around it, and hands both to a harness view. The engine, meeting, status
 * line and edits are locals that the player objects point to, so everything must be stopped and
 * closed before run() returns.
 */
#include "devtools/PlayerTool.h"

#include "devtools/StandardHandles.h"
#include "library/Models.h"
#include "platform/FileManager.h"
#include "recordings/PlaybackModel.h"
#include "recordings/PlayerWindow.h"
#include "recordings/RecordingActions.h"
#include "recordings/RecordingEdits.h"
#include "services/StatusLine.h"
#include "ui/ViewEngine.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace PlayerTool {

bool wanted(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--dev-player"));
}

int run(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--dev-player"));
    if (at < 0 || at + 1 >= arguments.size()) {
        StandardHandles::writeErr(QStringLiteral("usage: Mivo --dev-player <movie> [--seek seconds] [--play]\n"));
        return 2;
    }
    const QFileInfo movie(arguments.at(at + 1));
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    PlayerWindow::shared()->setEngine(&engine);

    PlaybackModel* playback = PlaybackModel::load(movie.absoluteFilePath(), &engine);
    Meeting meeting(QStringLiteral("dev-player"), QString(), movie.completeBaseName(), MeetingSource::panel);
    // The actions get the folder and the file name separately. For /a/b/call.part1.mov the media
    // directory is /a/b, the file name call.part1.mov and the title call.part1, since
    // completeBaseName drops only the last suffix.
    meeting.setVideoFilename(movie.fileName());
    DesktopFileManager files;
    RecordingActions::Inputs in;
    in.meeting = &meeting;
    in.mediaDirectory = movie.absolutePath();
    // What the actions report and the deletion are written out (not the line's timed return to "Ready");
    // nothing is deleted.
    StatusLine statusLine;
    QObject::connect(&statusLine, &StatusLine::statusPosted, [&statusLine] {
        if (statusLine.status() != StatusMessage::neutral(QStringLiteral("Ready")))
            StandardHandles::writeOut(statusLine.text() + QLatin1Char('\n'));
    });
    struct : RecordingEdits {
        void openResource(Resource*) override {}
        void rename(Meeting*, const QString&) override {}
        void deleteMeeting(Meeting*) override {}
        void deleteVideo(Meeting*) override { StandardHandles::writeOut(QStringLiteral("(the video would be deleted)\n")); }
        void deleteScreenshot(Resource*) override {}
        void deleteRecordings(const std::vector<Meeting*>&, const std::vector<Resource*>&, bool) override {}
    } edits;
    // These are bare pointers to locals, valid because the event loop runs inside this function.
    in.status = &statusLine;
    in.edits = &edits;
    in.files = &files;
    auto* actions = new RecordingActions(std::move(in), &engine);

    // "--seek 12.5 --play" passes the play flag along with the seek, so togglePlay isn't called as
    // well. With nothing after "--seek" the option is ignored and "--play" is handled alone. Text
    // that isn't a number seeks to 0.
    const qsizetype seekAt = arguments.indexOf(QStringLiteral("--seek"));
    if (seekAt >= 0 && seekAt + 1 < arguments.size())
        playback->seek(arguments.at(seekAt + 1).toDouble(), arguments.contains(QStringLiteral("--play")));
    else if (arguments.contains(QStringLiteral("--play")))
        playback->togglePlay();

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/PlayerHarness.qml")));
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("playback"), QVariant::fromValue(playback)}, {QStringLiteral("actions"), QVariant::fromValue(actions)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    // Null when the view failed to load or its root isn't a window. In the second case an object
    // does exist, so it is deleted here.
    if (!window) {
        StandardHandles::writeErr(component.errorString());
        delete object;
        return 1;
    }
    window->show();
    QObject::connect(window, &QWindow::visibleChanged, qApp, [window] {
        if (!window->isVisible())
            QGuiApplication::quit();
    });
    const int status = QGuiApplication::exec();
    // Playback stops and the shared player window closes while the engine still exists. The
    // harness window goes next, before the engine is destroyed on return.
    playback->stop();
    PlayerWindow::shared()->close();
    delete window;
    return status;
}

} // namespace PlayerTool
