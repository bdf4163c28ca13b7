/*
 * Runs PeopleImages against a fake Google server, a fake address book and the fixture's stored
 * defaults, and checks where a picture comes from and what is remembered about it. A request to
 * image() starts a look-up and answers from what is already known, so the tests ask, spin until
 * isLookingUp() turns false, and ask again. The defaults outlive a single PeopleImages, which lets
 * a second one built over them play the next run. Requests counted by the server show whether an
 * answer came from memory, the book or Google.
 */
#include "Await.h"
#include "FakeGoogle.h"
#include "doubles/FakeAddressBook.h"
#include "google/GooglePeopleService.h"
#include "google/PeopleImages.h"

#include <QBuffer>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {
// Encodes a one-colour square in memory. The side is what the tests recognise a picture by, or
// what pushes it over the size limit.
QByteArray png(int side, Qt::GlobalColor color)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
// The options hand out pointers to this fixture's members, so a Photos must outlive each
// PeopleImages built from it. The base class is constructed first, which is why people can be
// initialised from *auth.
struct Photos : AuthFixture {
    explicit Photos(FakeGoogleServer& server) : AuthFixture(server), people(*auth)
    {
        storeRefreshToken();
        grant({"/auth/contacts.readonly"});
        // The access token is good for an hour, so no look-up has to refresh it first.
        auth->setAccessTokenForTesting(QStringLiteral("warm"), QDateTime::currentDateTime().addSecs(3600));
        people.setWarmUpPauseMs(0);
    }
    // Each call builds a new object with nothing in memory but the same defaults, server and book.
    // Without withGoogle the google pointer stays as the class sets it.
    std::unique_ptr<PeopleImages> images(bool withGoogle = true)
    {
        PeopleImages::Options o;
        o.defaults = &defaults;
        o.network = &network;
        o.addressBook = &book;
        o.allowLoopbackHttp = true;
        auto p = std::make_unique<PeopleImages>(o);
        if (withGoogle)
            p->google = &people;
        return p;
    }
    // Asks until the look-up has ended.
    static std::optional<QImage> settle(PeopleImages& images, const QString& email)
    {
        // The first call is made only to start the look-up; its answer is dropped because the
        // picture may not be there yet.
        images.image(email);
        spinUntil([&] { return !images.isLookingUp(email); });
        return images.image(email);
    }
    GooglePeopleService people;
    FakeAddressBook book;
};
const QString savedContacts = QStringLiteral("/v1/people:searchContacts");
} // namespace

TEST(PeopleImages, AddressBookFirstThenGoogleWithOneLookupAndRememberedAddresses)
{
    FakeGoogleServer server;
    Photos f(server);
    f.book.isAuthorized = true;
    f.book.photos["book@x.com"] = png(8, Qt::red);
    auto images = f.images();
    EXPECT_FALSE(images->image(QString()));
    images->image(QStringLiteral("Book@X.com"));
    // Asked again before waiting, so the second spelling has to join the first look-up instead of
    // starting its own.
    images->image(QStringLiteral("book@x.com"));
    ASSERT_TRUE(spinUntil([&] { return !images->isLookingUp("book@x.com"); }));
    ASSERT_TRUE(images->image(QStringLiteral("BOOK@x.com")));
    EXPECT_EQ(f.book.lookups, 1) << "one entry for every spelling, one look-up";
    EXPECT_TRUE(server.requests.empty()) << "the address book answered";

    // Not in the book: Google's picture address, downloaded without credentials and remembered.
    server.standing[savedContacts] = {200, QStringLiteral(R"({"results":[{"person":{"emailAddresses":[{"value":"g@x.com"}],"photos":[{"url":"%1/pic/g"}]}}]})")
                                       .arg(server.base().toString()).toUtf8()};
    // The person's url ends in /pic/g but the download goes to /pic/g=s256-c, so the answer has to
    // stand under the longer path, which is also the form that is remembered.
    server.standing["/pic/g=s256-c"] = {200, png(16, Qt::blue), "image/png"};
    const auto photo = Photos::settle(*images, QStringLiteral("g@x.com"));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width(), 16);
    EXPECT_FALSE(server.to("/pic/g=s256-c")[0].headers.count("authorization"));
    EXPECT_EQ(f.defaults.value("mivo.people.photoURLs").toMap().value("g@x.com").toString(),
              server.base().toString() + "/pic/g=s256-c");

    // The next run downloads the remembered address without asking Google; a failed download stores nothing.
    const int searches = server.count(savedContacts);
    // Replaced before the next run starts, so its download of the remembered address fails with a
    // 500.
    server.standing["/pic/g=s256-c"] = {500, "gone"};
    auto nextRun = f.images();
    EXPECT_FALSE(Photos::settle(*nextRun, QStringLiteral("g@x.com")));
    EXPECT_EQ(server.count(savedContacts), searches);
    // A failed download must not cost the remembered address, or one server error would force a
    // new search later.
    EXPECT_TRUE(f.defaults.value("mivo.people.photoURLs").toMap().contains("g@x.com"));
}

