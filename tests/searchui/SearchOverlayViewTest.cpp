// The search panel in a window with the application's click-away rule: clicks inside the panel leave the keys with
// the search field.
#include "TestSearchHost.h"
#include "core/ClickAway.h"
#include "support/SpinUntil.h"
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
} // namespace

TEST(SearchOverlayView, AClickInThePreviewLeavesTheKeysWithTheField)
{
    ClickAway::install();
    TestSearchHost host;
    host.meeting(QStringLiteral("m1"), QStringLiteral("Budget review"));
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQuickWindow window;
    window.resize(1060, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10'000));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/SearchUi/SearchOverlay.qml")));
    std::unique_ptr<QQuickItem> overlay(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("host"), QVariant::fromValue<QObject*>(&host)}})));
    ASSERT_TRUE(overlay) << component.errorString().toStdString();
    overlay->setParentItem(window.contentItem());
    overlay->setSize(QSizeF(1060, 720));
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
