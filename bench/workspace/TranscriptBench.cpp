// Transcript scroll bench: the Recording tab of a meeting with a 3-hour transcript (4,000 lines) laid out and
// scrolled to its end, one step of 600 points a frame, in the software renderer. Reports the time to the tab's
// first frame and the frame times while scrolling (median, 95th percentile, longest). Target: no frame over 50 ms.
//
//     bench_transcript       (run inside scripts/test-session, with QT_QPA_PLATFORM=xcb or offscreen)
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "library/TranscriptLine.h"
#include "ui/ViewEngine.h"
#include "workspace/WorkspacePage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

Meeting* longMeeting(MeetingStore& store)
{
    const QDateTime now = QDateTime::currentDateTime();
    auto big = std::make_unique<Meeting>(QStringLiteral("bench:long"), QStringLiteral("https://meet.google.com/abc-defg-hij"),
                                         QStringLiteral("Quarterly planning"), MeetingSource::calendar);
    big->setCreatedAt(now.addSecs(-4 * 3600));
    big->setStartDate(now.addSecs(-4 * 3600));
    big->setDurationSeconds(10800);
    std::vector<TranscriptLine> lines;
    for (int i = 0; i < 4000; ++i) {
        TranscriptLine l;
        l.speaker = i % 2 ? TranscriptLine::Speaker::them : TranscriptLine::Speaker::me;
        l.start = i * 2.7;
        l.text = i % 7 == 0 ? QStringLiteral("Line %1: a longer stretch of the planning call, where we went through the numbers "
                                             "again and agreed who follows up with finance before Friday.").arg(i)
                            : QStringLiteral("Line %1 of the planning call.").arg(i);
        if (i % 2)
            l.who = i % 4 == 1 ? QStringLiteral("Dana") : QStringLiteral("Ilan");
        lines.push_back(l);
    }
    const QString file = TranscriptFile::newFileName();
    TranscriptFile::write(QDir(store.mediaDirectory()).filePath(file), lines);
    big->setTranscriptFilename(file);
    Meeting* meeting = store.insert(std::move(big));
    store.save();
    return meeting;
}

QQuickItem* findItem(QQuickItem* item, const char* name)
{
    if (item->objectName() == QLatin1String(name))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* hit = findItem(child, name))
            return hit;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    FixtureAppModel::Options options;
    FixtureAppModel fixture(options);
    Meeting* meeting = longMeeting(*fixture.store);

    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQuickWindow window;
    window.resize(1060, 900);
    window.show();
    QElapsedTimer sinceFrame;
    std::vector<qint64> frameTimes;
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });

    fixture->setWorkspaceTab(WorkspaceTab::Recording);
    QElapsedTimer clock;
    clock.start();
    fixture->setCurrentMeeting(meeting);
    WorkspacePage* page = fixture->workspace()->page();
    QQmlComponent component(&engine);
    component.setData("import Mivo.Workspace\nWorkspaceView {}", QUrl::fromLocalFile(QStringLiteral("/nonexistent/TranscriptBench.qml")));
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue<QObject*>(page)}}));
    auto* item = qobject_cast<QQuickItem*>(view.get());
    if (!item) {
        std::fprintf(stderr, "bench_transcript: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    item->setSize(QSizeF(1060, 900));
    item->setParentItem(window.contentItem());
    auto waitFrame = [&] {
        const int before = frames;
        QElapsedTimer wait;
        wait.start();
        while (frames == before && wait.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    waitFrame();
    const qint64 firstFrame = clock.elapsed();
    QQuickItem* list = findItem(item, "transcriptList");
    if (!list) {
        std::fprintf(stderr, "bench_transcript: no transcript list on the Recording tab\n");
        return 1;
    }
    int steps = 0;
    while (!list->property("atYEnd").toBool() && steps < 20'000) {
        QElapsedTimer step;
        step.start();
        list->setProperty("contentY", list->property("contentY").toReal() + 600);
        window.update();
        waitFrame();
        frameTimes.push_back(step.elapsed());
        ++steps;
    }
    std::sort(frameTimes.begin(), frameTimes.end());
    if (frameTimes.empty()) {
        std::fprintf(stderr, "bench_transcript: the list did not scroll\n");
        return 1;
    }
    const auto at = [&](double q) { return frameTimes[std::min(frameTimes.size() - 1, size_t(q * double(frameTimes.size())))]; };
    std::printf("transcript (4,000 lines, software renderer): first frame %lld ms; scrolled to the end in %d frames: median %lld ms, "
                "95th %lld ms, longest %lld ms (target: no frame over 50 ms)\n",
                static_cast<long long>(firstFrame), steps, static_cast<long long>(at(0.5)), static_cast<long long>(at(0.95)),
                static_cast<long long>(frameTimes.back()));
    return frameTimes.back() > 50 ? 2 : 0;
}
