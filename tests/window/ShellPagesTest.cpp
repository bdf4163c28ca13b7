// The detail column's page changes in a live window: the new page comes in while the old one leaves, and once
// the animation is over only the new page is left.
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"
#include "window/ToastState.h"
#include "window/WindowModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {
const bool softwareScene = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}();

int slotsHolding(QQuickItem* shell)
{
    // The slots are the two Loaders sized to the detail column; count the ones with a page.
    int n = 0;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (qstrcmp(child->metaObject()->className(), "QQuickLoader") == 0 && child->objectName().startsWith(QLatin1String("pageSlot")))
                n += child->property("item").value<QObject*>() ? 1 : 0;
            walk(child);
        }
    };
    walk(shell);
    return n;
}
} // namespace

TEST(ShellPages, ASectionChangeCrossFadesAndLeavesOnlyTheNewPage)
{
    ASSERT_TRUE(softwareScene);
    FixtureAppModel app;
    WindowModel window;
    window.setAppModel(&app.model());
    ToastState toast;
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Mivo.Window\nShell { width: 900; height: 600 }",
                      QUrl::fromLocalFile(QStringLiteral("/nonexistent/Shell.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&window)},
         {QStringLiteral("toast"), QVariant::fromValue<QObject*>(&toast)}}));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow view;
    view.resize(900, 600);
    auto* shell = qobject_cast<QQuickItem*>(root.get());
    shell->setParentItem(view.contentItem());
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(slotsHolding(shell), 1);

    window.selectSection(QStringLiteral("calendar"));
    QCoreApplication::processEvents();
    EXPECT_EQ(slotsHolding(shell), 2) << "the old page fades out while the new one comes in";
    ASSERT_TRUE(spinUntil([&] { return slotsHolding(shell) == 1; }, 3000));

    // Opening a meeting is a page change too; closing it brings the section back.
    Meeting* meeting = app.model().store().meetingStore()->adHocMeeting(QStringLiteral("Budget review"));
    app.model().setCurrentMeeting(meeting);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.pageKey(), QStringLiteral("meeting:") + meeting->key());
    ASSERT_TRUE(spinUntil([&] { return slotsHolding(shell) == 1; }, 3000));
    window.selectSection(QStringLiteral("calendar"));
    EXPECT_TRUE(window.pageKey().startsWith(QStringLiteral("section:calendar:")));
    ASSERT_TRUE(spinUntil([&] { return slotsHolding(shell) == 1; }, 3000));
}
