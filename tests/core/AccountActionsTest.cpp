#include "LoopbackHttp.h"
#include "doubles/FixtureAppModel.h"
#include "services/UpdateEmails.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
QStringList scopes(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QStringLiteral("https://www.googleapis.com/auth/") + QString::fromLatin1(n);
    return out;
}
const GoogleAuthResult signedIn{GoogleAccount{"ada@example.com", {}, {}}, {}, false};
} // namespace

TEST(AccountActions, MissingScopeNamesAreSortedReadableNames)
{
    EXPECT_EQ(GoogleAccountState::missingScopeNames({}),
              (QStringList{"calendar", "contacts", "other contacts", "your profile photo"}));
    const QStringList some = scopes({"calendar.events", "userinfo.profile"});
    EXPECT_EQ(GoogleAccountState::missingScopeNames(QSet<QString>(some.begin(), some.end())),
              (QStringList{"contacts", "other contacts"}));
    const QStringList all = scopes({"calendar.events", "contacts.readonly", "contacts.other.readonly", "userinfo.profile", "meetings.space.created"});
    EXPECT_TRUE(GoogleAccountState::missingScopeNames(QSet<QString>(all.begin(), all.end())).isEmpty());

    ScopedVirtualTime time;
    FixtureAppModel f;
    f.defaults.setValue(QStringLiteral("mivo.grantedScopes"), all);
    EXPECT_FALSE(f->googleAccount().hasAllGoogleAccess()) << "not signed in";
    EXPECT_TRUE(f->googleAccount().missingGoogleAccess().isEmpty());
    f->googleAccount().setAccount(GoogleAccount{"ada@example.com", {}, {}});
    EXPECT_TRUE(f->googleAccount().hasAllGoogleAccess());
    f.defaults.remove(QStringLiteral("mivo.grantedScopes"));
    EXPECT_EQ(f->googleAccount().missingGoogleAccess().size(), 4);
}

TEST(AccountActions, ReconnectReportsInTheSchedulerLine)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f.google->signInAnswer = signedIn;
    f->googleAccount().reconnectGoogle();
    time.clock.advance(0);
    ASSERT_TRUE(f->googleAccount().schedulerMessage());
    EXPECT_EQ(*f->googleAccount().schedulerMessage(),
              StatusMessage::error(QStringLiteral("Not allowed: calendar, contacts, other contacts, your profile photo — "
                                                  "reconnect and tick every box")));
    EXPECT_TRUE(f->googleAccount().isSignedIn());
    EXPECT_TRUE(f.trace->calls.contains("google.retryPhotoMisses"));

    f.defaults.setValue(QStringLiteral("mivo.grantedScopes"),
                        scopes({"calendar.events", "contacts.readonly", "contacts.other.readonly", "userinfo.profile"}));
    f->googleAccount().reconnectGoogle();
    time.clock.advance(0);
    const StatusMessage connected = StatusMessage::ok(QStringLiteral("Connected — everything is allowed"));
    EXPECT_EQ(*f->googleAccount().schedulerMessage(), connected);

    f.google->signInAnswer = GoogleAuthResult{std::nullopt, {}, true};
    QSignalSpy changed(&f->googleAccount(), &GoogleAccountState::schedulerMessageChanged);
    f->googleAccount().reconnectGoogle();
    time.clock.advance(0);
    EXPECT_EQ(changed.count(), 0) << "a cancelled reconnect says nothing";
    EXPECT_EQ(*f->googleAccount().schedulerMessage(), connected);
    EXPECT_EQ(f->statusLine()->status().text, QString()) << "the status line is not touched";
}

TEST(AccountActions, SignInOnceCancelledAndSignOut)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f.google->holdSignIn = true;
    f->googleAccount().signIn();
    f->googleAccount().signIn();
    time.clock.advance(0);
    EXPECT_EQ(f.google->signIns, 1);
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::neutral(QStringLiteral("Opening Google sign-in…")));
    f.google->heldSignIn(GoogleAuthResult{std::nullopt, {}, true});
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::neutral(QStringLiteral("Sign-in cancelled")));
    EXPECT_FALSE(f->googleAccount().isSigningIn());

    f.google->holdSignIn = false;
    f.google->signInAnswer = signedIn;
    f.google->spaceAnswer = QStringLiteral("https://meet.google.com/abc-defg-hij");
    f->googleAccount().signIn();
    time.clock.advance(0);
    EXPECT_TRUE(f->googleAccount().isSignedIn());
    EXPECT_TRUE(f->googleAccount().hasWarmLink());
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::ok(QStringLiteral("Ready")));

    f->googleAccount().signOut();
    time.clock.advance(0);
    EXPECT_FALSE(f->googleAccount().isSignedIn());
    EXPECT_FALSE(f->googleAccount().hasWarmLink());
    EXPECT_FALSE(f.defaults.contains(QStringLiteral("mivo.warmLink")));
    EXPECT_TRUE(f.trace->calls.contains("calendar.refreshCalendar"));
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::neutral(QStringLiteral("Signed out")));
}