TEST(PeopleImages, MissesExpireAfterThirtyMinutesAndRetryForgetsThem)
{
    FakeGoogleServer server;
    Photos f(server);
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    f.defaults.setValue("mivo.people.photoURLs", QVariantMap{{"fresh@x.com", ""}, {"stale@x.com", ""}, {"timeless@x.com", ""}});
    f.defaults.setValue("mivo.people.photoMissAt", QVariantMap{{"fresh@x.com", now - 29 * 60}, {"stale@x.com", now - 31 * 60}});
    server.standing[savedContacts] = {200, R"({"results":[]})"};
    server.standing["/v1/otherContacts:search"] = {200, R"({"results":[]})"};
    auto images = f.images();
    EXPECT_FALSE(Photos::settle(*images, QStringLiteral("fresh@x.com")));
    EXPECT_EQ(server.requests.size(), 0u) << "a 29-minute-old miss is still a miss";
    EXPECT_FALSE(Photos::settle(*images, QStringLiteral("stale@x.com")));
    EXPECT_EQ(server.to(savedContacts).back().item("query"), QStringLiteral("stale@x.com"));
    // The server keeps the requests of the whole test, so each step compares with a count taken
    // just before it.
    const size_t asked = server.requests.size();
    EXPECT_FALSE(Photos::settle(*images, QStringLiteral("timeless@x.com")));
    EXPECT_GT(server.requests.size(), asked) << "a miss without a time is looked up again";
    EXPECT_TRUE(f.defaults.value("mivo.people.photoMissAt").toMap().contains("stale@x.com"));

    // A known miss answers none without a new look-up until the misses are forgotten.
    const size_t known = server.requests.size();
    EXPECT_FALSE(images->image(QStringLiteral("stale@x.com")));
    EXPECT_EQ(server.requests.size(), known);
    images->retryMisses();
    EXPECT_TRUE(f.defaults.value("mivo.people.photoMissAt").toMap().isEmpty());
    EXPECT_FALSE(Photos::settle(*images, QStringLiteral("stale@x.com")));
    EXPECT_GT(server.requests.size(), known);

    // Without the contacts scope there is no Google look-up at all.
    f.defaults.remove("mivo.grantedScopes");
    const size_t before = server.requests.size();
    EXPECT_FALSE(Photos::settle(*images, QStringLiteral("new@x.com")));
    EXPECT_EQ(server.requests.size(), before);
    EXPECT_EQ(contactPhotoSource(false, false), QStringLiteral("Allow Contacts to show real faces for the people you meet."));
}

TEST(PeopleImages, OnlySecureAddressesAndPicturesWithinTheLimits)
{
    FakeGoogleServer server;
    Photos f(server);
    // Built by hand, without address book or Google, so the remembered addresses are the only
    // source and a picture can come from nowhere else.
    PeopleImages::Options o;
    o.defaults = &f.defaults;
    o.network = &f.network;
    // With a limit of 64 the 8-pixel picture passes and the 200-pixel one is refused.
    o.maxPictureSide = 64;
    // http on 127.0.0.1 is not allowed here: the remembered address is never fetched.
    f.defaults.setValue("mivo.people.photoURLs", QVariantMap{{"a@x.com", server.base().toString() + "/pic/a"},
                                                             {"big@x.com", server.base().toString() + "/pic/big"}});
    server.standing["/pic/a"] = {200, png(8, Qt::green), "image/png"};
    {
        PeopleImages strict(o);
        EXPECT_FALSE(Photos::settle(strict, QStringLiteral("a@x.com")));
        EXPECT_EQ(server.count("/pic/a"), 0);
    }
    o.allowLoopbackHttp = true;
    PeopleImages images(o);
    // The picture's own side is checked; the reader's process-wide allocation limit is the start-up's, untouched.
    const int limit = QImageReader::allocationLimit();
    // An arbitrary marker: code that set the limit itself would leave another number. It is put
    // back afterwards because the limit holds for the whole process and would reach later tests.
    QImageReader::setAllocationLimit(37);
    EXPECT_TRUE(Photos::settle(images, QStringLiteral("a@x.com")));
    EXPECT_EQ(QImageReader::allocationLimit(), 37);
    QImageReader::setAllocationLimit(limit);
    server.standing["/pic/big"] = {200, png(200, Qt::green), "image/png"};
    EXPECT_FALSE(Photos::settle(images, QStringLiteral("big@x.com"))) << "larger than the decode limit";
}
