#include "ui/ViewEngine.h"

#include "base/LogCategories.h"
#include "ui/RemotePicture.h"
#include "ui/SymbolProvider.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>

namespace ViewEngine {
namespace {

// A reply that fails at once, as a refused address does.
class RefusedReply final : public QNetworkReply {
public:
    RefusedReply(const QNetworkRequest& request, QNetworkAccessManager::Operation operation, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("views read no address off this computer"));
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(ContentAccessDenied);
            setFinished(true);
            emit finished();
        });
    }
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

// The views' network: files and resources only. A view shows text and pictures from outside (file names, page
// titles, invitations); none of it may make the view engine fetch an address (a rich text's <img>, an Image whose
// source came from outside), which would tell a server that and when the user looked.
class LocalOnlyNetwork final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override
    {
        const QString scheme = request.url().scheme().toLower();
        if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
            return QNetworkAccessManager::createRequest(operation, request, data);
        qCInfo(lcUi).noquote() << QStringLiteral("a view asked for %1; refused").arg(request.url().host());
        return new RefusedReply(request, operation, this);
    }
};

class LocalOnlyFactory final : public QQmlNetworkAccessManagerFactory {
public:
    // Any thread (the engine asks from its loader threads).
    QNetworkAccessManager* create(QObject* parent) override { return new LocalOnlyNetwork(parent); }
};

LocalOnlyFactory localOnly;

} // namespace

void prepare(QQmlEngine& engine)
{
    // The modules live in the resources; Qt 6.4 does not look there by itself.
    const QString modules = QStringLiteral("qrc:/qt/qml");
    if (!engine.importPathList().contains(modules))
        engine.addImportPath(modules);
    if (!engine.networkAccessManagerFactory())
        engine.setNetworkAccessManagerFactory(&localOnly);
    // Every engine gets its own providers.
    if (!engine.imageProvider(QLatin1String(SymbolProvider::providerId)))
        engine.addImageProvider(QLatin1String(SymbolProvider::providerId), new SymbolProvider);
    if (!engine.imageProvider(QLatin1String(RemotePicture::providerId)))
        engine.addImageProvider(QLatin1String(RemotePicture::providerId), new RemotePicture);
}

} // namespace ViewEngine
