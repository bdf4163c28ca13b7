// Opening with the desktop's default application as a user's machine answers: an opener standing in for xdg-open
// (a small script) ends with each of xdg-open's exit statuses, hangs on with the program it started, or is not
// installed; and the links service tells the user on the status line when nothing opened the file.
#include "platform/DesktopOpener.h"

#include "services/DesktopLinks.h"
#include "services/GoogleAccountState.h"
#include "services/StatusLine.h"
#include "doubles/ServiceFakes.h"
#include "platform/UserDefaults.h"
#include "services/AppSettings.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A stand-in for xdg-open: writes its arguments to `args` beside it, says `said` on its error output and runs
// `body` (an exit, a sleep).
struct FakeOpener {
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("opener"));
    QString args = dir.filePath(QStringLiteral("args"));

    void write(const QString& body, const QString& said = QString()) const
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\necho '%2' >&2\n%3\n")
                         .arg(args, said, body)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    [[nodiscard]] QString arguments() const
    {
        QFile file(args);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
    [[nodiscard]] DesktopOpener::Options options(int answerMs = 10000) const { return {program, answerMs}; }
};

std::optional<DesktopOpener::Outcome> openAndWait(const QUrl& address, const DesktopOpener::Options& options)
{
    std::optional<DesktopOpener::Outcome> outcome;
    int answers = 0;
    DesktopOpener::open(address, [&](DesktopOpener::Outcome o) {
        outcome = o;
        ++answers;
    }, options);
    spinUntil([&] { return outcome.has_value(); }, 15000);
    spinUntil([] { return false; }, 100); // a second answer would come now
    EXPECT_LE(answers, 1) << "done runs once";
    return outcome;
}

} // namespace

TEST(DesktopOpener, EachAnswerOfTheOpenerIsTold)
{
    FakeOpener opener;
    using O = DesktopOpener::Outcome;
    const struct {
        const char* body;
        O outcome;
    } cases[] = {
        {"exit 0", O::opened},
        {"exit 2", O::missing},
        {"exit 3", O::noApplication},
        {"exit 4", O::failed},
        {"exit 1", O::failed},
        {"kill -9 $$", O::failed},
    };
    const QUrl file = QUrl::fromLocalFile(opener.dir.filePath(QStringLiteral("notes -x; $(touch y).odt")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        opener.write(QString::fromLatin1(c.body), QStringLiteral("xdg-open: no method available"));
        EXPECT_EQ(openAndWait(file, opener.options()), c.outcome);
        // The path reaches the opener as one argument, untouched by any shell.
        EXPECT_EQ(opener.arguments(), file.toLocalFile());
    }
    EXPECT_FALSE(QFile::exists(opener.dir.filePath(QStringLiteral("y"))));
    // A web address goes as written.
    opener.write(QStringLiteral("exit 0"));
    EXPECT_EQ(openAndWait(QUrl(QStringLiteral("https://example.org/a b")), opener.options()), O::opened);
    EXPECT_EQ(opener.arguments(), QStringLiteral("https://example.org/a%20b"));
}

TEST(DesktopOpener, AnOpenerThatStaysWithItsProgramCountsAsOpenedAndAMissingOneAsFailed)
{
    FakeOpener opener;
    opener.write(QStringLiteral("sleep 3"));
    EXPECT_EQ(openAndWait(QUrl::fromLocalFile(opener.dir.filePath(QStringLiteral("a.txt"))), opener.options(300)),
              DesktopOpener::Outcome::opened);

    DesktopOpener::Options missing{opener.dir.filePath(QStringLiteral("no-such-opener")), 10000};
    EXPECT_EQ(openAndWait(QUrl::fromLocalFile(opener.dir.filePath(QStringLiteral("a.txt"))), missing),
              DesktopOpener::Outcome::failed);
}

// A file nothing opens: the user reads why and what to do on the status line, and a web address that no
// browser takes says so too. An opened one leaves the status line alone.
TEST(DesktopLinks, AFileNothingOpensIsToldOnTheStatusLine)
{
    FakeOpener opener;
    MemoryUserDefaults defaults;
    StatusLine status;
    AppSettings settings{AppSettings::Options{Settings{}, false, &status, {}}};
    FakeGoogle google;
    FakeCalendar calendar;
    GoogleAccountState account{GoogleAccountState::Inputs{.google = &google, .defaults = &defaults, .settings = &settings}};
    DesktopLinks links(calendar, account, &status, opener.options());
    const QUrl file = QUrl::fromLocalFile(opener.dir.filePath(QStringLiteral("Budget 2027.numbers")));

    const struct {
        QUrl address;
        const char* body;
        QString shown; // empty: the status line is untouched
    } cases[] = {
        {file, "exit 3",
         QStringLiteral("No application on this computer opens “Budget 2027.numbers”. Install one for this kind of file, then try again.")},
        {file, "exit 2", QStringLiteral("Could not open “Budget 2027.numbers”: the file is no longer there.")},
        {file, "exit 4", QStringLiteral("Could not open “Budget 2027.numbers”: the application for it did not start.")},
        {QUrl(QStringLiteral("https://example.org")), "exit 3",
         QStringLiteral("Could not open the link: no web browser is set up on this computer. Install one, then try again.")},
        {file, "exit 0", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        status.setStatus(StatusMessage::ok(QStringLiteral("before")));
        opener.write(QString::fromLatin1(c.body));
        EXPECT_TRUE(links.openExternally(c.address));
        const QString expected = c.shown.isEmpty() ? QStringLiteral("before") : c.shown;
        EXPECT_TRUE(spinUntil([&] { return QFile::exists(opener.args) && status.text() != QLatin1String("before"); }, 3000) ||
                    c.shown.isEmpty());
        EXPECT_EQ(status.text().toStdString(), expected.toStdString());
        if (!c.shown.isEmpty())
            EXPECT_EQ(status.status(), StatusMessage::error(c.shown));
        QFile::remove(opener.args);
    }
    EXPECT_FALSE(links.openExternally(QUrl())) << "nothing to open";
}
