#include "recordings/RecordingsPage.h"

#include "base/TimeSource.h"
#include "doubles/ServiceFakes.h"
#include "library/MeetingStore.h"
#include "recordings/RecordingEdits.h"
#include "recordings/RecordingsList.h"
#include "services/AppSettings.h"
#include "services/Navigation.h"
#include "support/ModelCheck.h"
#include "support/TestFiles.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A page's rows as text: a day's divider as its label and count, a row as its key.
QStringList rowsOf(const RecordingsPage& page)
{
    QStringList out;
    for (int i = 0; i < page.rowCount(); ++i) {
        const auto at = [&](const char* role) { return page.data(page.index(i), page.roleNames().key(role)).toString(); };
        out << (at("kind") == QLatin1String("divider") ? at("label") + QLatin1Char('(') + at("countText") + QLatin1Char(')') : at("key"));
    }
    return out;
}

// What the page asked the application to do: the deletions and the rename (applied to the store, as the
// application's are).
struct Edits final : RecordingEdits {
    MeetingStore* store = nullptr;
    std::vector<std::pair<QStringList, int>> deleted; // keys (and screenshot count), videos-only as -1
    QStringList opened;                                // the screenshots opened, by id text
    void openResource(Resource* r) override { opened << r->idText(); }
    void rename(Meeting* m, const QString& title) override { store->rename(m, title); }
    void deleteMeeting(Meeting*) override {}
    void deleteVideo(Meeting*) override {}
    void deleteScreenshot(Resource*) override {}
    void deleteRecordings(const std::vector<Meeting*>& ms, const std::vector<Resource*>& shots, bool videos) override
    {
        QStringList keys;
        for (const Meeting* m : ms)
            keys << m->key();
        deleted.push_back({keys, videos ? -1 : int(shots.size())});
    }
};

// The page's clock: a fixed local noon, so no run of these tests straddles midnight whenever it runs.
const QDateTime now(QDate(2026, 6, 10), QTime(12, 0));

// A library of recordings at set times (each with a movie of 1000 bytes), the page over it with the
// application's settings record and a capture, and what the page asked the application to do.
struct Page {
    ScopedVirtualTime time; // first: it outlives the page, which keeps a check on it
    QTemporaryDir dir;
    MeetingStore store{MeetingStore::Options{.supportFolder = dir.path(), .inMemory = true, .autosave = false}};
    RecordingsList list;
    AppSettings settings{AppSettings::Options{}};
    FakeCapture capture;
    Edits edits;
    std::vector<std::pair<QStringList, int>>& deleted = edits.deleted;
    // Where a row opens its meeting (not attached: it only keeps the place).
    Navigation navigation;
    std::unique_ptr<RecordingsPage> page;

    explicit Page(const QDateTime& at = now)
    {
        time.clock.setNow(at);
        edits.store = &store;
        settings.edit([](Settings& s) {
            s.recordShortcut = KeyCombo{15, {KeyCombo::Modifiers::control | KeyCombo::Modifiers::shift}};
            s.screenshotShortcut = KeyCombo{1, {KeyCombo::Modifiers::control | KeyCombo::Modifiers::shift}};
        });
        page = std::make_unique<RecordingsPage>(inputs());
        page->shown(); // as the view does when it appears
    }
    RecordingsPage::Inputs inputs()
    {
        RecordingsPage::Inputs in;
        in.list = &list;
        in.store = &store;
        in.capture = &capture;
        in.settings = &settings;
        in.edits = &edits;
        in.navigation = &navigation;
        return in;
    }
    Meeting* recording(const QString& key, const QString& title, const QDateTime& at, const QString& email = {})
    {
        Meeting* m = store.insert(std::make_unique<Meeting>(key, QString(), title, MeetingSource::panel));
        m->setStartDate(at);
        m->setVideoFilename(key + QStringLiteral(".mov"));
        TestFiles::write(store.mediaDirectory() + QLatin1Char('/') + key + QStringLiteral(".mov"), QByteArray(1000, 'v'));
        if (!email.isEmpty())
            store.attach({{email, QStringLiteral("Priya Raman")}}, m);
        return m;
    }
    void fill(std::vector<Meeting*> meetings, std::vector<Resource*> shots = {}) { list.replace(std::move(meetings), std::move(shots)); }
    QString at(int row, const char* role) const
    {
        return page->data(page->index(row), page->roleNames().key(role)).toString();
    }
    QStringList rows() const { return rowsOf(*page); }
    // Types `query` into the page; gives a page made afresh for it, which the typed one must match.
    std::unique_ptr<RecordingsPage> search(const QString& query)
    {
        page->setQuery(query);
        auto fresh = std::make_unique<RecordingsPage>(inputs());
        fresh->setQuery(query);
        fresh->shown();
        return fresh;
    }
};

} // namespace

