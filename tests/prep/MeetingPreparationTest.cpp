// Meeting preparation on an in-memory library: the material gathered from the meeting and a loopback site, the
// prompt stored and reported, failures, a meeting deleted mid-way, copying and the talking points.
#include "support/LogCapture.h"
#include "services/MeetingPreparation.h"
#include "base/MivoError.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"
#include "prep/SiteServer.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

namespace {

// The hooks capture this and point into the fields above prep, so prep is declared last: it is
// destroyed first, while the store, clipboard and vectors its hooks use still exist.
struct Rig {
    SiteServer server;
    MeetingStore store{[] {
        MeetingStore::Options o;
        o.inMemory = true;
        o.autosave = false;
        return o;
    }()};
    MemoryClipboard clipboard;
    std::optional<GoogleAccount> account = GoogleAccount{QStringLiteral("maya@chenstudio.com"), QStringLiteral("Maya Chen"), {}};
    std::vector<StatusMessage> statuses;
    std::vector<PreparationInput> inputs;
    // The padding and line break are deliberate: the tests expect the stored and copied prompt to
    // be exactly "the prompt", which shows that the reply is trimmed.
    QString reply = QStringLiteral("  the prompt  \n");
    bool fail = false;
    std::optional<MeetingPreparation::Brief> brief;
    // Runs inside the prompt hook, after the input is recorded and before the reply or the
    // failure, so a test can change the store while a preparation is under way.
    std::function<void()> duringPrompt;
    std::unique_ptr<MeetingPreparation> prep;

    Rig()
    {
        MeetingPreparation::Hooks h;
        // The input is taken by value because a coroutine keeps its parameters in its own frame,
        // while a reference could dangle. It is recorded before the failure check, so a failing
        // run also adds an entry to inputs.
        h.prompt = [this](PreparationInput input) -> QCoro::Task<QString> {
            inputs.push_back(input);
            if (duringPrompt)
                duringPrompt();
            if (fail)
                throw MivoError(QStringLiteral("Couldn't load the summary model: no space"));
            co_return reply;
        };
        h.account = [this] { return account; };
        // Meetings are looked up by key, not by a kept pointer. A meeting erased during the prompt
        // comes back null here, which is what the deletion test depends on.
        h.fetch = [this](const QString& key) { return store.fetch(key); };
        h.save = [this] { return store.save(); };
        h.setStatus = [this](const StatusMessage& m) { statuses.push_back(m); };
        h.brief = [this](Meeting*) { return brief; };
        h.clipboard = &clipboard;
        h.policy = SiteServer::loopbackPolicy();
        // The lambdas read the rig's fields when called, so a test can still change account,
        // brief, reply or fail after the rig is built.
        prep = std::make_unique<MeetingPreparation>(std::move(h));
        server.pages["/"] = {200, "Content-Type: text/html\r\n", "<title>Park Design</title><p>We design brands for founders every week.</p>"};
    }
    Meeting* meeting(const QString& key = QStringLiteral("m1"))
    {
        // The store takes ownership and m is only borrowed: it dangles as soon as a test erases
        // the meeting.
        Meeting* m = store.insert(std::make_unique<Meeting>(key, QString(), QStringLiteral("Intro call"), MeetingSource::calendar));
        return m;
    }
    void person(Meeting* m, const QString& email, std::optional<QString> name)
    {
        Person* p = store.insert(std::make_unique<Person>(email, std::move(name)));
        store.addPerson(m, p);
    }
    void link(Meeting* m, const QString& name, const QString& location)
    {
        Resource* r = store.insert(std::make_unique<Resource>(Resource::Kind::link, name, location, 0));
        r->setMeeting(m);
    }
    // True also for a key that was never started and for a run that failed, so call it only after
    // prepareForMeeting, and check errors or inputs to learn how the run ended.
    bool done(const QString& key = QStringLiteral("m1")) { return !prep->preparingPromptKeys().contains(key); }
};

} // namespace

