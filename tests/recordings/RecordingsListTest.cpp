/*
 * Exercises the recordings list model through its two ways of filling and its preparatory read.
 * Tests hand it meetings and screenshots with replace, let reload pick them from a library, or
 * have makeRecordsInTurns prepare records without adding rows. Model checks and signal spies are
 * attached before the first fill, so they see every change from an empty list onwards. The list
 * deals in plain pointers to meetings the store made, so each store is declared ahead of the list
 * and outlives it. A deliberately broken model shows that the model check itself reports errors.
 */
#include "recordings/RecordingsList.h"

#include "base/TimeSource.h"
#include "library/MeetingStore.h"
#include "services/StoreLibrary.h"
#include "support/ModelCheck.h"
#include "support/SpinUntil.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Keeps its store in memory with autosave off. The meetings it hands out belong to that store, so
// they must not be used after this object is gone.
struct Library {
    MeetingStore store{MeetingStore::Options{.inMemory = true, .autosave = false}};
    Meeting* meeting(const QString& title, double seconds, bool video)
    {
        Meeting* m = store.adHocMeeting(title);
        m->setDurationSeconds(seconds);
        // Only the filename is set and no movie is written, so hasVideo is tested here without a
        // file behind it.
        if (video)
            m->setVideoFilename(title + QStringLiteral(".mov"));
        return m;
    }
};

} // namespace

TEST(RecordingsList, RowsCarryEachMeetingsRolesInOrder)
{
    Library library;
    RecordingsList list;
    ModelCheck check(&list);
    Meeting* first = library.meeting(QStringLiteral("Design review"), 750, true);
    Meeting* second = library.meeting(QStringLiteral("Standup"), 0, false);
    ASSERT_TRUE(list.replace({first, second}, {}));

    ASSERT_EQ(list.rowCount(), 2);
    const QHash<int, QByteArray> roles = list.roleNames();
    // Looks a role up by its name. QHash::key gives 0 for a name it lacks, which is
    // Qt::DisplayRole, so a misspelt role would quietly read the title instead of failing.
    auto at = [&](int row, const char* role) { return list.data(list.index(row), roles.key(role)); };
    EXPECT_EQ(at(0, "key").toString(), first->key());
    EXPECT_EQ(at(0, "title").toString(), QStringLiteral("Design review"));
    EXPECT_EQ(at(0, "created").toDateTime(), first->createdAt());
    // 750 seconds is 12.5 minutes; the label drops the half minute rather than rounding up to 13.
    EXPECT_EQ(at(0, "duration").toString(), QStringLiteral("12 min"));
    EXPECT_TRUE(at(0, "hasVideo").toBool());
    EXPECT_EQ(at(1, "title").toString(), QStringLiteral("Standup"));
    EXPECT_EQ(at(1, "duration").toString(), QString()) << "no length yet reads empty";
    EXPECT_FALSE(at(1, "hasVideo").toBool());
    EXPECT_EQ(list.data(list.index(0), Qt::DisplayRole), at(0, "title"));
    // With two rows the valid rows are 0 and 1, so index(2) is itself an invalid index and data
    // must cope with that.
    EXPECT_FALSE(list.data(list.index(2), roles.key("title")).isValid()) << "outside the list";
    EXPECT_FALSE(list.data(list.index(0), Qt::UserRole + 99).isValid()) << "an unknown role";
}