TEST(RecordingsPage, GroupsByDayNewestFirstAndSearchesTitlesAndPeople)
{
    Page p;
    ModelCheck check(p.page.get());
    Meeting* today = p.recording(QStringLiteral("a"), QStringLiteral("Design review"), now.addSecs(-60));
    Meeting* earlierToday = p.recording(QStringLiteral("b"), QStringLiteral("Standup"), now.addSecs(-120), QStringLiteral("priya@example.com"));
    Meeting* yesterday = p.recording(QStringLiteral("c"), QStringLiteral("Budget"), now.addDays(-1));
    Meeting* lastYear = p.recording(QStringLiteral("d"), QStringLiteral("Kickoff"), QDateTime(QDate(now.date().year() - 1, 3, 9), QTime(10, 0)));
    QImage still(4, 4, QImage::Format_RGB32);
    still.fill(Qt::blue);
    Resource* shot = p.store.addScreenshot(still, yesterday);
    p.fill({yesterday, lastYear, earlierToday, today}, {shot});

    EXPECT_EQ(p.rows(), (QStringList{QStringLiteral("Today(2)"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Yesterday(1)"),
                                     QStringLiteral("c"), QStringLiteral("9 March ") + QString::number(now.date().year() - 1) + QStringLiteral("(1)"),
                                     QStringLiteral("d"), QStringLiteral("Screenshots(1)"), shot->idText()}));
    EXPECT_EQ(p.page->subtitle(), QStringLiteral("4 recordings"));

    p.page->setQuery(QStringLiteral("  PRIYA\t"));
    EXPECT_EQ(p.rows(), (QStringList{QStringLiteral("Today(1)"), QStringLiteral("b")}));
    p.page->setQuery(QStringLiteral("budget"));
    EXPECT_EQ(p.rows(), (QStringList{QStringLiteral("Yesterday(1)"), QStringLiteral("c"), QStringLiteral("Screenshots(1)"), shot->idText()}));
    p.page->setQuery(QStringLiteral(" nothing "));
    EXPECT_TRUE(p.rows().isEmpty());
    EXPECT_EQ(p.page->noMatch(), QStringLiteral("Nothing matches \u201C nothing \u201D"));
    p.page->setQuery(QStringLiteral(" \t"));
    EXPECT_EQ(p.page->rowCount(), 9);
}

// A search typed and erased key by key keeps the rows both lists hold (a view keeps their delegates): no reset,
// the same rows, counts and item positions as a page built for that search from nothing, a kept row's index
// following it, and the selection left alone.
TEST(RecordingsPage, TypingASearchKeepsTheRowsBothListsHold)
{
    Page p;
    ModelCheck check(p.page.get());
    Meeting* design = p.recording(QStringLiteral("a"), QStringLiteral("Design review"), now.addSecs(-60));
    Meeting* standup = p.recording(QStringLiteral("b"), QStringLiteral("Standup"), now.addSecs(-120), QStringLiteral("priya@example.com"));
    Meeting* designSync = p.recording(QStringLiteral("c"), QStringLiteral("Design sync"), now.addDays(-1));
    Meeting* budget = p.recording(QStringLiteral("d"), QStringLiteral("Budget"), now.addDays(-1).addSecs(-60));
    Meeting* old = p.recording(QStringLiteral("e"), QStringLiteral("Designers' kickoff"), now.addDays(-3));
    QImage still(4, 4, QImage::Format_RGB32);
    still.fill(Qt::blue);
    Resource* ofBudget = p.store.addScreenshot(still, budget);
    Resource* ofDesign = p.store.addScreenshot(still, design);
    p.fill({design, standup, designSync, budget, old}, {ofBudget, ofDesign});
    p.page->setSelecting(true);
    p.page->click(2, 0); // "Design sync"
    ASSERT_EQ(p.page->chosenMeetings(), std::vector<Meeting*>{designSync});

    int resets = 0;
    QObject::connect(p.page.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    const QPersistentModelIndex kept = p.page->index(4); // "Design sync"
    ASSERT_EQ(p.at(4, "key"), QStringLiteral("c"));
    const auto items = [](const RecordingsPage& page) {
        QStringList out;
        for (int i = 0; i < page.rowCount(); ++i)
            out << page.data(page.index(i), RecordingsPage::ItemRole).toString();
        return out;
    };
    QStringList typed;
    for (const QString& word : {QStringLiteral("design"), QStringLiteral("priya"), QStringLiteral("budget")}) {
        for (qsizetype n = 1; n <= word.size(); ++n)
            typed << word.left(n);
        for (qsizetype n = word.size() - 1; n >= 0; --n)
            typed << word.left(n);
    }
    typed << QStringLiteral("zz") << QStringLiteral("d") << QString();
    for (const QString& query : typed) {
        SCOPED_TRACE(query.toStdString());
        const auto fresh = p.search(query);
        EXPECT_EQ(p.rows(), rowsOf(*fresh));
        EXPECT_EQ(items(*p.page), items(*fresh));
        if (kept.isValid())
            EXPECT_EQ(kept.data(RecordingsPage::KeyRole).toString(), QStringLiteral("c"));
        EXPECT_EQ(p.page->chosenMeetings(), std::vector<Meeting*>{designSync});
    }
    EXPECT_EQ(resets, 0);

    // Narrowed to "design": the days that keep a recording count only what shows, and the item positions are the
    // shown ones (a click selects what it shows).
    const QPersistentModelIndex sync = p.page->index(4);
    ASSERT_EQ(sync.data(RecordingsPage::KeyRole).toString(), QStringLiteral("c"));
    p.page->setQuery(QStringLiteral("design"));
    EXPECT_EQ(p.rows(), (QStringList{QStringLiteral("Today(1)"), QStringLiteral("a"), QStringLiteral("Yesterday(1)"), QStringLiteral("c"),
                                     p.at(4, "label") + QStringLiteral("(1)"), QStringLiteral("e"), QStringLiteral("Screenshots(1)"),
                                     ofDesign->idText()}));
    EXPECT_EQ(sync.row(), 3);
    EXPECT_EQ(p.at(3, "selected"), QStringLiteral("true"));
    p.page->click(0, 0);
    EXPECT_EQ(p.page->chosenMeetings(), (std::vector<Meeting*>{design, designSync}));
    p.page->setQuery(QString());
    EXPECT_EQ(p.page->rowCount(), 11);
    EXPECT_EQ(p.at(1, "selected"), QStringLiteral("true"));
    EXPECT_EQ(p.at(4, "selected"), QStringLiteral("true"));
    EXPECT_EQ(resets, 0);
}

TEST(RecordingsPage, ClicksToggleShiftExtendsAndTheLiveTakeIsNeverSelected)
{
    Page p;
    std::vector<Meeting*> ms;
    for (int i = 0; i < 5; ++i)
        ms.push_back(p.recording(QStringLiteral("k%1").arg(i), QStringLiteral("Call %1").arg(i), now.addSecs(-60 * (i + 1))));
    p.fill(ms);
    p.capture.recordingNow = ms[2];

    // A plain row click opens the meeting on its Recording tab; Ctrl-click selects and turns select mode on.
    p.page->activate(0, Qt::NoModifier);
    EXPECT_EQ(p.navigation.currentMeeting(), ms[0]);
    EXPECT_EQ(p.navigation.tab(), WorkspaceTab::Recording);
    p.navigation.setCurrentMeeting(nullptr);
    p.page->activate(1, Qt::ControlModifier);
    EXPECT_TRUE(p.page->selecting());
    p.page->click(4, Qt::ShiftModifier);
    const auto keys = [&] {
        QStringList out;
        for (const Meeting* m : p.page->chosenMeetings())
            out << m->key();
        return out;
    };
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("k1"), QStringLiteral("k3"), QStringLiteral("k4")}));
    // The anchor stays: a second shift-click extends from it and never unselects.
    p.page->click(0, Qt::ShiftModifier);
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("k0"), QStringLiteral("k1"), QStringLiteral("k3"), QStringLiteral("k4")}));
    EXPECT_EQ(p.navigation.currentMeeting(), nullptr) << "selecting opens nothing";
    EXPECT_TRUE(p.page->allSelected());
    EXPECT_EQ(p.page->countLine(), QStringLiteral("4 recordings"));
    p.page->toggleAll();
    EXPECT_TRUE(keys().isEmpty());
    p.page->toggleAll();
    EXPECT_EQ(keys().size(), 4);

    p.page->deleteEverything();
    ASSERT_EQ(p.deleted.size(), 1u);
    EXPECT_EQ(p.deleted[0].first.size(), 4);
    EXPECT_FALSE(p.page->selecting());
    EXPECT_FALSE(p.page->hasChosen());
}

