// The name suggestions under a speaker's name field: each chip made without a warning, and a click on one picks its
// name through the row.
#include "support/QuickPointer.h"
#include "ui/ViewEngine.h"

#include <QQmlComponent>
#include <QQmlError>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

TEST(FlowChips, EachChipPicksItsNameThroughTheRow)
{
    // The views' own warnings: those of a QML file or of its scripts.
    QList<QQmlError> warnings;
    {
        QQmlEngine engine;
        ViewEngine::prepare(engine);
        QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& more) { warnings += more; });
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
    QStringList texts;
    for (const QQmlError& warning : warnings)
        texts << warning.toString();
    EXPECT_TRUE(texts.isEmpty()) << texts.join(QLatin1Char('\n')).toStdString();
}