TEST(AccountActions, UpdateEmailAddressRules)
{
    struct Case {
        QString email;
        bool valid;
    };
    const Case cases[] = {
        {"a@b.c", true},
        {"ada.lovelace@example.co.uk", true},
        {"a@bc", false},
        {"a b@c.d", false},
        {"a@@b.c", false},
        {"", false},
        {QString(250, 'a') + "@b.co", false},
        {QString(248, 'a') + "@b.co", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateEmails::isValid(c.email), c.valid) << c.email.left(20).toStdString();

    EXPECT_EQ(UpdateEmails::failureFor(200, "<html>"), QString());
    EXPECT_EQ(UpdateEmails::failureFor(400, R"({"message":"That address is on the list already."})"),
              QStringLiteral("That address is on the list already."));
    EXPECT_EQ(UpdateEmails::failureFor(500, "<html>oops</html>"),
              QStringLiteral("That didn't go through. Try again in a moment."));
    EXPECT_EQ(UpdateEmails::failureFor(400, R"({"message":"x","code":4})"),
              QStringLiteral("That didn't go through. Try again in a moment."));
}

TEST(AccountActions, UpdateEmailsPostToTheServiceAndStoreTheCleanAddress)
{
    ScopedVirtualTime time;
    LoopbackHttp server;
    FixtureAppModel f;
    f.defaults.setValue(QStringLiteral("mivo.serviceBase"), server.url(QString()).toString());

    // The fixture is a preview model: nothing is sent. A real one posts.
    f->googleAccount().setUpdateEmails(true, QStringLiteral("  Ada@Example.COM\n"));
    EXPECT_TRUE(server.requests.isEmpty());

    QNetworkAccessManager network;
    UpdateEmails::Options options;
    options.endpoint = server.url(QStringLiteral("/api/updates"));
    QString failure = QStringLiteral("pending");
    UpdateEmails::send(network, options, UpdateEmails::Action::unsubscribe, QStringLiteral("ada@example.com"),
                       [&](const QString& f) { failure = f; });
    ASSERT_TRUE(spinUntil([&] { return failure != QStringLiteral("pending"); }));
    EXPECT_EQ(failure, QString());
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].method, "POST");
    EXPECT_EQ(server.requests[0].path, "/api/updates");
    const QJsonObject body = QJsonDocument::fromJson(server.requests[0].body).object();
    EXPECT_EQ(body.size(), 2);
    EXPECT_EQ(body.value("email").toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(body.value("action").toString(), QStringLiteral("unsubscribe"));
    EXPECT_TRUE(server.requests[0].headers.contains("Content-Type: application/json"));

    server.status = 400;
    server.body = R"({"message":"Not on the list."})";
    failure = QStringLiteral("pending");
    UpdateEmails::send(network, options, UpdateEmails::Action::subscribe, QStringLiteral("x@y.z"),
                       [&](const QString& f) { failure = f; });
    ASSERT_TRUE(spinUntil([&] { return failure != QStringLiteral("pending"); }));
    EXPECT_EQ(failure, QStringLiteral("Not on the list."));

    options.endpoint = QUrl(QStringLiteral("http://127.0.0.1:1/api/updates"));
    failure = QStringLiteral("pending");
    UpdateEmails::send(network, options, UpdateEmails::Action::subscribe, QStringLiteral("x@y.z"),
                       [&](const QString& f) { failure = f; });
    ASSERT_TRUE(spinUntil([&] { return failure != QStringLiteral("pending"); }));
    EXPECT_EQ(failure, QStringLiteral("Couldn't reach Mivo. Check your connection and try again."));
}

TEST(AccountActions, SetUpdateEmailsTrimsLowerCasesAndGuards)
{
    ScopedVirtualTime time;
    FixtureAppModel::Options o;
    o.persistSettings = true;
    FixtureAppModel f(o);
    f->googleAccount().setUpdateEmails(false, QStringLiteral("ignored@example.com"));
    EXPECT_EQ(f->googleAccount().updateEmailsErrorText(), QStringLiteral("Enter a valid email address.")) << "off uses the stored, empty address";

    f->googleAccount().setUpdateEmails(true, QStringLiteral("  Ada@Example.COM\n"));
    EXPECT_FALSE(f->googleAccount().updateEmailsBusy());
    EXPECT_TRUE(f->googleAccount().updateEmailsErrorText().isEmpty());
    EXPECT_TRUE(f->settings().updateEmails);
    EXPECT_EQ(f->settings().updateEmailAddress, QStringLiteral("ada@example.com"));

    f->googleAccount().setUpdateEmails(false, QString());
    EXPECT_FALSE(f->settings().updateEmails);
    EXPECT_EQ(f->settings().updateEmailAddress, QString());
}

TEST(AccountActions, FeedbackDraftCarriesTheFacts)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f->feedback().open();
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::ok(QStringLiteral("Feedback draft opened")));
    EXPECT_EQ(f.summaries->lastMailSubject, QStringLiteral("Mivo feedback"));
    EXPECT_EQ(f.summaries->lastMailTo, QStringLiteral("support@mivo.example"));
    EXPECT_TRUE(f.summaries->lastMailBody.startsWith(
        QStringLiteral("What happened?\n\n\nWhat did you expect?\n\n\nSteps to reproduce (if you know them):\n\n\n---\nMivo 2.4 (241)\n")));
    const QStringList facts = f->feedback().facts(QStringLiteral("2.4")).split('\n');
    ASSERT_EQ(facts.size(), 5);
    EXPECT_EQ(facts[3], QStringLiteral("Transcripts: no model yet"));
    EXPECT_EQ(facts[4], QStringLiteral("Google: not signed in"));
    EXPECT_TRUE(facts[2].endsWith(QStringLiteral(" GB")));

    FixtureAppModel::Options o;
    o.version.clear();
    o.build.clear();
    FixtureAppModel bare(o);
    bare->feedback().open();
    EXPECT_TRUE(bare.summaries->lastMailBody.contains(QStringLiteral("\nMivo Unknown (?)\n")));
}
