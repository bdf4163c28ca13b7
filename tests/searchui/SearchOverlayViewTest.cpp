// The search panel in a window with the application's click-away rule: clicks inside the panel leave the keys with
// the search field.
#include "TestSearchHost.h"
#include "core/ClickAway.h"
#include "support/BindingLoops.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "ui/Theme.h"
#include "ui/ViewEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {
void type(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The panel over `host` in `window`, sized to it.
std::unique_ptr<QQuickItem> overlayIn(QQuickWindow& window, QQmlEngine& engine, TestSearchHost& host)
{
    ViewEngine::prepare(engine);
    window.resize(1060, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10'000))
        return nullptr;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/SearchUi/SearchOverlay.qml")));
    std::unique_ptr<QQuickItem> overlay(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("host"), QVariant::fromValue<QObject*>(&host)}})));
    if (!overlay) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    overlay->setParentItem(window.contentItem());
    overlay->setSize(QSizeF(1060, 720));
    return overlay;
}

// The panel's search field once it has the keys, or none.
QQuickItem* focusedField(QQuickItem* overlay)
{
    auto* input = overlay->findChild<QQuickItem*>(QStringLiteral("searchInput"));
    return input && spinUntil([&] { return input->hasActiveFocus(); }, 10'000) ? input : nullptr;
}
} // namespace

