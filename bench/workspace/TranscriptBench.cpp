// Transcript scroll bench: the Recording tab of a meeting with a 3-hour transcript (4,000 lines) laid out and
// scrolled to its end, one step of 600 points a frame, in the software renderer. Reports the time to the tab's
// first frame and the frame times while scrolling (median, 95th percentile, longest). Target: no frame over 50 ms.
//
//     bench_transcript       (run inside scripts/test-session, with QT_QPA_PLATFORM=xcb or offscreen)
#include "MeetingPageBench.h"
#include "doubles/FixtureAppModel.h"

#include <QGuiApplication>
#include <QSGRendererInterface>
#include <algorithm>

using namespace MeetingPageBench;

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    FixtureAppModel::Options options;
    FixtureAppModel fixture(options);
    Meeting* meeting = addLongMeeting(*fixture.store);

    MeetingPageWindow window;
    std::vector<qint64> frameTimes;
    fixture->navigation().setTab(WorkspaceTab::Recording);
    QElapsedTimer clock;
    clock.start();
    fixture->navigation().setCurrentMeeting(meeting);
    const auto item = window.open(fixture->workspace()->page());
    window.waitFrame();
    const qint64 firstFrame = clock.elapsed();
    QQuickItem* list = findItem(item.get(), "transcriptList");
    if (!list) {
        std::fprintf(stderr, "bench_transcript: no transcript list on the Recording tab\n");
        return 1;
    }
    int steps = 0;
    while (!list->property("atYEnd").toBool() && steps < 20'000) {
        QElapsedTimer step;
        step.start();
        list->setProperty("contentY", list->property("contentY").toReal() + 600);
        window.window().update();
        window.waitFrame();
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
