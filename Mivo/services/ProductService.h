#pragma once
#include <QUrl>

class UserDefaults;

// Addresses of the product's web service and of the update feed, and the update signing key. Each is a user
// default with the build's value as its default, so a build can be pointed elsewhere without recompiling.
//
// Thread rule: main thread only (reads user defaults).
namespace ProductService {
// "mivo.serviceBase", default "https://mivo.example".
QUrl base(const UserDefaults& defaults);
// The base with `path` ("/api/updates", "/changelog").
QUrl endpoint(const UserDefaults& defaults, const QString& path);
// The owner statistics' address: the base with "/api/analytics", always over HTTPS (the password travels in the
// request).
QUrl analyticsEndpoint(const UserDefaults& defaults);
// "updates.feedURL", default: the base with "/updates/feed.json".
QUrl updateFeed(const UserDefaults& defaults);
// "updates.publicKey": base64 of the raw Ed25519 public key that signs update archives.
QByteArray updatePublicKey(const UserDefaults& defaults);
// "mivo.supportEmail", default "support@mivo.example".
QString supportEmail(const UserDefaults& defaults);

inline constexpr const char* defaultBase = "https://mivo.example";
inline constexpr const char* defaultPublicKey = "pdk65bmUQ4aVUhR9KN6148FieE0YiMUqZnCtSv033Ik=";
} // namespace ProductService
