/*
 * Checks the fixed order of the tour's stops, with their chapters, targets and practice keys, and
 * the object that holds the current stop, stores it and announces changes. The first part asks
 * pure lookups. The second drives a tour over an in-memory defaults store, so a test can plant a
 * stored value, act, and read back both the tour and the store. Whether a tray shows is shared by
 * the whole process and decides if the last stop exists, so tests that depend on it set it before
 * they act.
 */
#include "tour/SetupTour.h"
#include "tour/TourStops.h"

#include "library/MeetingStore.h"
#include "platform/StatusNotifierItem.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// A stop's number is its place within its own chapter and starts again at 1 in the next: script is
// 1 although four stops come before it.
TEST(TourStops, ChaptersNumberTheirStopsFromOne)
{
    const struct {
        TourStop stop;
        TourChapter chapter;
        int number;
    } cases[] = {
        {TourStop::upNext, TourChapter::beforeCall, 1},   {TourStop::calendar, TourChapter::beforeCall, 2},
        {TourStop::teleprompter, TourChapter::beforeCall, 3}, {TourStop::shortcuts, TourChapter::beforeCall, 4},
        {TourStop::script, TourChapter::call, 1},         {TourStop::files, TourChapter::call, 3},
        {TourStop::recording, TourChapter::afterCall, 3}, {TourStop::search, TourChapter::findingLater, 1},
        {TourStop::menuBar, TourChapter::findingLater, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stop));
        EXPECT_EQ(Tour::chapter(c.stop), c.chapter);
        EXPECT_EQ(Tour::number(c.stop), c.number);
    }
    // Transcript is not among the cases above; its place between script and files is fixed here,
    // and is why files is number 3.
    EXPECT_EQ(Tour::stops(TourChapter::call),
              (std::vector<TourStop>{TourStop::script, TourStop::transcript, TourStop::files}));
    EXPECT_EQ(Tour::chapterTitle(TourChapter::findingLater), QStringLiteral("Finding it later"));
}

// The tray's stop is visited only where a tray host shows the item: elsewhere the tour ends at search.
TEST(TourStops, WithoutATrayTheTourEndsAtSearchAndItsChapterCountsOneStop)
{
    // The tray is passed as an argument in these lookups, so their answers do not hang on the
    // shared presence that the second half of the test switches.
    EXPECT_EQ(Tour::stops(TourChapter::findingLater, true), (std::vector<TourStop>{TourStop::search, TourStop::menuBar}));
    EXPECT_EQ(Tour::stops(TourChapter::findingLater, false), std::vector<TourStop>{TourStop::search});
    EXPECT_EQ(Tour::stops(TourChapter::afterCall, false), Tour::stops(TourChapter::afterCall));
    // The next stop crosses chapters: recording closes one and search opens the next. No value
    // means the tour ends there.
    EXPECT_EQ(Tour::after(TourStop::recording, false), TourStop::search);
    EXPECT_EQ(Tour::after(TourStop::search, true), TourStop::menuBar);
    EXPECT_EQ(Tour::after(TourStop::search, false), std::nullopt);
    EXPECT_EQ(Tour::after(TourStop::menuBar, true), std::nullopt);
    for (TourStop stop : Tour::allStops())
        EXPECT_EQ(Tour::visits(stop, false), stop != TourStop::menuBar) << int(stop);

    // The card's chapter, count and "Done" follow a tray host coming and going while a stop shows.
    TrayPresence::shared().setShown(false);
    MemoryUserDefaults defaults;
    SetupTour tour(&defaults);
    // The spy starts before the first stop is set, so the count below takes in that change as well
    // as the tray's appearance. The check is for at least two, which leaves room for extra
    // signals.
    QSignalSpy chapter(&tour, &SetupTour::chapterChanged);
    tour.setStop(TourStop::search);
    EXPECT_EQ(tour.chapterLabel(), QStringLiteral("Finding it later · 1 of 1"));
    EXPECT_TRUE(tour.lastStop());
    TrayPresence::shared().setShown(true);
    EXPECT_GE(chapter.count(), 2);
    EXPECT_EQ(tour.chapterLabel(), QStringLiteral("Finding it later · 1 of 2"));
    EXPECT_FALSE(tour.lastStop());
    tour.setStop(TourStop::menuBar);
    EXPECT_TRUE(tour.lastStop());
    // A tray gone while its stop shows: the stop still counts, and it is the last.
    TrayPresence::shared().setShown(false);
    EXPECT_EQ(tour.chapterLabel(), QStringLiteral("Finding it later · 2 of 2"));
    EXPECT_TRUE(tour.lastStop());
    // The tray is still hidden here, but a chapter without the tray's stop keeps its full count of
    // 4.
    tour.setStop(TourStop::upNext);
    EXPECT_EQ(tour.chapterLabel(), QStringLiteral("Before the call · 1 of 4"));
    EXPECT_FALSE(tour.lastStop());
}

