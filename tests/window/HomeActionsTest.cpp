// Home's header buttons stack their three forms in one place and show only the widest that fits; the pointer
// resting on a shown button raises no tip from a form under it (one showed "New meeting link Alt+C" over the
// "Find a time" button), while the narrower forms, when shown, tip their own buttons.
#include "base/TimeSource.h"
#include "doubles/FixtureAppModel.h"
#include "support/SoftwareScene.h"
#include "ui/Theme.h"
#include "ui/TipCenter.h"
#include "ui/ViewEngine.h"
#include "window/WindowModel.h"

#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace {

struct ActionsScene {
    FixtureAppModel app;
    WindowModel model;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> root;
    QString error;

    ActionsScene()
    {
        model.setAppModel(&app.model());
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Mivo.Window\nHomeActions { x: 10; y: 10 }",
                          QUrl::fromLocalFile(QStringLiteral("/nonexistent/Actions.qml")));
        root.reset(component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
        if (!root) {
            error = component.errorString();
            return;
        }
        window.resize(600, 60);
        item()->setParentItem(window.contentItem());
        window.show();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] QQuickItem* item() const { return qobject_cast<QQuickItem*>(root.get()); }
    void move(QPointF at)
    {
        QMouseEvent event(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    // The texts of the tips the pointer starts, moved across the shown row from its left to its right edge.
    std::set<std::string> tipsAcross()
    {
        std::set<std::string> tips;
        const qreal width = item()->implicitWidth();
        for (qreal x = 11; x < 10 + width; x += 3) {
            move(QPointF(x, 26));
            if (TipCenter* center = TipCenter::existing(); center && center->current())
                tips.insert(center->current()->text().toStdString());
        }
        move(QPointF(5, 55));
        return tips;
    }
};

} // namespace

TEST(HomeActions, OnlyTheShownFormTipsTheButtonUnderThePointer)
{
    ASSERT_TRUE(softwareScene);
    ScopedVirtualTime time;
    Theme::shared()->setPreviewMode(false);
    ActionsScene scene;
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    QQuickItem* actions = scene.item();
    ASSERT_EQ(actions->property("form").toInt(), 0);
    EXPECT_EQ(scene.tipsAcross(), std::set<std::string>{}) << "the full form shows its titles and keys itself";

    const struct { int form; } narrower[] = {{1}, {2}};
    for (const auto& row : narrower) {
        SCOPED_TRACE(row.form);
        const qreal full = actions->implicitWidth();
        actions->setProperty("availableWidth", row.form == 1 ? full - 1 : 40);
        QCoreApplication::processEvents();
        ASSERT_EQ(actions->property("form").toInt(), row.form);
        const std::set<std::string> tips = scene.tipsAcross();
        EXPECT_TRUE(tips.count("Find a time") && tips.count("New meeting link")) << "a narrower form tips its own buttons";
    }
}
