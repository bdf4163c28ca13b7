#include "platform/FileManager.h"

#include "base/LogCategories.h"
#include "platform/DesktopOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

DesktopFileManager::DesktopFileManager() : DesktopFileManager(Options{}) {}

DesktopFileManager::DesktopFileManager(Options options) : m_options(std::move(options))
{
    if (!m_options.openFolder)
        m_options.openFolder = [](const QUrl& url, std::function<void(bool)> done) {
            DesktopOpener::open(url, [done = std::move(done)](DesktopOpener::Outcome outcome) {
                done(outcome == DesktopOpener::Outcome::opened);
            });
        };
}

void DesktopFileManager::showItem(const QString& path, std::function<void(Shown)> done)
{
    const QFileInfo file(path);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    auto openFolder = [open = m_options.openFolder, folder, done] {
        open(folder, [folder, done](bool opened) {
            if (!opened)
                qCWarning(lcOpen).noquote() << QStringLiteral("no application opens the folder ") + folder.toLocalFile();
            if (done)
                done(opened ? Shown::folderOpened : Shown::failed);
        });
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(m_options.service,
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, m_options.answerMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, openFolder, done] {
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcOpen).noquote() << QStringLiteral("no file manager shows items (") + reply.error().message() +
                                            QStringLiteral("); opening the folder");
            openFolder();
            return;
        }
        if (done)
            done(Shown::selected);
    });
}
