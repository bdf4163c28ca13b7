// Meeting page bench: a 1,000-meeting library with one meeting that has a 3-hour transcript (4,000 lines) and a
// full summary; reports the time from opening that meeting to the first frame drawn of its page, on the Overview
// and on the Summary tab (the best of five openings each, and the median). Target: 300 ms.
//
//     bench_workspace        (run inside scripts/test-session, with QT_QPA_PLATFORM=xcb or offscreen)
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
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

Meeting* fill(MeetingStore& store)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) {
        auto m = std::make_unique<Meeting>(QStringLiteral("bench:%1").arg(i), QStringLiteral("https://meet.google.com/abc-defg-hij"),
                                           QStringLiteral("Meeting %1").arg(i), MeetingSource::calendar);
        m->setCreatedAt(now.addSecs(-3600LL * (i + 2)));
        m->setStartDate(now.addSecs(-3600LL * (i + 2)));
        m->setEndDate(now.addSecs(-3600LL * (i + 2) + 1800));
        MeetingSummary s;
        s.overview = QStringLiteral("Earlier meeting %1.").arg(i);
        s.actionItems = {{QStringLiteral("Task %1").arg(i), QStringLiteral("You")}};
        m->setSummaryJSON(QString::fromUtf8(s.encode()));
        store.insert(std::move(m));
    }
    auto big = std::make_unique<Meeting>(QStringLiteral("bench:long"), QStringLiteral("https://meet.google.com/abc-defg-hij"),
                                         QStringLiteral("Quarterly planning"), MeetingSource::calendar);
    big->setCreatedAt(now.addSecs(-4 * 3600));
    big->setStartDate(now.addSecs(-4 * 3600));
    big->setEndDate(now.addSecs(-3600));
    big->setDurationSeconds(10800);
    std::vector<TranscriptLine> lines;
    for (int i = 0; i < 4000; ++i) {
        TranscriptLine l;
        l.speaker = i % 2 ? TranscriptLine::Speaker::them : TranscriptLine::Speaker::me;
        l.start = i * 2.7;
        l.text = QStringLiteral("Line %1 of the planning call, where we went through the numbers again.").arg(i);
        lines.push_back(l);
    }
    const QString file = TranscriptFile::newFileName();
    TranscriptFile::write(QDir(store.mediaDirectory()).filePath(file), lines);
    big->setTranscriptFilename(file);
    MeetingSummary s;
    s.overview = QStringLiteral("We planned the quarter: three launches, one hire, and a pricing review.");
    for (int i = 0; i < 8; ++i) {
        s.keyPoints << QStringLiteral("Key point %1 about the plan").arg(i);
        s.actionItems.push_back({QStringLiteral("Action %1").arg(i), i % 2 ? QStringLiteral("You") : QStringLiteral("Them")});
    }
    big->setSummaryJSON(QString::fromUtf8(s.encode()));
    Meeting* meeting = store.insert(std::move(big));
    store.save();
    return meeting;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    FixtureAppModel::Options options;
    FixtureAppModel fixture(options);
    MeetingStore* store = fixture.store;
    Meeting* meeting = fill(*store);

    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQuickWindow window;
    window.resize(1060, 900);
    window.show();
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });

    auto openOnce = [&](const QString& tab) -> qint64 {
        fixture->setCurrentMeeting(nullptr);
        QCoreApplication::processEvents();
        fixture->setWorkspaceTab(tab == QLatin1String("summary") ? WorkspaceTab::Summary : WorkspaceTab::Overview);
        QElapsedTimer clock;
        clock.start();
        fixture->setCurrentMeeting(meeting);
        WorkspacePage* page = fixture->workspace()->page();
        QQmlComponent component(&engine);
        component.setData("import Mivo.Workspace\nWorkspaceView {}", QUrl::fromLocalFile(QStringLiteral("/nonexistent/WorkspaceBench.qml")));
        std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue<QObject*>(page)}}));
        auto* item = qobject_cast<QQuickItem*>(view.get());
        if (!item) {
            std::fprintf(stderr, "bench_workspace: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        item->setSize(QSizeF(1060, 900));
        item->setParentItem(window.contentItem());
        const int before = frames;
        while (frames == before && clock.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 ms = clock.elapsed();
        item->setParentItem(nullptr);
        return ms;
    };
    for (const QString tab : {QStringLiteral("overview"), QStringLiteral("summary")}) {
        std::vector<qint64> runs;
        for (int i = 0; i < 5; ++i)
            runs.push_back(openOnce(tab));
        std::sort(runs.begin(), runs.end());
        std::printf("workspace open (%s tab, 4,000-line transcript, 1,000 meetings): best %lld ms, median %lld ms (target 300 ms)\n",
                    qPrintable(tab), static_cast<long long>(runs.front()), static_cast<long long>(runs[2]));
    }
    return 0;
}
