// The follow-up card over the application's summary queue: the recap text it copies, the button named after the
// desktop's "mailto:" handler (a fake one in the test's own data folder), and the address it opens, whose every
// part is encoded and whose addresses cannot add mail headers.
#include "QueueApp.h"

#include "library/MeetingStore.h"
#include "workspace/WorkspacePage.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// A desktop entry for the "mailto:" scheme, made the default in the user's mimeapps.list.
void installMailHandler(const QString& id, const QString& name, const QString& categories)
{
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QDir().mkpath(apps);
    QFile entry(apps + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=/bin/true %u\nCategories=%2\n"
                               "MimeType=x-scheme-handler/mailto;\n[Desktop Action compose]\nName=Not this one\n")
                    .arg(name, categories)
                    .toUtf8());
    entry.close();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config);
    QFile list(config + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(QStringLiteral("[Default Applications]\nx-scheme-handler/mailto=%1.desktop\n").arg(id).toUtf8());
}

struct RecapFixture : QueueApp {
    Meeting* meeting = nullptr;

    RecapFixture() : QueueApp(true)
    {
        meeting = app->addMeeting(QStringLiteral("event:recap"), QStringLiteral("Pricing review"));
        app->store->attach({{QStringLiteral("ana.lima@example.org"), QStringLiteral("Ana Lima")}}, meeting);
        MeetingSummary s;
        s.overview = QStringLiteral("We settled the annual price.");
        s.actionItems = {{QStringLiteral("Send the contract & the invoice"), QStringLiteral("You")}};
        s.nextStep = QStringLiteral("Sign before Friday");
        meeting->setSummaryJSON(QString::fromUtf8(s.encode()));
        model().navigation().openMeeting(meeting, WorkspaceTab::Summary);
    }
};

} // namespace

TEST(FollowUpCard, CopiesTheRecapAndOpensItInTheDesktopsMailProgram)
{
    installMailHandler(QStringLiteral("fakemail"), QStringLiteral("Fake Mail"), QStringLiteral("Office;Email;"));
    RecapFixture f;
    WorkspacePage* page = f.page();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->hasFollowUp());
    EXPECT_EQ(page->recipientLine(), QStringLiteral("To Ana Lima"));
    // The desktop is asked in the background; the title follows its answer, named as its entry names itself.
    EXPECT_TRUE(spinUntil([&] {
        f.model().workspace()->refreshNow();
        return page->followUpButtonTitle() == QStringLiteral("Open in Fake Mail");
    }, 15000)) << page->followUpButtonTitle().toStdString();

    page->copyRecap();
    const QString copied = f.app->clipboard.text();
    EXPECT_EQ(copied, QStringLiteral("Subject: ") + page->followUpSubject() + QStringLiteral("\n\n") + page->followUpBody());
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Subject: ")));
    EXPECT_EQ(f.model().statusLine()->status().text, QStringLiteral("Recap copied"));

    page->sendRecap();
    ASSERT_TRUE(spinUntil([&] { return !f.opened.empty(); }, 15000));
    const QUrl address = f.opened.front();
    EXPECT_EQ(address.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(address.path(), QStringLiteral("ana.lima@example.org"));
    const QUrlQuery query(address);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), page->followUpSubject());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), page->followUpBody());
    EXPECT_FALSE(address.toString(QUrl::FullyEncoded).contains(QLatin1Char(' '))) << "every part is encoded";
    EXPECT_EQ(f.model().statusLine()->status().text, QStringLiteral("Recap drafted — read it, then send"));
}

// A browser as the "mailto:" handler (its entry lists WebBrowser) composes in web mail; an address that could add
// a header is refused and nothing opens.
TEST(FollowUpCard, ABrowserComposesOnTheWebAndAHeaderInAnAddressOpensNothing)
{
    installMailHandler(QStringLiteral("somebrowser"), QStringLiteral("Some Browser"), QStringLiteral("Network;WebBrowser;"));
    RecapFixture f;
    WorkspacePage* page = f.page();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(spinUntil([&] {
        f.model().workspace()->refreshNow();
        return page->followUpButtonTitle() == QStringLiteral("Compose in Gmail");
    }, 15000)) << page->followUpButtonTitle().toStdString();
    page->sendRecap();
    ASSERT_TRUE(spinUntil([&] { return !f.opened.empty(); }, 15000));
    EXPECT_EQ(f.opened.front().scheme(), QStringLiteral("https"));
    EXPECT_EQ(f.opened.front().host(), QStringLiteral("mail.google.com"));

    f.opened.clear();
    f.queue->openMailComposer(QStringLiteral("ana@example.org?bcc=eve@example.org"), QStringLiteral("s"), QStringLiteral("b"));
    f.queue->openMailComposer(QStringLiteral("ana@example.org\r\nBcc: eve@example.org"), QStringLiteral("s"), QStringLiteral("b"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.opened.empty());
}

// Without a summary that says something there is no card, no recap to copy and no "Send recap".
TEST(FollowUpCard, NoCardWithoutAUsableSummary)
{
    RecapFixture f;
    f.meeting->setSummaryJSON(QStringLiteral("{}"));
    WorkspacePage* page = f.page();
    EXPECT_FALSE(page->hasFollowUp());
    EXPECT_FALSE(page->hasSummary());
    const QString before = f.app->clipboard.text();
    page->copyRecap();
    page->sendRecap();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.app->clipboard.text(), before);
    EXPECT_TRUE(f.opened.empty());
}
