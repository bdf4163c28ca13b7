/*
 * Finds the document module, opens it at most once per process and keeps the result, good or bad.
 * `readers` triggers the loading through a static `Opened`, whose constructor picks the path,
 * loads the library and asks its entry function for the interface. `state` publishes the outcome
 * so that `available` can answer without loading anything. `useFile` therefore has to come before
 * the first `readers` call to affect what is loaded.
 */
#include "platform/DocumentReaders.h"

#include "base/LogCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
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

enum class State { unopened, loaded, failed };
// Atomic because `available` may run while another thread is still loading; it then sees
// `unopened` and checks the file.
std::atomic<State> state{State::unopened};

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object the path comes from the kernel's link: /opt/app/bin/mivo gives
    // /opt/app/bin.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

// The file the module is (or will be) opened from.
QString filePath()
{
    {
        std::lock_guard lock(chosenLock);
        if (!chosenFile().isEmpty())
            return chosenFile();
    }
    return pathFor(programFolder());
}

struct Opened {
    const DocumentReaders* readers = nullptr;
    QString error;

    Opened()
    {
        const QString path = filePath();
        // Kept open for the life of the process: the readers and everything they made point into it. Local, so
        // poppler's and tesseract's names stay out of the lookups of libraries opened later.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = QString::fromLocal8Bit(dlerror());
        } else if (auto entry = reinterpret_cast<MivoDocumentReadersFunction>(dlsym(handle, mivoDocumentReadersSymbol))) {
            // C++ objects with virtual functions cross this boundary, so both sides must be built
            // from the same header; the module returns null when the hashes differ.
            readers = entry(interfaceHash());
            if (!readers)
                error = QStringLiteral("%1 is of another version of Mivo").arg(path);
        } else {
            error = QStringLiteral("%1 has no %2").arg(path, QLatin1String(mivoDocumentReadersSymbol));
        }
        state = readers ? State::loaded : State::failed;
        if (readers)
            qCInfo(lcMedia).noquote() << "document readers loaded from" << path;
        else
            qCWarning(lcMedia).noquote() << "PDF files and the text in pictures cannot be read:" << error;
    }
};

} // namespace

const DocumentReaders* readers(QString* error)
{
    // A failure is kept too: a module put in place later is not tried until the process restarts.
    static const Opened opened; // once, whichever thread asks first
    if (error)
        *error = opened.error;
    return opened.readers;
}

const char* interfaceHash()
{
    return MIVO_DOCUMENT_READERS_HASH;
}

bool available()
{
    switch (state.load()) {
    case State::loaded:
        return true;
    case State::failed:
        return false;
    case State::unopened:
        break;
    }
    // Before the first load this only says that the file exists; loading it may still fail, and
    // the answer then turns to false.
    return QFileInfo::exists(filePath());
}

QString pathFor(const QString& programFolder)
{
    const QString installed =
        QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(installedFolder) + QLatin1Char('/') + QLatin1String(fileName));
    if (QFileInfo::exists(installed))
        return installed;
    // Returned even when nothing is there, so the loader's error can name a path.
    return QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(fileName));
}

void useFile(const QString& path)
{
    std::lock_guard lock(chosenLock);
    // An empty path restores the default search.
    chosenFile() = path;
}

} // namespace DocumentModule
