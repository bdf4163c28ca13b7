// The application model: Google sign-in, the warm Meet link and the granted access.
#include "core/AppModel.h"

#include "core/base/MivoError.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>

namespace {

// The pre-made Meet link kept under "mivo.warmLink": {"url": text, "created": seconds since the epoch}. Links
// older than 7 days are removed and not returned.
namespace WarmLinkCache {
constexpr qint64 maxAgeSeconds = 7 * 86400;
std::optional<QString> peek(UserDefaults& defaults)
{
    const QVariant raw = defaults.value(QStringLiteral("mivo.warmLink"));
    if (!raw.isValid())
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(raw.toByteArray()).object();
    const QString url = o.value(QStringLiteral("url")).toString();
    const qint64 created = static_cast<qint64>(o.value(QStringLiteral("created")).toDouble());
    const qint64 now = TimeSource::shared().now().toSecsSinceEpoch();
    if (url.isEmpty() || now - created > maxAgeSeconds) {
        defaults.remove(QStringLiteral("mivo.warmLink"));
        return std::nullopt;
    }
    return url;
}
void store(UserDefaults& defaults, const QString& url)
{
    QJsonObject o;
    o.insert(QStringLiteral("url"), url);
    o.insert(QStringLiteral("created"), static_cast<double>(TimeSource::shared().now().toSecsSinceEpoch()));
    defaults.setValue(QStringLiteral("mivo.warmLink"), QJsonDocument(o).toJson(QJsonDocument::Compact));
}
} // namespace WarmLinkCache

struct CheckedScope {
    const char* name;
    const char* readable;
};
constexpr CheckedScope checkedScopes[] = {{"calendar.events", "calendar"},
                                          {"contacts.readonly", "contacts"},
                                          {"contacts.other.readonly", "other contacts"},
                                          {"userinfo.profile", "your profile photo"}};
const QString scopePrefix = QStringLiteral("https://www.googleapis.com/auth/");

} // namespace

void AppModel::setAccount(const std::optional<GoogleAccount>& account)
{
    if (account == m_account)
        return;
    m_account = account;
    emit accountChanged();
}

void AppModel::setIsSigningIn(bool value)
{
    if (value == m_isSigningIn)
        return;
    m_isSigningIn = value;
    emit isSigningInChanged();
}

void AppModel::setHasWarmLink(bool value)
{
    if (value == m_hasWarmLink)
        return;
    m_hasWarmLink = value;
    emit hasWarmLinkChanged();
}

void AppModel::restoreSignIn()
{
    const QString client = google().clientIdentifier();
    if (client.startsWith(QLatin1String("REPLACE_ME")) || !client.endsWith(QLatin1String(".apps.googleusercontent.com"))) {
        setStatus(StatusMessage::error(QStringLiteral("Setup needed")));
        return;
    }
    QPointer<AppModel> self(this);
    google().restore([self](const GoogleAuthResult& result) {
        if (!self)
            return;
        if (!result.account) {
            self->setAccount(std::nullopt);
            self->setStatus(StatusMessage::neutral(QStringLiteral("Sign in to create meetings")));
            return;
        }
        self->setAccount(result.account);
        self->setStatus(StatusMessage::ok(QStringLiteral("Ready")));
        self->prepareWarmLink();
    });
}

void AppModel::prepareWarmLink()
{
    if (WarmLinkCache::peek(defaults())) {
        setHasWarmLink(true);
        return;
    }
    QPointer<AppModel> self(this);
    google().createSpace([self](const std::optional<QString>& link) {
        if (!self)
            return;
        if (link)
            WarmLinkCache::store(self->defaults(), *link);
        self->setHasWarmLink(WarmLinkCache::peek(self->defaults()).has_value());
    });
}

void AppModel::signIn()
{
    if (m_isSigningIn)
        return;
    setIsSigningIn(true);
    queue([](AppModel& m) {
        m.setStatus(StatusMessage::neutral(QStringLiteral("Opening Google sign-in…")));
        QPointer<AppModel> self(&m);
        m.google().signIn([self](const GoogleAuthResult& result) {
            if (!self)
                return;
            if (result.account) {
                self->setAccount(result.account);
                self->setStatus(StatusMessage::ok(QStringLiteral("Ready")));
                self->prepareWarmLink();
            } else if (result.cancelled) {
                self->setStatus(StatusMessage::neutral(QStringLiteral("Sign-in cancelled")));
            } else {
                self->setStatus(StatusMessage::error(friendly(result.error)));
            }
            self->setIsSigningIn(false);
        });
    });
}

void AppModel::signOut()
{
    queue([](AppModel& m) {
        QPointer<AppModel> self(&m);
        m.google().signOut([self] {
            if (!self)
                return;
            self->defaults().remove(QStringLiteral("mivo.warmLink"));
            self->setAccount(std::nullopt);
            self->m_lastMeetingURL.reset();
            self->setHasWarmLink(false);
            self->calendar().refreshCalendar();
            self->setStatus(StatusMessage::neutral(QStringLiteral("Signed out")));
        });
    });
}

QSet<QString> AppModel::grantedScopes() const
{
    const QVariant raw = defaults().value(QStringLiteral("mivo.grantedScopes"));
    const QStringList list = raw.isValid() ? raw.toStringList() : QStringList();
    return QSet<QString>(list.begin(), list.end());
}

QStringList AppModel::missingScopeNames(const QSet<QString>& granted)
{
    QStringList missing;
    for (const auto& scope : checkedScopes)
        if (!granted.contains(scopePrefix + QString::fromLatin1(scope.name)))
            missing.append(QString::fromLatin1(scope.readable));
    std::sort(missing.begin(), missing.end());
    return missing;
}

bool AppModel::hasAllGoogleAccess() const { return isSignedIn() && missingScopeNames(grantedScopes()).isEmpty(); }

QStringList AppModel::missingGoogleAccess() const
{
    return isSignedIn() ? missingScopeNames(grantedScopes()) : QStringList();
}

void AppModel::reconnectGoogle()
{
    queue([](AppModel& m) {
        QPointer<AppModel> self(&m);
        m.google().signIn([self](const GoogleAuthResult& result) {
            if (!self)
                return;
            if (!result.account) {
                if (!result.cancelled)
                    self->setSchedulerMessage(StatusMessage::error(friendly(result.error)));
                return;
            }
            self->setAccount(result.account);
            self->google().retryPhotoMisses();
            self->calendar().refreshGoogleCalendar([self] {
                if (!self)
                    return;
                const QStringList missing = missingScopeNames(self->grantedScopes());
                if (!missing.isEmpty())
                    self->setSchedulerMessage(StatusMessage::error(QStringLiteral("Not allowed: ") +
                                                                   missing.join(QStringLiteral(", ")) +
                                                                   QStringLiteral(" — reconnect and tick every box")));
                else
                    self->setSchedulerMessage(StatusMessage::ok(QStringLiteral("Connected — everything is allowed")));
            });
        });
    });
}
