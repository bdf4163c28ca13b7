// Joining from the meeting page through the application's own wiring: with the calendar model the link opens for
// the signed-in account and a link still waiting for the browser is given up; without one a web link goes to the
// desktop's browser and any other link says it could not be opened; the island is armed for the meeting whether
// or not a link opened.
#include "calendarmodel/CalendarModel.h"
#include "doubles/FakeActiveWindows.h"
#include "doubles/FakeDesktopCalendar.h"
#include "doubles/FakeLinkOpener.h"
#include "doubles/FixtureAppModel.h"
#include "workspace/WorkspacePage.h"

#include <QDesktopServices>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// The desktop's browser for web addresses while it lives: records what it is handed.
class DesktopBrowser : public QObject {
    Q_OBJECT
public:
    DesktopBrowser()
    {
        for (const QString& scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopBrowser() override
    {
        for (const QString& scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }

private:
    static QStringList schemes() { return {QStringLiteral("https"), QStringLiteral("http")}; }
};

WorkspacePage* openPage(FixtureAppModel& app, Meeting* meeting)
{
    app->navigation().openMeeting(meeting, WorkspaceTab::Overview);
    app->workspace()->refreshNow();
    return app->workspace()->page();
}

} // namespace

TEST(Join, WithoutACalendarModelOnlyAWebLinkGoesToTheBrowser)
{
    DesktopBrowser browser;
    FixtureAppModel app;
    int posted = 0;
    QObject::connect(app->statusLine(), &StatusLine::statusPosted, [&] { ++posted; });
    struct Case {
        const char* what;
        QString link;
        bool opens, refused;
    };
    const Case cases[] = {
        {"a web link", QStringLiteral("https://meet.google.com/abc-defg-hij"), true, false},
        {"a link of another scheme", QStringLiteral("zoommtg://zoom.us/join?confno=123"), false, true},
        {"no link", QString(), false, false},
        {"a malformed link", QStringLiteral("https://exa mple.org/%zz"), false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Meeting* m = app.addMeeting(QStringLiteral("event:%1").arg(++n), QStringLiteral("Design review"));
        m->setUrl(c.link);
        WorkspacePage* page = openPage(app, m);
        ASSERT_NE(page, nullptr);
        browser.opened.clear();
        posted = 0;
        page->join();
        EXPECT_EQ(browser.opened, c.opens ? QList<QUrl>{QUrl(c.link)} : QList<QUrl>{});
        EXPECT_EQ(posted, c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(app->statusLine()->status().text, QStringLiteral("Could not open the meeting link."));
            EXPECT_EQ(app->statusLine()->status().kind, StatusMessage::Kind::error);
        }
        EXPECT_EQ(app->island().meeting(), m) << "the island is armed in every case";
    }
}

TEST(Join, TheCalendarModelOpensTheLinkForTheAccountAndGivesUpAWaitingTab)
{
    FixtureAppModel app;
    FakeDesktopCalendar desktop;
    FakeLinkOpener opener;
    FakeActiveWindows windows;
    CalendarModel::Options o;
    o.store = &desktop;
    o.library = app.store;
    o.defaults = &app.defaults;
    o.opener = &opener;
    o.windows = &windows;
    o.findBrowser = [] { return std::optional(DefaultBrowser{QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("firefox")}); };
    o.isBrowserWindow = [](const ActiveWindows::Window& w, const DefaultBrowser&) { return w.name == QLatin1String("Firefox"); };
    CalendarModel calendar(std::move(o), CalendarHooks{});
    app.calendar->model = &calendar;
    app->googleAccount().setAccount(GoogleAccount{QStringLiteral("ada@example.com"), {}, {}});
    windows.add({7, 4242, QStringLiteral("Editor")});
    windows.bringToFront(7);
    ASSERT_TRUE(calendar.openInBackground(QStringLiteral("https://meet.google.com/old-link-xyz"), std::nullopt));

    Meeting* m = app.addMeeting(QStringLiteral("event:1"), QStringLiteral("Design review"));
    m->setUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    openPage(app, m)->join();
    EXPECT_FALSE(calendar.backgroundTab().waiting()) << "the waiting link is given up";
    ASSERT_EQ(opener.opened.size(), 1u);
    const QUrl opened = opener.opened[0].first;
    EXPECT_EQ(opened.adjusted(QUrl::RemoveQuery), QUrl(m->url())) << opened.toString().toStdString();
    EXPECT_EQ(QUrlQuery(opened).queryItemValue(QStringLiteral("authuser"), QUrl::FullyDecoded), QStringLiteral("ada@example.com"));
    EXPECT_EQ(app->island().meeting(), m);
    app.calendar->model = nullptr;
}

#include "JoinTest.moc"
