// What the views draw belongs to this desktop: no Mac window controls (the three coloured dots) in the miniature
// windows, no command-key symbol for shortcuts that use Ctrl here, no "⌘" in a text the user reads. A scan of every
// QML file of the tree (comments left out).
#include "support/TestPaths.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(QmlDesktopLooks, NoMacWindowControlsNorCommandKey)
{
    static const QRegularExpression comment(QStringLiteral("//[^\\n]*"));
    static const QRegularExpression macLooks(QStringLiteral(
        R"((#FF5F57|#FEBC2E|#28C840|⌘|(icon|name|symbol)\s*:\s*"command"))"), QRegularExpression::CaseInsensitiveOption);
    int files = 0;
    for (const TestPaths::ViewFile& view : TestPaths::viewFiles()) {
        ASSERT_TRUE(view.read) << view.name.toStdString();
        ++files;
        const QString text = QString(view.text).remove(comment);
        for (auto m = macLooks.globalMatch(text); m.hasNext();)
            ADD_FAILURE() << view.name.toStdString() << ": " << m.next().captured(0).toStdString();
    }
    EXPECT_GT(files, 100) << "the scan reached the tree";
}