TEST(RecordingsList, ARefillResetsOnlyWhatChanged)
{
    Library library;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    Meeting* a = library.meeting(QStringLiteral("A"), 60, true);
    Meeting* b = library.meeting(QStringLiteral("B"), 60, true);
    Resource* shot = library.store.addScreenshot(picture, a);
    ASSERT_NE(shot, nullptr);

    RecordingsList list;
    ModelCheck check(&list);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy counts(&list, &RecordingsList::countChanged);
    QSignalSpy changes(&list, &RecordingsList::changed);

    // One refill and what must hold after it. The spies are never cleared, so resets and counts
    // are running totals, not the signals of that step alone.
    struct Step {
        const char* what;
        std::vector<Meeting*> meetings;
        std::vector<Resource*> shots;
        bool changed;
        int resets, counts;
    };
    // Each step starts from the list the previous one left, so their order matters. Reversing {a,
    // b} takes resets from 1 to 2 but leaves counts at 1, because the size is still two; a change
    // of screenshots alone moves neither.
    const std::vector<Step> steps = {
        {"two meetings", {a, b}, {}, true, 1, 1},
        {"the same meetings again", {a, b}, {}, false, 1, 1},
        {"a screenshot only", {a, b}, {shot}, true, 1, 1},
        {"the same order reversed", {b, a}, {shot}, true, 2, 1},
        {"one hidden", {a}, {shot}, true, 3, 2},
        {"nothing left", {}, {}, true, 4, 3},
        {"still nothing", {}, {}, false, 4, 3},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(list.replace(step.meetings, step.shots), step.changed) << step.what;
        EXPECT_EQ(list.meetings(), step.meetings) << step.what;
        EXPECT_EQ(list.screenshots(), step.shots) << step.what;
        EXPECT_EQ(list.count(), int(step.meetings.size())) << step.what;
        EXPECT_EQ(resets.count(), step.resets) << step.what;
        EXPECT_EQ(counts.count(), step.counts) << step.what;
    }
    // Five of the seven steps expect replace to return true, and changed must fire once for each
    // of them, including the screenshots-only step that resets nothing.
    EXPECT_EQ(changes.count(), 5);
}