// Select all takes the rows the search shows, screenshots with them, and never the take being recorded; once
// that take ends it can be chosen, so the selection is no longer "all".
TEST(RecordingsPage, SelectAllTakesTheShownRowsAndFollowsTheLiveTake)
{
    Page p;
    Meeting* review = p.recording(QStringLiteral("a"), QStringLiteral("Design review"), now.addSecs(-60));
    Meeting* sync = p.recording(QStringLiteral("b"), QStringLiteral("Design sync"), now.addSecs(-120));
    Meeting* live = p.recording(QStringLiteral("c"), QStringLiteral("Design live"), now.addSecs(-30));
    Meeting* budget = p.recording(QStringLiteral("d"), QStringLiteral("Budget"), now.addSecs(-180));
    QImage still(4, 4, QImage::Format_RGB32);
    still.fill(Qt::blue);
    Resource* ofReview = p.store.addScreenshot(still, review);
    Resource* ofBudget = p.store.addScreenshot(still, budget);
    p.fill({review, sync, live, budget}, {ofReview, ofBudget});
    p.capture.recordingNow = live;
    p.page->setQuery(QStringLiteral("design"));
    ASSERT_EQ(p.rows(), (QStringList{QStringLiteral("Today(3)"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"),
                                     QStringLiteral("Screenshots(1)"), ofReview->idText()}));
    EXPECT_EQ(p.at(1, "selectable"), QStringLiteral("false"));
    EXPECT_FALSE(p.page->allSelected()) << "nothing chosen yet";

    p.page->toggleAll();
    EXPECT_EQ(p.page->chosenMeetings(), (std::vector<Meeting*>{review, sync}));
    EXPECT_EQ(p.page->chosenShots(), (std::vector<Resource*>{ofReview}));
    EXPECT_TRUE(p.page->allSelected()) << "the live take is not counted against select all";

    p.capture.recordingNow = nullptr;
    EXPECT_EQ(p.at(1, "selectable"), QStringLiteral("true"));
    EXPECT_FALSE(p.page->allSelected()) << "the ended take can be chosen now";
    p.page->toggleAll();
    EXPECT_EQ(p.page->chosenMeetings(), (std::vector<Meeting*>{review, sync, live}));
    EXPECT_TRUE(p.page->allSelected());
    p.page->toggleAll();
    EXPECT_TRUE(p.page->chosenMeetings().empty());
    EXPECT_TRUE(p.page->chosenShots().empty());

    // A search that shows nothing has nothing to be "all" of.
    p.page->setQuery(QStringLiteral("nothing"));
    EXPECT_FALSE(p.page->allSelected());
}

TEST(RecordingsPage, SelectionFollowsTheListAndCountsBytesOnce)
{
    Page p;
    Meeting* a = p.recording(QStringLiteral("a"), QStringLiteral("A"), now.addSecs(-60));
    Meeting* b = p.recording(QStringLiteral("b"), QStringLiteral("B"), now.addSecs(-120));
    QImage still(4, 4, QImage::Format_RGB32);
    still.fill(Qt::blue);
    Resource* ofA = p.store.addScreenshot(still, a);
    p.fill({a, b}, {ofA});
    p.page->setSelecting(true);
    p.page->click(0, 0);
    p.page->click(1, 0);
    p.page->click(2, 0);
    EXPECT_EQ(p.page->countLine(), QStringLiteral("2 recordings, 1 screenshot"));
    // The screenshot of a chosen meeting is counted with its meeting, once.
    const int64_t shotBytes = p.store.bytes(ofA);
    ASSERT_GT(shotBytes, 0);
    EXPECT_EQ(p.page->bytesLine(), QLocale::system().formattedDataSize(2000 + shotBytes, 1, QLocale::DataSizeSIFormat));
    p.fill({b}, {ofA});
    EXPECT_EQ(p.page->countLine(), QStringLiteral("1 recording, 1 screenshot"));
    p.page->setSelecting(false);
    EXPECT_FALSE(p.page->hasChosen());
}

// The page's rows cost nothing while it is away (a launch with thousands of recordings fills the list before
// anyone opens the page); its header still follows the list, and the rows are right the moment it shows again.
TEST(RecordingsPage, RowsAreBuiltOnlyWhileThePageShows)
{
    Page p;
    ModelCheck check(p.page.get());
    Meeting* a = p.recording(QStringLiteral("a"), QStringLiteral("A"), now.addSecs(-60));
    Meeting* b = p.recording(QStringLiteral("b"), QStringLiteral("B"), now.addSecs(-120));
    p.fill({a});
    ASSERT_EQ(p.rows(), (QStringList{QStringLiteral("Today(1)"), QStringLiteral("a")}));

    p.page->left();
    int resets = 0;
    QObject::connect(p.page.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    p.fill({a, b});
    p.page->rename(QStringLiteral("a"), QStringLiteral("A, renamed"));
    EXPECT_EQ(resets, 0) << "no rows are built for a page nobody sees";
    EXPECT_EQ(p.page->subtitle(), QStringLiteral("2 recordings")) << "the header follows the list";
    EXPECT_FALSE(p.page->libraryEmpty());

    p.page->shown();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(p.rows(), (QStringList{QStringLiteral("Today(2)"), QStringLiteral("a"), QStringLiteral("b")}));
    p.fill({b});
    EXPECT_EQ(p.rows(), (QStringList{QStringLiteral("Today(1)"), QStringLiteral("b")})) << "in step while it shows";

    // A page made and never shown builds nothing at all.
    RecordingsPage hidden(p.inputs());
    p.fill({a, b});
    EXPECT_EQ(hidden.rowCount(), 0);
    hidden.shown();
    EXPECT_EQ(hidden.rowCount(), 3);
}

TEST(RecordingsPage, CountLabelsAndTheEmptyState)
{
    EXPECT_EQ(RecordingsPage::countLabel(3, 5), QStringLiteral("3 recordings, 5 screenshots"));
    EXPECT_EQ(RecordingsPage::countLabel(1, 0), QStringLiteral("1 recording"));
    EXPECT_EQ(RecordingsPage::countLabel(0, 1), QStringLiteral("1 screenshot"));
    EXPECT_EQ(RecordingsPage::countLabel(-2, 0), QString());
    Page p;
    EXPECT_TRUE(p.page->libraryEmpty());
    EXPECT_EQ(p.page->subtitle(), QString());
    EXPECT_EQ(p.page->noMatch(), QString());
    EXPECT_EQ(p.page->emptyDetail(), QStringLiteral("Recording starts when you join a call, or with Ctrl+Shift+R. Screenshots: Ctrl+Shift+S."));
}

TEST(RecordingsPage, ARenameShowsInItsRowAtOnce)
{
    Page p;
    Meeting* m = p.recording(QStringLiteral("k0"), QStringLiteral("Design review"), now.addSecs(-60));
    p.fill({m});
    // The application's rename: the same meetings stay in the list, so the list itself reports no change.
    RecordingsPage page(p.inputs());
    page.shown();
    const auto title = [&](int row) { return page.data(page.index(row), RecordingsPage::TitleRole).toString(); };
    ASSERT_EQ(page.rowCount(), 2);
    page.rename(QStringLiteral("k0"), QStringLiteral("Design review, final"));
    EXPECT_EQ(title(1), QStringLiteral("Design review, final"));
}

// A page left open over midnight labels its days again without being touched, and so does one shown again the
// next morning with its library unchanged.
TEST(RecordingsPage, DaysAreLabelledAgainOnceMidnightPasses)
{
    const QDateTime lateEvening(QDate(2026, 6, 10), QTime(23, 58, 30));
    const QString lastNight = QStringLiteral("Yesterday(1)");
    const QString tuesday = QStringLiteral("Tuesday 9 June(1)");
    const auto fill = [&](Page& p) {
        p.fill({p.recording(QStringLiteral("a"), QStringLiteral("Late call"), lateEvening.addSecs(-600)),
                p.recording(QStringLiteral("b"), QStringLiteral("Earlier"), lateEvening.addDays(-1))});
    };
    const QStringList before{QStringLiteral("Today(1)"), QStringLiteral("a"), lastNight, QStringLiteral("b")};
    const QStringList after{lastNight, QStringLiteral("a"), tuesday, QStringLiteral("b")};

    {
        Page open(lateEvening);
        fill(open);
        ASSERT_EQ(open.rows(), before);
        open.time.clock.advance(60'000);
        EXPECT_EQ(open.rows(), before) << "still the same day";
        open.time.clock.advance(60'000);
        EXPECT_EQ(open.rows(), after) << "left open over midnight";
    }
    {
        // A key typed in the minute after midnight, before the check has run: the search labels the days anew.
        Page typing(lateEvening);
        fill(typing);
        typing.time.clock.advance(90'000);
        ASSERT_EQ(typing.rows(), before);
        typing.page->setQuery(QStringLiteral("e"));
        EXPECT_EQ(typing.rows(), after);
    }
    {
        Page away(lateEvening);
        fill(away);
        away.page->left();
        away.time.clock.advance(8 * 3600'000);
        away.page->shown();
        EXPECT_EQ(away.rows(), after) << "shown again the next morning, the library unchanged";
    }
}

// A page away from sight misses the library's changes; its old rows may name meetings that are gone, so a search
// typed next reads the rows again whole instead of keeping any.
TEST(RecordingsPage, ASearchAfterTheLibraryChangedWhileAwayReadsTheRowsWhole)
{
    Page p;
    ModelCheck check(p.page.get());
    Meeting* design = p.recording(QStringLiteral("a"), QStringLiteral("Design review"), now.addSecs(-60));
    Meeting* budget = p.recording(QStringLiteral("b"), QStringLiteral("Budget"), now.addDays(-1));
    p.fill({design, budget});
    p.page->left();
    Meeting* sync = p.recording(QStringLiteral("c"), QStringLiteral("Design sync"), now.addSecs(-120));
    p.fill({sync, budget});

    int resets = 0;
    QObject::connect(p.page.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    p.page->setQuery(QStringLiteral("design"));
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(p.page->rowCount(), 2);
    EXPECT_EQ(p.at(1, "key"), QStringLiteral("c"));
}

// A view reads the rows between the signals of one search (each removed or inserted run, then the counts): at
// every signal the model must show the rows told so far and nothing else. A library over many days with titles
// that interleave, so each key removes or brings back many separate runs of rows.
TEST(RecordingsPage, EverySignalOfASearchShowsTheRowsToldSoFar)
{
    Page p;
    ModelCheck check(p.page.get());
    const QStringList words{QStringLiteral("design"), QStringLiteral("budget"), QStringLiteral("hiring"), QStringLiteral("vendor")};
    std::vector<Meeting*> meetings;
    for (int i = 0; i < 60; ++i) {
        const QString key = QStringLiteral("m%1").arg(i);
        // Two words each, so most queries keep some rows of most days and drop the others.
        const QString title = words[i % 4] + QLatin1Char(' ') + words[(i / 4 + i) % 4] + QStringLiteral(" sync");
        meetings.push_back(p.recording(key, title, now.addSecs(-3600LL * 7 * i)));
    }
    p.fill(meetings);

    const auto identity = [&](int row) { return p.at(row, "kind") == QLatin1String("divider") ? QStringLiteral("day:") + p.at(row, "label") : p.at(row, "key"); };
    const auto shown = [&] {
        QStringList out;
        for (int i = 0; i < p.page->rowCount(); ++i)
            out << identity(i);
        return out;
    };
    QStringList told = shown();
    int changes = 0;
    const auto checkNow = [&](const char* what) {
        ++changes;
        EXPECT_EQ(shown(), told) << what;
    };
    QObject::connect(p.page.get(), &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
        told.remove(first, last - first + 1);
        checkNow("after a removal");
    });
    QObject::connect(p.page.get(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        for (int i = first; i <= last; ++i)
            told.insert(i, identity(i));
        checkNow("after an insertion");
    });
    QObject::connect(p.page.get(), &QAbstractItemModel::dataChanged, [&](const QModelIndex&, const QModelIndex&) { checkNow("at a change of data"); });
    int resets = 0;
    QObject::connect(p.page.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });

    for (const QString& query : {QStringLiteral("d"), QStringLiteral("de"), QStringLiteral("design b"), QStringLiteral("design"), QString(),
                                 QStringLiteral("hiring"), QStringLiteral("v"), QStringLiteral("zz"), QStringLiteral("sync"), QStringLiteral("budget"), QString()}) {
        SCOPED_TRACE(query.toStdString());
        const auto fresh = p.search(query);
        EXPECT_EQ(p.rows(), rowsOf(*fresh));
    }
    EXPECT_EQ(resets, 0);
    EXPECT_GT(changes, 40) << "the searches should remove and bring back many runs";
}

// A take filed while the page shows, in the order the capture files it: the list is read again while the take is
// still the one recorded, and only then does it stop being so, by the session letting go of its meeting or by the
// capture's state. The row must become a stored recording, and select all may take it, with no page change.
TEST(RecordingsPage, ATakeThatEndsWhileThePageShowsBecomesAStoredRow)
{
    enum class Ends { sessionLetsGo, stateChanges };
    for (const Ends ends : {Ends::sessionLetsGo, Ends::stateChanges}) {
        SCOPED_TRACE(ends == Ends::sessionLetsGo ? "the session lets go" : "the state changes");
        Page p;
        Meeting* live = p.recording(QStringLiteral("c"), QStringLiteral("Zoom call"), now.addSecs(-30));
        Meeting* older = p.recording(QStringLiteral("a"), QStringLiteral("Design review"), now.addSecs(-600));
        p.capture.setState(CaptureState::recording());
        p.capture.session().setRecordingMeeting(live);
        p.capture.recordingNow = live;
        p.fill({live, older});
        ASSERT_EQ(p.rows(), (QStringList{QStringLiteral("Today(2)"), QStringLiteral("c"), QStringLiteral("a")}));
        ASSERT_EQ(p.at(1, "recordingNow"), QStringLiteral("true"));

        QSignalSpy told(p.page.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy selection(p.page.get(), &RecordingsPage::selectionChanged);
        p.capture.recordingNow = nullptr;
        if (ends == Ends::sessionLetsGo)
            p.capture.session().setRecordingMeeting(nullptr);
        else
            p.capture.setState(CaptureState::idle());

        const int role = p.page->roleNames().key("recordingNow");
        const bool rowTold = std::any_of(told.begin(), told.end(), [&](const QList<QVariant>& args) {
            const auto roles = args.at(2).value<QList<int>>();
            return args.at(0).toModelIndex().row() <= 1 && args.at(1).toModelIndex().row() >= 1 &&
                   (roles.isEmpty() || roles.contains(role));
        });
        EXPECT_TRUE(rowTold) << "the view is told the row's mark changed";
        EXPECT_EQ(p.at(1, "recordingNow"), QStringLiteral("false"));
        EXPECT_EQ(p.at(1, "selectable"), QStringLiteral("true"));
        EXPECT_GE(selection.count(), 1) << "select all reads the ended take again";
    }
}
