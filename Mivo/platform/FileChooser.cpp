#include "platform/FileChooser.h"

#include "base/LogCategories.h"
#include "platform/PortalRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QUrl FileChooser::startFolder(QStandardPaths::StandardLocation kind, const QString& preferred)
{
    if (!preferred.isEmpty() && QFileInfo(preferred).isDir())
        return QUrl::fromLocalFile(preferred);
    // Qt reads the folder from the user's XDG folders; it answers a folder under home when none is set.
    const QString standard = QStandardPaths::writableLocation(kind);
    if (!standard.isEmpty() && QFileInfo(standard).isDir())
        return QUrl::fromLocalFile(standard);
    return QUrl::fromLocalFile(QDir::homePath());
}

PortalFileChooser::PortalFileChooser(QString service)
    : m_service(service.isEmpty() ? PortalRequest::desktopService : std::move(service))
{
}

void PortalFileChooser::open(const Request& request, QObject* context, std::function<void(const Answer&)> done)
{
    PortalRequest::Call call;
    call.service = m_service;
    call.interface = QStringLiteral("org.freedesktop.portal.FileChooser");
    call.method = QStringLiteral("OpenFile");
    // No parent window: the dialog stands on its own (the portal needs an exported handle to parent it).
    call.arguments = {QString(), request.title};
    call.options.insert(QStringLiteral("multiple"), request.multiple);
    call.options.insert(QStringLiteral("modal"), true);
    if (!request.acceptLabel.isEmpty())
        call.options.insert(QStringLiteral("accept_label"), request.acceptLabel);
    if (request.folder.isLocalFile()) {
        // A byte string ending in a zero byte, as the portal takes file names.
        QByteArray folder = QFile::encodeName(request.folder.toLocalFile());
        folder.append('\0');
        call.options.insert(QStringLiteral("current_folder"), folder);
    }
    PortalRequest::start(call, context, [done = std::move(done)](const PortalRequest::Answer& a) {
        Answer answer;
        if (!a.error.isEmpty()) {
            qCInfo(lcOpen).noquote() << QStringLiteral("no file chooser portal: ") + a.error;
            answer.unavailable = true;
        } else if (a.ok()) {
            for (const QString& uri : a.results.value(QStringLiteral("uris")).toStringList()) {
                const QUrl url(uri);
                // The portal hands back files; anything else is not ours to add.
                if (url.isLocalFile())
                    answer.files << url;
            }
        }
        done(answer);
    });
}
