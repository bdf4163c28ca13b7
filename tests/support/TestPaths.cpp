#include "support/TestPaths.h"

namespace TestPaths {

QString source(const QString& relative)
{
    const QString root = QStringLiteral(MIVO_TEST_SOURCE_DIR);
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

QString sampleFolder() { return QStringLiteral(MIVO_TEST_SAMPLE_FOLDER); }

QString callPageWindow() { return QStringLiteral(MIVO_TEST_CALL_PAGE_WINDOW); }

} // namespace TestPaths
