// Test main: a GUI application on the offscreen platform unless the harness chose one, with the log pointed
// at a file in the test's temporary home and Qt's messages routed into it, as at launch.
#include "base/LogMessages.h"
#include "platform/DocumentReaders.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    LogMessages::install();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TempHome::installProcessWide();
    DocumentModule::useFile(TestPaths::documentsModule());
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
