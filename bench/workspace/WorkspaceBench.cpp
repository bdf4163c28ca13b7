// Meeting page bench: a 1,000-meeting library with one meeting that has a 3-hour transcript (4,000 lines) and a
// full summary; reports the time from opening that meeting to the first frame drawn of its page, on the Overview
// and on the Summary tab (the best of five openings each, and the median). Target: 300 ms.
//
//     bench_workspace        (run inside scripts/test-session, with QT_QPA_PLATFORM=xcb or offscreen)
#include "MeetingPageBench.h"
#include "doubles/FixtureAppModel.h"

#include <QGuiApplication>
#include <algorithm>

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
    MeetingSummary s;
    s.overview = QStringLiteral("We planned the quarter: three launches, one hire, and a pricing review.");
    for (int i = 0; i < 8; ++i) {
        s.keyPoints << QStringLiteral("Key point %1 about the plan").arg(i);
        s.actionItems.push_back({QStringLiteral("Action %1").arg(i), i % 2 ? QStringLiteral("You") : QStringLiteral("Them")});
    }
    return MeetingPageBench::addLongMeeting(store, s);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    FixtureAppModel::Options options;
    FixtureAppModel fixture(options);
    MeetingStore* store = fixture.store;
    Meeting* meeting = fill(*store);

    MeetingPageBench::MeetingPageWindow window;

    auto openOnce = [&](const QString& tab) -> qint64 {
        fixture->navigation().setCurrentMeeting(nullptr);
        QCoreApplication::processEvents();
        fixture->navigation().setTab(tab == QLatin1String("summary") ? WorkspaceTab::Summary : WorkspaceTab::Overview);
        QElapsedTimer clock;
        clock.start();
        fixture->navigation().setCurrentMeeting(meeting);
        const auto view = window.open(fixture->workspace()->page());
        window.waitFrame();
        return clock.elapsed();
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