// The first frame's short list reads only the screenshots of the meetings it read, unless it read them all; the whole
// list reads every screenshot.
TEST(RecordingsList, TheNewestRowsReadOnlyTheirOwnScreenshots)
{
    // Declared first so that the virtual clock is in place before the store stamps anything and
    // outlives the library.
    ScopedVirtualTime time;
    StoreLibrary library(std::make_unique<MeetingStore>(MeetingStore::Options{.inMemory = true, .autosave = false}));
    MeetingStore& store = *library.meetingStore();
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    std::vector<Meeting*> meetings;
    std::vector<std::vector<Resource*>> shots;
    for (int i = 0; i < 4; ++i) {
        // Moving the clock before each meeting, and again before each screenshot, gives them
        // distinct times, so "newest" has one definite answer.
        time.clock.advance(60'000);
        Meeting* m = store.adHocMeeting(QStringLiteral("Call %1").arg(i));
        m->setVideoFilename(QStringLiteral("call-%1.mov").arg(i));
        store.save();
        meetings.push_back(m);
        shots.emplace_back();
        for (int n = 0; n < 2; ++n) {
            time.clock.advance(1000);
            shots.back().push_back(store.addScreenshot(picture, m));
            ASSERT_NE(shots.back().back(), nullptr);
        }
    }
    // A meeting without a recording keeps its screenshot out of the short list too.
    Meeting* plain = store.adHocMeeting(QStringLiteral("No recording"));
    store.save();
    Resource* plainShot = store.addScreenshot(picture, plain);
    ASSERT_NE(plainShot, nullptr);

    // An empty newest asks for the whole list. Expected screenshots run newest first, so
    // shots[3][1], taken a second after shots[3][0], leads.
    const struct {
        std::optional<int> newest;
        QSet<QString> hidden;
        std::vector<Resource*> shots;
    } cases[] = {
        {1, {}, {shots[3][1], shots[3][0]}},
        {2, {}, {shots[3][1], shots[3][0], shots[2][1], shots[2][0]}},
        // A hidden meeting is not read, and neither are its pictures.
        {1, {meetings[3]->key()}, {shots[2][1], shots[2][0]}},
        {0, {}, {}},
        // Every recording read (fewer than asked for): the whole list, with every screenshot it shows.
        {5, {}, store.screenshots()},
        {std::nullopt, {}, store.screenshots()},
    };
    for (const auto& c : cases) {
        // -1 stands for "no limit" in the failure trace, since no case asks for a negative number.
        SCOPED_TRACE(c.newest ? *c.newest : -1);
        RecordingsList list;
        list.reload(library, c.hidden, c.newest);
        EXPECT_EQ(list.screenshots(), c.shots);
    }
    // Four recordings with two screenshots each, plus the one of the meeting without a recording:
    // 4 * 2 + 1 = 9.
    EXPECT_EQ(store.screenshots().size(), 9u);
    // A null entry among the meetings is passed over and adds no screenshots.
    EXPECT_EQ(store.screenshots(std::vector<Meeting*>{plain, nullptr}), std::vector<Resource*>{plainShot});
}

namespace {
// A list that announces one new row and then grows by two: the model check must catch it.
class MiscountingList : public QAbstractListModel {
public:
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    [[nodiscard]] QVariant data(const QModelIndex&, int) const override { return {}; }
    void grow()
    {
        // The range 0 to 0 announces a single row, so a listener expects 2 + 1 = 3 rows, while
        // rowCount answers 4 once the insertion ends.
        beginInsertRows({}, 0, 0);
        m_rows += 2;
        endInsertRows();
    }

private:
    int m_rows = 2;
};
} // namespace

TEST(ModelCheck, ComplainsAboutAModelThatBreaksTheRules)
{
    MiscountingList list;
    ModelCheck check(&list);
    EXPECT_TRUE(check.takeComplaints().isEmpty()) << "nothing wrong yet";
    list.grow();
    const QStringList complaints = check.takeComplaints();
    // An assert rather than an expect, because first() below needs a list that is not empty.
    ASSERT_FALSE(complaints.isEmpty()) << "one row announced, two added";
    EXPECT_TRUE(complaints.first().contains(QStringLiteral("rowCount"))) << complaints.first().toStdString();
}

// The launch makes the recordings' records a piece a turn: the first piece at once, each next one a turn later,
// then the whole read; the list itself is left alone meanwhile, and nothing more runs once it is gone.
TEST(RecordingsList, RecordsAreMadeAPieceATurnThenTheWholeReadRuns)
{
    StoreLibrary library(std::make_unique<MeetingStore>(MeetingStore::Options{.inMemory = true, .autosave = false}));
    library.trace = std::make_shared<ServiceTrace>();
    for (int i = 0; i < 5; ++i)
        library.meetingStore()->adHocMeeting(QStringLiteral("Take %1").arg(i))->setVideoFilename(QStringLiteral("t%1.mov").arg(i));
    // Reads the trace afresh at each call, so clearing the calls between the two blocks starts the
    // count again from zero.
    const auto pieces = [&] { return library.trace->calls.count(QStringLiteral("store.recordedMeetingsPiece")); };
    {
        RecordingsList list;
        bool whole = false;
        QObject::connect(&list, &RecordingsList::recordsMade, [&] { whole = true; });
        list.makeRecordsInTurns(library, 2);
        // No event loop has run since the call, so a count of 1 shows that the first piece is made
        // inside makeRecordsInTurns itself.
        EXPECT_EQ(pieces(), 1) << "the first piece at once, the others in later turns";
        ASSERT_TRUE(spinUntil([&] { return whole; }));
        EXPECT_EQ(pieces(), 3) << "2, 2 and the last 1";
        EXPECT_EQ(list.count(), 0) << "the pieces leave the list as it is";
    }
    library.trace->calls.clear();
    {
        bool whole = false;
        auto list = std::make_unique<RecordingsList>();
        QObject::connect(list.get(), &RecordingsList::recordsMade, [&] { whole = true; });
        list->makeRecordsInTurns(library, 2);
        // Destroyed before control returns to the event loop, while four rounds' worth of work is
        // still short of done: only 2 of the 5 records have been asked for.
        list.reset();
        QElapsedTimer waited;
        waited.start();
        // The result is ignored on purpose: the wait just keeps the event loop turning for over 50
        // ms of real time, giving any leftover piece the chance to run and be counted.
        spinUntil([&] { return waited.elapsed() > 50; });
        EXPECT_EQ(pieces(), 1) << "no piece once the list is gone";
        EXPECT_FALSE(whole);
    }
}
