// The signed-in user among a meeting's people: which shown names mean the user, the user's first name from the
// account, and the meeting's other people in display-name order.
#include "speakers/MeetingPeople.h"
#include "NamingFixture.h"

#include <gtest/gtest.h>

TEST(MeetingPeople, WhichNamesMeanTheUser)
{
    struct Case {
        const char* name;
        std::optional<QString> first;
        bool you;
    };
    const std::vector<Case> cases{
        {"you", std::nullopt, true},           // "you" needs no name
        {"You", std::nullopt, true},
        {"YOU (presenting)", std::nullopt, true},
        {"Dana", QString("Dana"), true},       // the same first name, any letter case
        {"dana Walsh", QString("Dana"), true}, // only the first word counts
        {"Danaa", QString("Dana"), true},      // one letter more at the end of a name of four letters or more
        {"Rebeccas", QString("Rebecca"), true},
        {"Rebec", QString("Rebecca"), false},  // two letters short
        {"Danb", QString("Dana"), false},      // one letter different, not one more
        {"Dan", QString("Dana"), false},       // one letter short of four: too short to tell
        {"Da", QString("Dana"), false},
        {"Lee", QString("Dana"), false},
        {"Bo", QString("Bo"), false},          // a first name of two letters means nobody
        {"Boo", QString("Bo"), false},
        {"", QString("Dana"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingPeople::isYou(QString::fromUtf8(c.name), c.first), c.you)
            << c.name << " / " << c.first.value_or(QStringLiteral("-")).toStdString();
}

TEST(MeetingPeople, TheUsersFirstNameComesFromTheAccountsName)
{
    EXPECT_EQ(MeetingPeople::myFirstName(MailAccount{"rebecca@example.com", QString("  Rebecca Anne Walsh")}), QString("Rebecca"));
    EXPECT_EQ(MeetingPeople::myFirstName(std::nullopt), std::nullopt) << "signed out";
    EXPECT_EQ(MeetingPeople::myFirstName(MailAccount{"rebecca@example.com", std::nullopt}), std::nullopt);
    EXPECT_EQ(MeetingPeople::myFirstName(MailAccount{"rebecca@example.com", QString()}), std::nullopt);
    EXPECT_EQ(MeetingPeople::myFirstName(MailAccount{"rebecca@example.com", QString("   ")}), std::nullopt);
    EXPECT_EQ(MeetingPeople::myFirstName(MailAccount{"rebecca@example.com", QString("rebecca@example.com")}), std::nullopt)
        << "an address is no name";
}

TEST(MeetingPeople, TheOthersAreEveryoneButTheUserByDisplayName)
{
    NamingFixture fx; // for its library
    Meeting* meeting = fx.addMeeting(QStringLiteral("call:P1"), QStringLiteral("Review"));
    Person* tomas = fx.store->insert(std::make_unique<Person>(QStringLiteral("tomas@example.com"), QStringLiteral("Tomas Okafor")));
    Person* me = fx.store->insert(std::make_unique<Person>(QStringLiteral("rebecca@example.com"), QStringLiteral("Rebecca Walsh")));
    Person* priya = fx.store->insert(std::make_unique<Person>(QStringLiteral("priya@example.com"), QStringLiteral("Priya Raman")));
    for (Person* p : {tomas, me, priya})
        fx.store->addPerson(meeting, p);

    EXPECT_EQ(MeetingPeople::others(*meeting, std::nullopt), (std::vector<Person*>{priya, me, tomas})) << "signed out";
    // The account's address is matched in lower case, as people's addresses are stored.
    EXPECT_EQ(MeetingPeople::others(*meeting, MailAccount{QStringLiteral("Rebecca@Example.com"), std::nullopt}),
              (std::vector<Person*>{priya, tomas}));
}
