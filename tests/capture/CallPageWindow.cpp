// A small window that shows what a meeting page shows before or during a call: its buttons are named by the
// arguments ("Join now", "Leave call"), and its accessibility tree is published on the desktop's bus.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication app(argc, argv);
    QStringList buttons = app.arguments().mid(1);
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("buttonNames"), buttons);
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    visible: true; width: 400; height: 200; title: "Meeting"
    Column { Repeater { model: buttonNames; Button { text: modelData } } }
})");
    if (engine.rootObjects().isEmpty())
        return 2;
    return app.exec();
}