TEST(MeetingPreparation, GathersTheMaterial)
{
    Rig rig;
    Meeting* m = rig.meeting();
    // Four CRLF line ends in a row must shrink to a single blank line: the check on in.notes below
    // expects "Agenda\n\nSee ".
    m->setNotes(QStringLiteral("Agenda\r\n\r\n\r\n\r\nSee ") + rig.server.address(QStringLiteral("parkdesign.co")) +
                QStringLiteral(" and third.co"));
    rig.person(m, QStringLiteral("MAYA@chenstudio.com"), std::nullopt);           // the user, by address
    rig.person(m, QStringLiteral("maya.c@other.org"), QStringLiteral("Maya"));     // the user, by first name
    rig.person(m, QStringLiteral("jon@parkdesign.co"), QStringLiteral("Jon Park"));
    // The name merely repeats the address, so the line is expected to say "(name not given)";
    // gmail.com is a generic mail domain, so no company domain follows.
    rig.person(m, QStringLiteral("bo@gmail.com"), QStringLiteral("bo@gmail.com"));
    rig.link(m, QStringLiteral("Call"), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    rig.link(m, QStringLiteral("Their site"), QStringLiteral("https://www.parkdesign.co/about"));
    rig.link(m, QStringLiteral("Deck"), QStringLiteral("https://files.example.org/deck"));
    // Both parts of the brief end up in one text, a line each, with the pending item prefixed by
    // "Still pending: ".
    rig.brief = MeetingPreparation::Brief{QStringLiteral("You promised: send the quote"), {QStringLiteral("Share the deck")}};

    rig.prep->prepareForMeeting(m);
    rig.prep->prepareForMeeting(m); // ignored while the first runs
    ASSERT_TRUE(spinUntil([&] { return rig.done(); }));
    // Two calls but one input proves that the second was dropped. It has to be an ASSERT, since
    // inputs[0] is read next.
    ASSERT_EQ(rig.inputs.size(), 1u);
    const PreparationInput& in = rig.inputs[0];
    EXPECT_EQ(in.attendees, (QStringList{"- Jon Park <jon@parkdesign.co> — company domain: parkdesign.co",
                                        "- (name not given) <bo@gmail.com>"}));
    EXPECT_TRUE(in.notes.startsWith(QStringLiteral("Agenda\n\nSee ")));
    // Links first (the meeting link is no site), then the notes: two sites at most, third.co neither read nor listed.
    ASSERT_EQ(in.websites.size(), 0u); // https://www.parkdesign.co/about: no loopback server on 443
    EXPECT_EQ(in.unreadSites, (QList<QUrl>{QUrl(QStringLiteral("https://www.parkdesign.co/about")),
                                          QUrl(QStringLiteral("https://files.example.org/deck"))}));
    // Nothing is left to list as a plain link: the call link is left out and the other two are
    // already reported as unread sites.
    EXPECT_EQ(in.links, QStringList{});
    EXPECT_EQ(in.previous, QStringLiteral("You promised: send the quote\nStill pending: Share the deck"));
    EXPECT_TRUE(in.when.isEmpty());
    EXPECT_EQ(rig.statuses.front(), StatusMessage::neutral(QStringLiteral("Preparing on this computer…")));
    // Index 1 also shows that the ignored second call said nothing; a repeated "Preparing on this
    // computer…" would sit here instead.
    EXPECT_EQ(rig.statuses[1], StatusMessage::neutral(QStringLiteral("Reading their websites…")));
    EXPECT_EQ(rig.statuses.back(), StatusMessage::ok(QStringLiteral("Meeting preparation is ready")));
    EXPECT_EQ(m->preparationPrompt(), QStringLiteral("the prompt"));
}

TEST(MeetingPreparation, ReadsTheCompanySiteAndLogs)
{
    LogCapture log;
    Rig rig;
    rig.account.reset(); // signed out: everyone is an attendee
    Meeting* m = rig.meeting();
    m->setNotes(QStringLiteral("Their site: ") + rig.server.address(QStringLiteral("parkdesign.co")));
    rig.person(m, QStringLiteral("maya@chenstudio.com"), QStringLiteral("Maya Chen"));
    rig.link(m, QStringLiteral("Same site"), rig.server.address(QStringLiteral("www.parkdesign.co"), QStringLiteral("/x")));
    // Both paths serve the same page, so the expected title does not depend on which of the two
    // addresses is fetched.
    rig.server.pages["/x"] = rig.server.pages["/"];
    rig.prep->prepareForMeeting(m);
    ASSERT_TRUE(spinUntil([&] { return rig.done(); }));
    ASSERT_EQ(rig.inputs.size(), 1u);
    const PreparationInput& in = rig.inputs[0];
    ASSERT_EQ(in.websites.size(), 1u);
    EXPECT_EQ(in.websites[0].title, QStringLiteral("Park Design"));
    EXPECT_EQ(in.attendees, QStringList{"- Maya Chen <maya@chenstudio.com> — company domain: chenstudio.com"});
    EXPECT_TRUE(in.links.isEmpty()); // the link's host is a candidate site
    EXPECT_TRUE(log.contains(QStringLiteral("prep prompt: ready for Intro call (1 site(s) read)")));
}

TEST(MeetingPreparation, FailureIsShownAndAMeetingDeletedMidwayIsLeftAlone)
{
    LogCapture log;
    Rig rig;
    Meeting* m = rig.meeting();
    // A prompt from an earlier run is put in place first, to show that a failed run keeps it and
    // does not blank it.
    m->setPreparationPrompt(QStringLiteral("older prompt"));
    rig.fail = true;
    rig.prep->prepareForMeeting(m);
    ASSERT_TRUE(spinUntil([&] { return rig.done(); }));
    // The same text is checked in three places: the error kept under the meeting's key, the last
    // status and the log line. at() throws if no error was kept, which fails the test too.
    EXPECT_EQ(rig.prep->preparationPromptErrors().at(QStringLiteral("m1")),
              QStringLiteral("Couldn't load the summary model: no space"));
    EXPECT_EQ(rig.statuses.back(), StatusMessage::error(QStringLiteral("Couldn't load the summary model: no space")));
    EXPECT_EQ(m->preparationPrompt(), QStringLiteral("older prompt"));
    EXPECT_TRUE(log.contains(QStringLiteral("prep prompt: failed — Couldn't load the summary model: no space")));

    // The next start clears the error; the meeting deleted while the model writes gets nothing.
    rig.fail = false;
    // After this runs m is dangling, so the checks that follow use the key "m1" and the log, not
    // the pointer.
    rig.duringPrompt = [&] { rig.store.erase(rig.store.fetch(QStringLiteral("m1"))); };
    rig.prep->prepareForMeeting(m);
    // Checked before the run has ended: the old error must go when a run starts, not when it
    // succeeds.
    EXPECT_TRUE(rig.prep->preparationPromptErrors().empty());
    ASSERT_TRUE(spinUntil([&] { return rig.done(); }));
    EXPECT_FALSE(rig.store.fetch(QStringLiteral("m1")));
    EXPECT_TRUE(log.contains(QStringLiteral("prep prompt: meeting gone, nothing stored")));
}

TEST(MeetingPreparation, CopyAndTalkingPoints)
{
    Rig rig;
    Meeting* m = rig.meeting();
    // Without a stored prompt the copy request turns into a preparation; the prompt reaches the
    // clipboard check only through the second call below, once one is stored.
    rig.prep->copyPreparationPrompt(m); // no prompt yet: prepares one
    ASSERT_TRUE(spinUntil([&] { return rig.done(); }));
    EXPECT_EQ(rig.statuses.front(), StatusMessage::neutral(QStringLiteral("Preparing on this computer…")));
    EXPECT_EQ(rig.inputs.size(), 1u);
    rig.prep->copyPreparationPrompt(m);
    EXPECT_EQ(rig.clipboard.text(), QStringLiteral("the prompt"));
    EXPECT_EQ(rig.statuses.back(), StatusMessage::ok(QStringLiteral("Preparation prompt copied")));

    rig.clipboard.setText(QString());
    EXPECT_FALSE(rig.prep->addTalkingPointsFromClipboard(m));
    EXPECT_EQ(rig.statuses.back(), StatusMessage::neutral(QStringLiteral("Copy the assistant's talking points first")));
    // Neither the heading nor the two-word bullet counts as a talking point, so the clipboard has
    // text but nothing to add, and the message differs from the one for an empty clipboard.
    rig.clipboard.setText(QStringLiteral("## Heading\n- two words"));
    EXPECT_FALSE(rig.prep->addTalkingPointsFromClipboard(m));
    EXPECT_EQ(rig.statuses.back(), StatusMessage::neutral(QStringLiteral("Nothing to add — copy the talking points first")));
    rig.clipboard.setText(QStringLiteral("- Ask how they **measure** success today"));
    EXPECT_TRUE(rig.prep->addTalkingPointsFromClipboard(m));
    EXPECT_EQ(m->script(), QStringLiteral("Ask how they measure success today"));
    EXPECT_EQ(rig.statuses.back(), StatusMessage::ok(QStringLiteral("Added to the teleprompter")));
    // The clipboard still holds "**measure**" while the script holds the plain word, so the
    // duplicate is found only if the cleaned text is compared.
    EXPECT_FALSE(rig.prep->addTalkingPointsFromClipboard(m));
    EXPECT_EQ(rig.statuses.back(), StatusMessage::neutral(QStringLiteral("Already in the teleprompter")));
}

TEST(MeetingPreparation, WhoCountsAsTheUser)
{
    Rig rig;
    const auto me = [&](const char* email, std::optional<QString> name) {
        return rig.prep->isMe(Person(QString::fromLatin1(email), std::move(name)));
    };
    // The address alone decides here, whatever its letter case; no name is needed.
    EXPECT_TRUE(me("Maya@ChenStudio.com", std::nullopt));
    EXPECT_TRUE(me("m@x.co", QStringLiteral("Maya")));          // one of the names has a single word
    EXPECT_TRUE(me("m@x.co", QStringLiteral("maya chen")));
    // When both names have several words they must match in full: sharing only "Maya", or only
    // "Chen" as in the next check, is not enough.
    EXPECT_FALSE(me("m@x.co", QStringLiteral("Maya Lopez")));
    EXPECT_FALSE(me("m@x.co", QStringLiteral("Jon Chen")));
    // With no name on the account only the address can match, so the "Maya" accepted above is now
    // refused.
    rig.account->name.reset();
    EXPECT_FALSE(me("m@x.co", QStringLiteral("Maya")));
    EXPECT_EQ(MeetingPreparation::genericEmailDomains().size(), 10);
    // The address is written in lower case, and GMAIL.com is still recognised as generic, so no
    // company domain is added.
    EXPECT_EQ(MeetingPreparation::attendeeLine(Person(QStringLiteral("ana@GMAIL.com"), QStringLiteral("Ana Lane"))),
              QStringLiteral("- Ana Lane <ana@gmail.com>"));
}
