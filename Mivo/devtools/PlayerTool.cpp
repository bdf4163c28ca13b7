#include "devtools/PlayerTool.h"

#include "devtools/StandardHandles.h"
#include "library/Models.h"
#include "platform/FileManager.h"
#include "recordings/PlaybackModel.h"
#include "recordings/PlayerWindow.h"
#include "recordings/RecordingActions.h"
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
    meeting.setVideoFilename(movie.fileName());
    DesktopFileManager files;
    RecordingActions::Inputs in;
    in.meeting = &meeting;
    in.mediaDirectory = movie.absolutePath();
    in.recordingNow = [](Meeting*) { return false; };
    in.report = [](const QString& text, RecordingActions::Kind) { StandardHandles::writeOut(text + QLatin1Char('\n')); };
    in.deleteVideo = [](Meeting*) { StandardHandles::writeOut(QStringLiteral("(the video would be deleted)\n")); };
    in.files = &files;
    auto* actions = new RecordingActions(std::move(in), &engine);

    const qsizetype seekAt = arguments.indexOf(QStringLiteral("--seek"));
    if (seekAt >= 0 && seekAt + 1 < arguments.size())
        playback->seek(arguments.at(seekAt + 1).toDouble(), arguments.contains(QStringLiteral("--play")));
    else if (arguments.contains(QStringLiteral("--play")))
        playback->togglePlay();

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/PlayerHarness.qml")));
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("playback"), QVariant::fromValue(playback)}, {QStringLiteral("actions"), QVariant::fromValue(actions)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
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
    playback->stop();
    PlayerWindow::shared()->close();
    delete window;
    return status;
}

} // namespace PlayerTool
