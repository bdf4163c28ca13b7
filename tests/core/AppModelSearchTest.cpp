#include "services/LibrarySearch.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

namespace {

// The application model over the real search and the fixture's library, started.
struct SearchingModel {
    ScopedVirtualTime time;
    FixtureAppModel f{[] {
        FixtureAppModel::Options options;
        options.librarySearch = true;
        return options;
    }()};
    MeetingSearch& search = f.librarySearch->controller();

    SearchingModel()
    {
        f->start();
        time.clock.advance(0);
    }

    // Lets a started refresh end.
    bool settled() { return spinUntil([this] { return !search.busy(); }); }

    // The meetings whose passages a query finds now.
    QStringList found(const QString& query)
    {
        search.setQuery(query);
        search.find();
        if (!spinUntil([this] { return !search.searching(); }))
            return {QStringLiteral("<search never ended>")};
        QStringList keys;
        for (const SearchHit& hit : search.hits())
            if (!keys.contains(hit.passage().source.meetingKey))
                keys << hit.passage().source.meetingKey;
        return keys;
    }

    // The pause that gathers edits runs out.
    void afterEdits() { time.clock.advance(1500); }
};

} // namespace

TEST(AppModelSearch, LaunchIndexesTheLibraryAndEditedNotesBecomeFindable)
{
    SearchingModel s;
    ASSERT_TRUE(s.settled());
    EXPECT_TRUE(s.search.ready()) << "the launch refresh indexed the empty library";

    Meeting* m = s.f.addMeeting(QStringLiteral("event:m"), QStringLiteral("Roadmap"));
    m->setNotes(QStringLiteral("We agreed the pelican budget."));
    s.time.clock.advance(1000);
    EXPECT_FALSE(s.search.busy()) << "edits are gathered before indexing";
    s.afterEdits();
    ASSERT_TRUE(s.settled());
    EXPECT_EQ(s.found(QStringLiteral("pelican")), QStringList{QStringLiteral("event:m")});

    // A second edit replaces the first in the index.
    m->setNotes(QStringLiteral("Walrus timeline instead."));
    s.afterEdits();
    ASSERT_TRUE(s.settled());
    EXPECT_EQ(s.found(QStringLiteral("walrus")), QStringList{QStringLiteral("event:m")});
    EXPECT_TRUE(s.found(QStringLiteral("pelican")).isEmpty());
}

TEST(AppModelSearch, ATakeOrCallDefersIndexingUntilItEndsAndAFiledTakeIsIndexed)
{
    SearchingModel s;
    ASSERT_TRUE(s.settled());

    // While a take records, edits wait; the take's end brings the index up to date.
    s.f.capture->setState(CaptureState::recording());
    Meeting* m = s.f.addMeeting(QStringLiteral("event:take"), QStringLiteral("Standup"));
    m->setScript(QStringLiteral("Mention the flamingo launch."));
    s.afterEdits();
    EXPECT_FALSE(s.search.busy());
    EXPECT_FALSE(s.search.ready()) << "a take pauses the index";
    s.f.capture->setState(CaptureState::idle());
    emit s.f.capture->takeFiled(QStringLiteral("event:take"));
    ASSERT_TRUE(s.settled());
    EXPECT_EQ(s.found(QStringLiteral("flamingo")), QStringList{QStringLiteral("event:take")});

    // The same for a detected call.
    s.f.calls->setCurrent(DetectedCall{QStringLiteral("Meet"), QStringLiteral("https://meet.example/abc"), {}});
    m->setNotes(QStringLiteral("Capybara follow-up."));
    s.afterEdits();
    EXPECT_FALSE(s.search.busy());
    s.f.calls->setCurrent(std::nullopt);
    ASSERT_TRUE(s.settled());
    s.afterEdits(); // what the call itself changed in the library
    ASSERT_TRUE(s.settled());
    EXPECT_EQ(s.found(QStringLiteral("capybara")), QStringList{QStringLiteral("event:take")});
}
