// The name suggestions under a speaker's name field: each chip made without a warning, and a click on one picks its
// name through the row.
#include "support/QuickPointer.h"
#include "ui/ViewEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

QStringList* g_warnings = nullptr;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The views' own warnings: those of a QML file or of its scripts.
    if (g_warnings && type >= QtWarningMsg && (message.contains(QLatin1String(".qml:")) || message.contains(QLatin1String("TypeError"))))
        g_warnings->append(message);
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

TEST(FlowChips, EachChipPicksItsNameThroughTheRow)
{
    QStringList warnings;
    g_warnings = &warnings;
    g_previous = qInstallMessageHandler(&collect);
    {
        QQmlEngine engine;
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Mivo.Workspace\nFlowChips { items: [\"Ada Lovelace\", \"Grace Hopper\", "
                          "\"Alan Turing\", \"Edsger Dijkstra\"] }",
                          QUrl::fromLocalFile(QStringLiteral("/nonexistent/ChipsProbe.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* row = qobject_cast<QQuickItem*>(root.get());
        QQuickWindow window;
        window.resize(600, 60);
        row->setParentItem(window.contentItem());
        window.show();
        QCoreApplication::processEvents();

        std::vector<QQuickItem*> chips;
        for (const char* name : {"Ada Lovelace", "Grace Hopper", "Alan Turing", "Edsger Dijkstra"})
            QuickPointer::collectWith(row, "modelData", QString::fromUtf8(name), chips);
        ASSERT_EQ(chips.size(), 3u) << "three suggestions at most";
        QSignalSpy picked(root.get(), SIGNAL(pick(QString)));
        QuickPointer::click(window, QuickPointer::centre(chips[1]));
        ASSERT_EQ(picked.count(), 1);
        EXPECT_EQ(picked.first().first().toString(), QStringLiteral("Grace Hopper"));

        // New suggestions (another meeting's people) make new chips that pick as well.
        root->setProperty("items", QStringList{QStringLiteral("Katherine Johnson")});
        QCoreApplication::processEvents();
        chips.clear();
        QuickPointer::collectWith(row, "modelData", QStringLiteral("Katherine Johnson"), chips);
        ASSERT_EQ(chips.size(), 1u);
        QuickPointer::click(window, QuickPointer::centre(chips[0]));
        ASSERT_EQ(picked.count(), 2);
        EXPECT_EQ(picked.last().first().toString(), QStringLiteral("Katherine Johnson"));
    }
    qInstallMessageHandler(g_previous);
    g_warnings = nullptr;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}