TEST(TourStops, KeysTargetsAndPlaces)
{
    for (TourStop stop : Tour::allStops()) {
        SCOPED_TRACE(int(stop));
        const auto keys = Tour::keys(stop);
        if (stop == TourStop::shortcuts)
            EXPECT_EQ(keys, (std::vector<TourKey>{TourKey::newLink, TourKey::findTime}));
        else if (stop == TourStop::search)
            EXPECT_EQ(keys, std::vector<TourKey>{TourKey::search});
        else
            EXPECT_TRUE(keys.empty());
        // The second argument matters for search alone, whose target turns from the search itself
        // to its panel; the two checks after the loop pin which is which.
        if (stop != TourStop::search) {
            EXPECT_EQ(Tour::target(stop, true), Tour::target(stop, false));
        }
        // No card says the island or the script is hidden from a screen share.
        EXPECT_FALSE(Tour::line(stop).contains(QStringLiteral("Only you")));
    }
    EXPECT_EQ(Tour::target(TourStop::search, false).kind, TourTarget::Kind::search);
    EXPECT_EQ(Tour::target(TourStop::search, true).kind, TourTarget::Kind::searchPanel);
    EXPECT_EQ(Tour::place(TourStop::teleprompter), (TourPlace{TourPlace::Kind::workspace, TourPlace::Tab::teleprompter}));
    EXPECT_EQ(Tour::place(TourStop::calendar).kind, TourPlace::Kind::calendar);
    // Two stops may belong to one chapter and still need different places, so a place cannot be
    // worked out from the chapter.
    EXPECT_FALSE(Tour::place(TourStop::summary) == Tour::place(TourStop::recording));
    // Each island tab is a target of its own.
    EXPECT_FALSE((TourTarget{TourTarget::Kind::notchTab, IslandState::Panel::notes}) ==
                 (TourTarget{TourTarget::Kind::notchTab, IslandState::Panel::files}));
    EXPECT_EQ((TourTarget{TourTarget::Kind::notchTab, IslandState::Panel::files}).name(), QStringLiteral("notchTab.files"));
}

TEST(TourStops, APracticeKeyNeedsExactlyItsOneModifier)
{
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<TourKey> expected;
    } cases[] = {
        {Qt::Key_C, Qt::AltModifier, TourKey::newLink},
        {Qt::Key_S, Qt::AltModifier, TourKey::findTime},
        {Qt::Key_K, Qt::ControlModifier, TourKey::search},
        {Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier, std::nullopt},
        {Qt::Key_C, Qt::ControlModifier, std::nullopt},
        {Qt::Key_C, Qt::NoModifier, std::nullopt},
        {Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier, std::nullopt},
        // Bits that are no modifier of their own do not count.
        {Qt::Key_C, Qt::AltModifier | Qt::KeypadModifier, TourKey::newLink},
        {Qt::Key_K, Qt::ControlModifier | Qt::GroupSwitchModifier, TourKey::search},
    };
    // The match is on the exact set of real modifiers: Alt+C gives the new link, while
    // Alt+Shift+C, Ctrl+C and a bare C give nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Tour::practiceKey(c.key, c.modifiers), c.expected);
    }
    EXPECT_EQ(Tour::result(TourKey::search), QStringLiteral("Found it in the sample call"));
    EXPECT_EQ(Tour::keyCaps(TourKey::search), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("K")}));
}

