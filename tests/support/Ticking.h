#pragma once
#include "support/SpinUntil.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>

// Whether anything under `root` keeps waking the interface thread on its own: a repeating timer or an endless
// animation that runs. An item's own `visible` stays true inside a window that is hidden or was never shown, so
// what runs on it alone ticks there for the life of the process.
inline bool anyTicking(const QObject* root)
{
    const auto objects = root->findChildren<QObject*>();
    return std::any_of(objects.begin(), objects.end(), [](const QObject* o) {
        const bool repeats = o->inherits("QQmlTimer") ? o->property("repeat").toBool()
                             : o->inherits("QQuickAbstractAnimation") && o->property("loops").toInt() == -1;
        return repeats && o->property("running").toBool();
    });
}

// What `item` does in a window of its own: whether it ticks while the window was never shown, once it shows and
// once it is hidden again. The item is taken out of the window before it returns.
struct WindowTicks {
    bool neverShown = true;
    bool shown = false;
    bool hidden = true;
};

inline WindowTicks ticksInAWindow(QQuickItem* item, QSize size = {400, 300})
{
    WindowTicks ticks;
    QQuickWindow window;
    window.resize(size);
    item->setParentItem(window.contentItem());
    QCoreApplication::processEvents();
    ticks.neverShown = anyTicking(item);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        item->setParentItem(nullptr);
        return ticks;
    }
    ticks.shown = spinUntil([&] { return anyTicking(item); }, 2000);
    window.hide();
    ticks.hidden = !spinUntil([&] { return !anyTicking(item); }, 2000);
    item->setParentItem(nullptr);
    return ticks;
}
