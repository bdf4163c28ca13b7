#include "platform/DocumentReaders.h"

#include "base/LogCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <mutex>

namespace DocumentModule {

namespace {

std::mutex chosenLock;
QString& chosenFile()
{
    static QString file;
    return file;
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

struct Opened {
    const DocumentReaders* readers = nullptr;
    QString error;

    Opened()
    {
        QString path;
        {
            std::lock_guard lock(chosenLock);
            path = chosenFile();
        }
        if (path.isEmpty())
            path = pathFor(programFolder());
        // Kept open for the life of the process: the readers and everything they made point into it. Local, so
        // poppler's and tesseract's names stay out of the lookups of libraries opened later.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = QString::fromLocal8Bit(dlerror());
        } else if (auto entry = reinterpret_cast<MivoDocumentReadersFunction>(dlsym(handle, mivoDocumentReadersSymbol))) {
            readers = entry(DocumentReaders::version);
            if (!readers)
                error = QStringLiteral("%1 is of another version of Mivo").arg(path);
        } else {
            error = QStringLiteral("%1 has no %2").arg(path, QLatin1String(mivoDocumentReadersSymbol));
        }
        if (readers)
            qCInfo(lcMedia).noquote() << "document readers loaded from" << path;
        else
            qCWarning(lcMedia).noquote() << "PDF files and the text in pictures cannot be read:" << error;
    }
};

} // namespace

const DocumentReaders* readers(QString* error)
{
    static const Opened opened; // once, whichever thread asks first
    if (error)
        *error = opened.error;
    return opened.readers;
}

QString pathFor(const QString& programFolder)
{
    const QString installed =
        QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(installedFolder) + QLatin1Char('/') + QLatin1String(fileName));
    if (QFileInfo::exists(installed))
        return installed;
    return QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(fileName));
}

void useFile(const QString& path)
{
    std::lock_guard lock(chosenLock);
    chosenFile() = path;
}

} // namespace DocumentModule