TEST(SetupTour, TheStopIsStoredOnEveryAssignmentAndRestoredOnlyFromAWholeNumberInRange)
{
    MemoryUserDefaults defaults;
    SetupTour tour(&defaults);
    tour.setStop(TourStop::files);
    // The stored number counts through all chapters from zero: script is 4, so files, two stops
    // on, is 6, although its number within its chapter is 3.
    EXPECT_EQ(defaults.value(SetupTour::stopKey).toInt(), 6);
    // An equal value is stored again.
    defaults.remove(SetupTour::stopKey);
    // With the key removed first, the 6 read back can only come from this second assignment.
    tour.setStop(TourStop::files);
    EXPECT_EQ(defaults.value(SetupTour::stopKey).toInt(), 6);

    // Accepted values run from 0 to 11, so 12 and -1 fall just outside. A fraction such as 2.5 is
    // refused, not rounded to a stop.
    const struct {
        QVariant stored;
        std::optional<TourStop> restored;
        bool tray = false; // whether a tray host shows the item at the relaunch
    } cases[] = {
        {QVariant(4), TourStop::script},
        {QVariant(QStringLiteral("11")), TourStop::menuBar, true}, // the settings file gives numbers back as text
        // The tray's stop stored where a tray showed, reopened where none does: its card would point at nothing,
        // so the tour takes up again at search, its last stop here.
        {QVariant(QStringLiteral("11")), TourStop::search, false},
        {QVariant(10), TourStop::search, false},
        {QVariant(12), std::nullopt},
        {QVariant(-1), std::nullopt},
        {QVariant(2.5), std::nullopt},
        {QVariant(QStringLiteral("two")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    // The presence outlives this test, so it is remembered here and put back after the loop.
    const bool trayWas = TrayPresence::shared().shown();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString() + (c.tray ? " with a tray" : " without a tray"));
        TrayPresence::shared().setShown(c.tray);
        if (c.stored.isValid())
            defaults.setValue(SetupTour::stopKey, c.stored);
        else
            defaults.remove(SetupTour::stopKey);
        // Gives each pass a practiced stop that restoring must clear; without it the two checks on
        // practice would hold trivially. The tour is also reused, so a refused value must clear
        // the stop left by the case before: 12 comes right after a case that ended at search.
        tour.markPracticed(TourStop::shortcuts, QStringLiteral("x"));
        tour.restore();
        EXPECT_EQ(tour.stop(), c.restored);
        EXPECT_TRUE(tour.practiced().isEmpty());
        EXPECT_FALSE(tour.resultLine());
        // A refused value is removed from the store, not just ignored. A replaced one is written
        // back: "11" without a tray leaves 10 stored.
        EXPECT_EQ(defaults.value(SetupTour::stopKey).isValid(), c.restored.has_value());
        if (c.restored)
            EXPECT_EQ(defaults.value(SetupTour::stopKey).toInt(), Tour::raw(*c.restored)) << "the place is stored as shown";
    }
    TrayPresence::shared().setShown(trayWas);
}

TEST(SetupTour, PreviewModeStoresNothing)
{
    MemoryUserDefaults defaults;
    SetupTour tour(&defaults);
    // The flag is static and affects the whole process, so it is on only around the one
    // assignment. The tour still moves in memory; only the write is skipped.
    MeetingStore::previewMode = true;
    tour.setStop(TourStop::recap);
    MeetingStore::previewMode = false;
    EXPECT_FALSE(defaults.value(SetupTour::stopKey).isValid());
    EXPECT_EQ(tour.stop(), TourStop::recap);
}

TEST(SetupTour, ResetOnAFreshTourChangesNothingObservableAndRemovesTheStoredStop)
{
    MemoryUserDefaults defaults;
    // Planted before the tour is made. Construction must not take it up, or the reset would have a
    // stop to clear and would signal it.
    defaults.setValue(SetupTour::stopKey, 3);
    SetupTour tour(&defaults);
    QSignalSpy stop(&tour, &SetupTour::stopChanged), stage(&tour, &SetupTour::stageChanged),
        layer(&tour, &SetupTour::layerChanged), practice(&tour, &SetupTour::practiceChanged);
    tour.reset();
    // Counts cannot be negative, so a sum of zero means that none of the four signals fired.
    EXPECT_EQ(stop.count() + stage.count() + layer.count() + practice.count(), 0);
    EXPECT_FALSE(defaults.value(SetupTour::stopKey).isValid());
}

TEST(SetupTour, RectanglesWithinHalfAPointAreTheSame)
{
    MemoryUserDefaults defaults;
    SetupTour tour(&defaults);
    QSignalSpy layer(&tour, &SetupTour::layerChanged);
    tour.setHole(QRectF(10, 10, 100, 50));
    // The largest difference is 0.49, in the width, so the hole counts as unchanged and no signal
    // follows.
    tour.setHole(QRectF(10.4, 9.6, 100.49, 50.3));
    EXPECT_EQ(layer.count(), 1);
    // A difference of exactly 0.5 from the first rectangle is a change. It also shows that the
    // near-equal one was not kept: measured from 10.4, this left edge would be only 0.1 away and
    // nothing would be signalled.
    tour.setHole(QRectF(10.5, 10, 100, 50));
    EXPECT_EQ(layer.count(), 2);
    tour.setHole(std::nullopt);
    EXPECT_EQ(layer.count(), 3);
}

TEST(SetupTour, ClearingTheStageKeepsThePressCount)
{
    MemoryUserDefaults defaults;
    SetupTour tour(&defaults);
    tour.setBeatLine(QStringLiteral("A line"));
    tour.setCursorPoint(QPointF(3, 4));
    tour.setCursorShown(true);
    tour.press();
    tour.setKeycaps(QStringList{QStringLiteral("Alt")});
    tour.setInk({WhiteboardState::Stroke{}});
    tour.clearStage();
    EXPECT_FALSE(tour.beatLine());
    EXPECT_FALSE(tour.cursorPoint());
    EXPECT_FALSE(tour.cursorShown());
    EXPECT_FALSE(tour.keycaps());
    EXPECT_TRUE(tour.ink().isEmpty());
    EXPECT_TRUE(tour.inkDrawn().isEmpty());
    // The one press made above survives, while the pointer's position and visibility are cleared.
    EXPECT_EQ(tour.cursorPresses(), 1);
}
