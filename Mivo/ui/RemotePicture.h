#pragma once
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QUrl>

// Pictures from the network for views (account pictures): https addresses only, redirects that stay on https,
// at most `maxBytes` downloaded and at most `maxPixels` per side decoded (the size is read before the decode; the
// reader's process-wide allocation limit is set once at start-up), so an address from outside cannot make the
// application fetch plain http or allocate without bound.
// A refused or failed load yields an error response and the view keeps its fallback.
//
// Thread rule: `address` any thread; the provider's responses live on the main thread (network replies).
class RemotePicture : public QQuickAsyncImageProvider {
public:
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;
    static constexpr int maxPixels = 2048;
    static constexpr const char* providerId = "mivoremote";

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // True for an absolute https address with a host.
    [[nodiscard]] static bool allowed(const QUrl& url);
    // "image://mivoremote/<percent-encoded address>", or "" for a refused address (or in preview mode, which
    // fetches nothing).
    [[nodiscard]] static QString address(const QString& url);
};
