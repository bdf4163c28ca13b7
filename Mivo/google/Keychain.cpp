#include "google/Keychain.h"

#include "base/LogCategories.h"
#include "platform/LibrarySystemLog.h"
#include "platform/SecretStore.h"

Keychain::Keychain(SecretStore& store, QString service) : m_store(store), m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> Keychain::get(QString account)
{
    if (const auto it = m_cache.find(account); it != m_cache.end())
        co_return std::optional<QString>(it->second);
    std::optional<QString> value = co_await m_store.read(m_service, account);
    if (!value)
        co_return std::nullopt;
    // A value written while the read was under way wins.
    const auto [it, inserted] = m_cache.emplace(account, *value);
    co_return std::optional<QString>(it->second);
}

QCoro::Task<> Keychain::set(QString value, QString account)
{
    m_cache[account] = value;
    bool stored = co_await m_store.write(m_service, account, value);
    if (!stored)
        stored = co_await m_store.write(m_service, account, value);
    m_lastWriteFailed = !stored;
    if (stored) {
        m_memoryOnly.erase(account);
        co_return;
    }
    m_memoryOnly.insert(account);
    LibrarySystemLog::write(QStringLiteral("Mivo: keychain add failed twice for ") + account);
    qCWarning(lcGoogle).noquote() << QStringLiteral(
        "no secret store took the sign-in — it is kept in memory for this run only; sign in again after a restart");
}

QCoro::Task<> Keychain::remove(QString account)
{
    m_cache.erase(account);
    m_memoryOnly.erase(account);
    co_await m_store.remove(m_service, account);
}