TEST(SearchOverlayView, AClickInThePreviewLeavesTheKeysWithTheField)
{
    ClickAway::install();
    TestSearchHost host;
    host.meeting(QStringLiteral("m1"), QStringLiteral("Budget review"));
    QQmlEngine engine;
    QQuickWindow window;
    const auto overlay = overlayIn(window, engine, host);
    ASSERT_TRUE(overlay);
    auto* input = overlay->findChild<QQuickItem*>(QStringLiteral("searchInput"));
    ASSERT_TRUE(input);
    ASSERT_TRUE(spinUntil([&] { return input->hasActiveFocus(); }, 10'000));

    type(&window, QStringLiteral("budg"));
    ASSERT_TRUE(spinUntil([&] { return host.controller->query() == QStringLiteral("budg"); }, 10'000));
    host.controller->setHits({makeHit(QStringLiteral("a"), SearchKind::transcript, 1)});
    auto* snippet = overlay->findChild<QQuickItem*>(QStringLiteral("searchSnippet"));
    ASSERT_TRUE(snippet);
    ASSERT_TRUE(spinUntil([&] { return snippet->isVisible() && snippet->width() > 0; }, 10'000));

    // A click on the preview's text, as a user reads it; then typing goes on in the field.
    const QPoint at = snippet->mapToScene(QPointF(snippet->width() / 2, snippet->height() / 2)).toPoint();
    QTest::mouseClick(&window, Qt::LeftButton, {}, at);
    type(&window, QStringLiteral("et"));
    EXPECT_TRUE(spinUntil([&] { return host.controller->query() == QStringLiteral("budget"); }, 10'000))
        << host.controller->query().toStdString();
    EXPECT_TRUE(input->hasActiveFocus());
}

TEST(SearchOverlayView, TheFieldsIndicatorsGrowInAndShrinkOutOrChangeAtOnceWithLessMotion)
{
    for (const bool lessMotion : {false, true}) {
        SCOPED_TRACE(lessMotion ? "less motion" : "motion");
        Theme::shared()->setReduceMotion(lessMotion);
        TestSearchHost host;
        QQmlEngine engine;
        QQuickWindow window;
        const auto overlay = overlayIn(window, engine, host);
        ASSERT_TRUE(overlay);
        auto* clear = overlay->findChild<QQuickItem*>(QStringLiteral("clearSwap"));
        auto* esc = overlay->findChild<QQuickItem*>(QStringLiteral("escSwap"));
        ASSERT_TRUE(clear && esc);
        auto progress = [](QQuickItem* swap) { return swap->property("progress").toDouble(); };
        auto look = [](QQuickItem* swap) {
            auto* inner = swap->findChild<QQuickItem*>(QStringLiteral("swapped"));
            return inner ? std::pair{inner->scale(), inner->opacity()} : std::pair{-1.0, -1.0};
        };
        // No query: the "esc" cap as it is; the clear button a quarter of its size, transparent, and out of the row.
        EXPECT_EQ(progress(esc), 1);
        EXPECT_EQ(look(esc), (std::pair{1.0, 1.0}));
        EXPECT_EQ(look(clear), (std::pair{0.25, 0.0}));
        EXPECT_FALSE(clear->isVisible());

        host.controller->setQuery(QStringLiteral("budget"));
        if (lessMotion) {
            EXPECT_EQ(progress(clear), 1) << "at once";
            EXPECT_EQ(progress(esc), 0);
        } else {
            EXPECT_LT(progress(clear), 1) << "the clear button grows in, not at once";
            EXPECT_GT(progress(esc), 0) << "the cap shrinks out, not at once";
        }
        ASSERT_TRUE(spinUntil([&] { return progress(clear) == 1 && progress(esc) == 0; }, 10'000));
        EXPECT_TRUE(clear->isVisible());
        EXPECT_EQ(look(clear), (std::pair{1.0, 1.0}));
        EXPECT_FALSE(esc->isVisible()) << "gone from the row once it has shrunk away";
        EXPECT_EQ(look(esc), (std::pair{0.25, 0.0}));
    }
    Theme::shared()->setReduceMotion(false);
}

// Typing with the pointer resting on a row of a library of a few hundred meetings: the rows leave as the search
// starts, the row under the pointer loses its hover as they do, and that must not feed back into whether the
// list shows. Then the results come back under the pointer, and the field clears again.
TEST(SearchOverlayView, TypingOverAHoveredRowFeedsNoBinding)
{
    BindingLoops loops;
    TestSearchHost host;
    for (int i = 0; i < 300; ++i)
        host.recent.push_back(host.meeting(QStringLiteral("m%1").arg(i), QStringLiteral("Standup %1").arg(i),
                                           QDateTime(QDate(2026, 12, 1), QTime(9, 0)).addSecs(-3600 * i)));
    QQmlEngine engine;
    QQuickWindow window;
    const auto overlay = overlayIn(window, engine, host);
    ASSERT_TRUE(overlay);
    auto* panel = overlay->property("panel").value<QObject*>();
    auto* input = focusedField(overlay.get());
    ASSERT_TRUE(panel && input);
    std::vector<QQuickItem*> rows;
    ASSERT_TRUE(spinUntil([&] {
        rows.clear();
        QuickPointer::collectWith(overlay.get(), "title", QStringLiteral("Standup 1"), rows);
        return !rows.empty() && rows.front()->height() > 0;
    }, 10'000));
    const QPoint resting = QuickPointer::centre(rows.front()).toPoint(); // the rows go as the search starts
    QTest::mouseMove(&window, resting);
    ASSERT_TRUE(spinUntil([&] { return panel->property("hovered").toInt() >= 0; }, 10'000)) << "the row is hovered";

    type(&window, QStringLiteral("stand"));
    ASSERT_TRUE(spinUntil([&] { return host.controller->query() == QStringLiteral("stand"); }, 10'000));
    std::vector<SearchHit> hits;
    for (int i = 0; i < 300; ++i)
        hits.push_back(makeHit(QStringLiteral("h%1").arg(i), SearchKind::transcript, 1.0 - i / 1000.0, QStringLiteral("m%1").arg(i)));
    host.controller->setHits(hits);
    ASSERT_TRUE(spinUntil([&] { return panel->property("content").toString() == QStringLiteral("panes"); }, 10'000));
    QTest::mouseMove(&window, resting + QPoint(0, 30));
    QTest::keyClick(&window, Qt::Key_Backspace);
    QTest::keyClick(&window, 'x');
    ASSERT_TRUE(spinUntil([&] { return host.controller->query() == QStringLiteral("stanx"); }, 10'000));
    QTest::qWait(100);
    EXPECT_TRUE(loops.lines.isEmpty()) << loops.joined();
}

// Down and Up through a list longer than its pane, as a user walks the hits with the keys alone: the list scrolls
// so that the chosen row is always in sight, on the way down and back up.
TEST(SearchOverlayView, TheChosenRowStaysInSightAsTheKeysWalkALongList)
{
    TestSearchHost host;
    std::vector<SearchHit> hits;
    for (int i = 0; i < 40; ++i) {
        host.meeting(QStringLiteral("m%1").arg(i), QStringLiteral("Budget %1").arg(i));
        hits.push_back(makeHit(QStringLiteral("h%1").arg(i), SearchKind::transcript, 1.0 - i / 1000.0, QStringLiteral("m%1").arg(i)));
    }
    QQmlEngine engine;
    QQuickWindow window;
    const auto overlay = overlayIn(window, engine, host);
    ASSERT_TRUE(overlay);
    auto* panel = overlay->property("panel").value<QObject*>();
    auto* pane = overlay->findChild<QQuickItem*>(QStringLiteral("searchList"));
    ASSERT_TRUE(panel && pane && focusedField(overlay.get()));
    type(&window, QStringLiteral("budget"));
    ASSERT_TRUE(spinUntil([&] { return host.controller->query() == QStringLiteral("budget"); }, 10'000));
    host.controller->setHits(hits);
    ASSERT_TRUE(spinUntil([&] { return panel->property("content").toString() == QStringLiteral("panes"); }, 10'000));
    const QVariantList groups = panel->property("groups").toList();
    ASSERT_FALSE(groups.isEmpty());
    QMetaObject::invokeMethod(panel, "unfold", Q_ARG(QString, groups.front().toMap().value("id").toString()));
    ASSERT_TRUE(spinUntil([&] { return panel->property("itemCount").toInt() == 40; }, 10'000))
        << panel->property("itemCount").toInt();

    // Where the chosen row lies in the pane's window, once the pane has finished moving.
    QString seen;
    auto chosenInSight = [&](int position) {
        return spinUntil([&] {
            std::vector<QQuickItem*> rows;
            QuickPointer::collectWith(pane, "selected", QStringLiteral("true"), rows);
            std::erase_if(rows, [&](QQuickItem* row) { return row->property("position") != QVariant(position); });
            if (rows.size() != 1) {
                seen = QStringLiteral("%1 chosen rows; the panel's choice %2").arg(rows.size()).arg(panel->property("selected").toInt());
                return false;
            }
            const QRectF at = rows.front()->mapRectToItem(pane, QRectF(0, 0, rows.front()->width(), rows.front()->height()));
            seen = QStringLiteral("the row at %1…%2 in a pane %3 high").arg(at.top()).arg(at.bottom()).arg(pane->height());
            return at.top() >= 0 && at.bottom() <= pane->height();
        }, 10'000);
    };
    const int step[] = {1, 5, 12, 25, 39};
    int at = 0;
    for (const int to : step) {
        for (; at < to; ++at)
            QTest::keyClick(&window, Qt::Key_Down);
        EXPECT_TRUE(chosenInSight(to)) << "down to " << to << ": " << seen.toStdString();
    }
    for (const int to : {30, 10, 0}) {
        for (; at > to; --at)
            QTest::keyClick(&window, Qt::Key_Up);
        EXPECT_TRUE(chosenInSight(to)) << "up to " << to << ": " << seen.toStdString();
    }
}
