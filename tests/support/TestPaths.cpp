#include "support/TestPaths.h"

#include <QDirIterator>
#include <QFile>

namespace TestPaths {

QString source(const QString& relative)
{
    const QString root = QStringLiteral(MIVO_TEST_SOURCE_DIR);
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

QString sampleFolder() { return QStringLiteral(MIVO_TEST_SAMPLE_FOLDER); }

QString callPageWindow() { return QStringLiteral(MIVO_TEST_CALL_PAGE_WINDOW); }
QString documentsModule() { return QStringLiteral(MIVO_TEST_DOCUMENTS_MODULE); }

std::vector<ViewFile> viewFiles()
{
    const QString root = source(QStringLiteral("Mivo"));
    std::vector<ViewFile> files;
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ViewFile view{path.mid(root.size() + 1), {}, file.open(QIODevice::ReadOnly)};
        if (view.read)
            view.text = QString::fromUtf8(file.readAll());
        files.push_back(std::move(view));
    }
    return files;
}

} // namespace TestPaths
