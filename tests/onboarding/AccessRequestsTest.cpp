// The application's permission requests: one permission through the one watcher, the calendars asked of the
// calendar service and the address books of the people photos before the watcher reads again; a stand-in's
// permissions ask nothing and the log says so; an asker gone leaves the watcher reading at once.
#include "onboarding/AccessRequests.h"

#include "core/PermissionWatch.h"
#include "doubles/FakeAddressBook.h"
#include "doubles/FakeDesktopCalendar.h"
#include "doubles/FakeLinkOpener.h"
#include "doubles/FakePermissionProbe.h"
#include "doubles/ServiceFakes.h"
#include "google/PeopleImages.h"
#include "platform/Clipboard.h"
#include "platform/UserDefaults.h"
#include "services/DesktopCalendarServices.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"

#include <QCoroTask>
#include <QDateTime>
#include <gtest/gtest.h>

namespace {
using Kind = Permissions::Kind;
using G = DesktopGrant;

// A Google service whose only client is the people photos over an address book the test holds, reading the
// photos recorded as missing from `defaults`.
class PhotosGoogle final : public GoogleServicing {
public:
    PhotosGoogle(AddressBook& book, UserDefaults& defaults) : people({.defaults = &defaults, .addressBook = &book}) {}
    GoogleClients clients() override { return {.people = &people}; }
    QString clientIdentifier() const override { return {}; }
    void restore(std::function<void(const GoogleAuthResult&)>) override {}
    void signIn(std::function<void(const GoogleAuthResult&)>) override {}
    void signOut(std::function<void()>) override {}
    void createSpace(std::function<void(const std::optional<QString>&)>) override {}
    void retryPhotoMisses() override {}
    PeopleImages people;
};

// The watcher over desktop answers the test sets, the settings pages it opens recorded.
struct Watch {
    std::shared_ptr<FakePermissionAnswers> answers = std::make_shared<FakePermissionAnswers>();
    MemoryUserDefaults defaults;
    std::vector<SystemSettings::Pane> panes;
    std::unique_ptr<PermissionWatch> watch;
    Watch()
    {
        Permissions::Options o;
        o.openPane = [this](SystemSettings::Pane p) { panes.push_back(p); };
        watch = std::make_unique<PermissionWatch>(std::make_unique<FakePermissionProbe>(answers), defaults, std::move(o));
        watch->watcher()->refresh();
    }
    Permissions& watcher() { return *watch->watcher(); }
    void settle() { ASSERT_TRUE(spinUntil([this] { return !watcher().reading(); })); }
};
} // namespace

TEST(AccessRequests, WithoutAWatcherNothingIsAskedAndTheLogSaysSo)
{
    LogCapture log;
    FakePermissions permissions;
    FakeCalendar calendar;
    FakeGoogle google;
    AccessRequests access(permissions, calendar, google);
    access.grant(Kind::calendar);
    access.grant(QStringLiteral("contacts"));
    access.grant(QStringLiteral("nonsense"));
    const QStringList lines = log.messages().filter(QStringLiteral("not asked for"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("permissions: no permission watcher — calendar not asked for"),
                                  QStringLiteral("permissions: no permission watcher — contacts not asked for")}));
    EXPECT_FALSE(QCoro::waitFor(access.requestContacts())) << "no people photos: nothing to grant";
}

TEST(AccessRequests, TheCalendarsAreAskedOfTheCalendarServiceBeforeTheStatesAreRead)
{
    Watch w;
    EXPECT_EQ(w.watcher().state(Kind::calendar), Permissions::State::needed);
    MemoryClipboard clipboard;
    auto store = std::make_unique<FakeDesktopCalendar>();
    FakeDesktopCalendar* desktop = store.get();
    desktop->accessState = DesktopCalendar::Access::notDetermined;
    DesktopCalendarServices calendar(DesktopCalendarServices::Options{std::move(store), std::make_unique<FakeLinkOpener>(),
                                                                      &clipboard, nullptr, nullptr, nullptr, {}, false});
    MemoryUserDefaults defaults;
    calendar.attach({.defaults = &defaults});
    FakeGoogle google;
    AccessRequests access(*w.watch, calendar, google);

    // The desktop grants the calendars when the calendar service asks for them.
    w.answers->calendar = G::granted;
    access.grant(Kind::calendar);
    EXPECT_EQ(desktop->accessRequests, 1);
    w.settle();
    EXPECT_EQ(w.watcher().state(Kind::calendar), Permissions::State::granted);
    EXPECT_TRUE(w.panes.empty()) << "granted: no settings page opens";

    // Other kinds are the watcher's alone.
    access.grant(QStringLiteral("microphone"));
    w.settle();
    EXPECT_EQ(desktop->accessRequests, 1);
    ASSERT_EQ(w.panes.size(), 1u) << "no microphone: the sound settings open";
    EXPECT_EQ(w.panes[0], SystemSettings::Pane::microphone);
}

TEST(AccessRequests, TheAddressBooksAreAskedOfThePeoplePhotosAndMissesAreLookedForAgainOnlyWhenGranted)
{
    struct Case {
        const char* name;
        bool granted;
        size_t panes;
    };
    const Case cases[] = {{"granted", true, 0}, {"refused", false, 1}};
    for (const Case& c : cases) {
        Watch w;
        FakeAddressBook book;
        book.grantOnRequest = c.granted;
        // One photo recorded as missing a moment ago (Google had none).
        MemoryUserDefaults photos;
        const QString missing = QStringLiteral("bo@example.com");
        photos.setValue(QStringLiteral("mivo.people.photoURLs"), QVariantMap{{missing, QString()}});
        photos.setValue(QStringLiteral("mivo.people.photoMissAt"),
                        QVariantMap{{missing, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0}});
        PhotosGoogle google(book, photos);
        FakeCalendar calendar;
        AccessRequests access(*w.watch, calendar, google);
        w.answers->contacts = c.granted ? G::granted : G::needed;
        access.grant(Kind::contacts);
        ASSERT_TRUE(spinUntil([&] { return book.requests == 1; })) << c.name;
        w.settle();
        EXPECT_EQ(photos.value(QStringLiteral("mivo.people.photoMissAt")).toMap().contains(missing), !c.granted)
            << c.name << ": the photos recorded as missing are looked for again";
        EXPECT_EQ(w.panes.size(), c.panes) << c.name << ": no address books afterwards, their settings page opens";
    }
}

TEST(AccessRequests, AWatcherWhoseAskerIsGoneReadsAtOnce)
{
    Watch w;
    FakeCalendar calendar;
    FakeAddressBook book;
    MemoryUserDefaults photos;
    PhotosGoogle google(book, photos);
    { AccessRequests gone(*w.watch, calendar, google); }
    w.answers->contacts = G::granted;
    w.watcher().request(Kind::contacts);
    w.settle();
    EXPECT_EQ(book.requests, 0) << "nobody asks the address books";
    EXPECT_EQ(w.watcher().state(Kind::contacts), Permissions::State::granted);
}
