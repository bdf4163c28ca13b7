// What the views draw belongs to this desktop: no Mac window controls (the three coloured dots) in the miniature
// windows, no command-key symbol for shortcuts that use Ctrl here, no "⌘" in a text the user reads. A scan of every
// QML file of the tree (comments left out).
#include "support/TestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(QmlDesktopLooks, NoMacWindowControlsNorCommandKey)
{
    const QString root = TestPaths::source(QStringLiteral("Mivo"));
    static const QRegularExpression comment(QStringLiteral("//[^\\n]*"));
    static const QRegularExpression macLooks(QStringLiteral(
        R"((#FF5F57|#FEBC2E|#28C840|⌘|(icon|name|symbol)\s*:\s*"command"))"), QRegularExpression::CaseInsensitiveOption);
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString text = QString::fromUtf8(file.readAll()).remove(comment);
        for (auto m = macLooks.globalMatch(text); m.hasNext();)
            ADD_FAILURE() << path.mid(root.size() + 1).toStdString() << ": " << m.next().captured(0).toStdString();
    }
    EXPECT_GT(files, 100) << "the scan reached the tree";
}
