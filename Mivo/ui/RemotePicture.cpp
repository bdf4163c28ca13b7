#include "ui/RemotePicture.h"

#include "ui/Theme.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QThread>

namespace {

QNetworkAccessManager& network()
{
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager(QCoreApplication::instance());
        m->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return m;
    }();
    return *manager;
}

class Response : public QQuickImageResponse {
public:
    Response(const QUrl& url, const QSize& requested)
        : m_requested(requested)
    {
        // Replies must be made on the thread of the network manager (the main thread); the response lives there
        // too, so its reply handlers never race.
        moveToThread(QCoreApplication::instance()->thread());
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, url, guard = QPointer<Response>(this)] {
            if (guard)
                start(url);
        }, Qt::QueuedConnection);
    }

    QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(m_image); }
    QString errorString() const override { return m_error; }
    void cancel() override
    {
        if (m_reply)
            m_reply->abort();
    }

private:
    void start(const QUrl& url)
    {
        if (!RemotePicture::allowed(url)) {
            fail(QStringLiteral("picture address refused"));
            return;
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(15000);
        m_reply = network().get(request);
        QObject::connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            m_data += m_reply->readAll();
            if (m_data.size() > RemotePicture::maxBytes) {
                m_error = QStringLiteral("picture too large");
                m_reply->abort();
            }
        });
        QObject::connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });
    }

    void finish()
    {
        m_reply->deleteLater();
        if (m_error.isEmpty() && m_reply->error() != QNetworkReply::NoError)
            m_error = m_reply->errorString();
        if (m_error.isEmpty() && !RemotePicture::allowed(m_reply->url()))
            m_error = QStringLiteral("picture redirected away from https");
        if (m_error.isEmpty()) {
            m_data += m_reply->readAll();
            QBuffer buffer(&m_data);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            if (!size.isValid() || size.width() > RemotePicture::maxPixels || size.height() > RemotePicture::maxPixels) {
                m_error = QStringLiteral("picture has no size or is too large");
            } else {
                if (m_requested.isValid() && !m_requested.isEmpty())
                    reader.setScaledSize(size.scaled(m_requested, Qt::KeepAspectRatioByExpanding));
                m_image = reader.read();
                if (m_image.isNull())
                    m_error = reader.errorString();
            }
        }
        m_reply = nullptr;
        emit finished();
    }

    void fail(const QString& why)
    {
        m_error = why;
        emit finished();
    }

    QSize m_requested;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_data;
    QImage m_image;
    QString m_error;
};

} // namespace

QQuickImageResponse* RemotePicture::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    return new Response(QUrl::fromPercentEncoding(id.toUtf8()), requestedSize);
}

bool RemotePicture::allowed(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString RemotePicture::address(const QString& url)
{
    const QUrl parsed(url);
    if (!allowed(parsed) || Theme::shared()->previewMode())
        return {};
    return QStringLiteral("image://%1/%2")
        .arg(QLatin1String(providerId), QString::fromLatin1(QUrl::toPercentEncoding(parsed.toString(QUrl::FullyEncoded))));
}
