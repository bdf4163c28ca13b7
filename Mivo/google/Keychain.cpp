#include "google/Keychain.h"

#include "base/LogCategories.h"
#include "platform/LibrarySystemLog.h"
#include "platform/SecretStore.h"

#include <QCoroSignal>
#include <memory>

namespace {

// The store's answer to `call`, or none when it gave none within `limit`. The call goes on after that; its answer
// then lands in a state nobody reads any more.
template <typename T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> call, std::chrono::milliseconds limit)
{
    auto answer = std::make_shared<std::optional<T>>();
    auto answered = std::make_shared<KeychainAnswer>();
    [](QCoro::Task<T> call, std::shared_ptr<std::optional<T>> answer,
       std::shared_ptr<KeychainAnswer> answered) -> QCoro::Task<> {
        *answer = co_await std::move(call);
        emit answered->answered();
    }(std::move(call), answer, answered);
    if (!answer->has_value()) {
        co_await qCoro(answered.get(), &KeychainAnswer::answered, limit);
        if (!answer->has_value())
            qCWarning(lcGoogle).noquote() << QStringLiteral(
                "the keyring did not answer in time (a locked keyring whose unlock prompt was not answered?)");
    }
    co_return *answer;
}

} // namespace

Keychain::Keychain(SecretStore& store, QString service, std::chrono::milliseconds answerLimit)
    : m_store(store), m_service(std::move(service)), m_answerLimit(answerLimit)
{
}

QCoro::Task<std::optional<QString>> Keychain::get(QString account)
{
    if (m_removed.count(account))
        co_return std::nullopt;
    if (const auto it = m_cache.find(account); it != m_cache.end())
        co_return std::optional<QString>(it->second);
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<std::optional<QString>> answer = co_await within(m_store.read(m_service, account), m_answerLimit);
    if (alive.expired())
        co_return std::nullopt;
    const std::optional<QString> value = answer ? *answer : std::nullopt;
    // A value written or removed while the read was under way wins.
    if (!value || m_removed.count(account))
        co_return std::nullopt;
    const auto [it, inserted] = m_cache.emplace(account, *value);
    co_return std::optional<QString>(it->second);
}

QCoro::Task<> Keychain::set(QString value, QString account)
{
    m_cache[account] = value;
    m_removed.erase(account);
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<bool> answer = co_await within(m_store.write(m_service, account, value), m_answerLimit);
    if (alive.expired())
        co_return;
    bool stored = answer.value_or(false);
    // A store that did not answer is not asked again: its prompt may still be open.
    if (!stored && answer) {
        stored = (co_await within(m_store.write(m_service, account, value), m_answerLimit)).value_or(false);
        if (alive.expired())
            co_return;
    }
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

QCoro::Task<bool> Keychain::remove(QString account)
{
    m_cache.erase(account);
    m_memoryOnly.erase(account);
    // Forgotten while the store is asked, so no read in between takes it back.
    m_removed.insert(account);
    const std::weak_ptr<bool> alive = m_alive;
    const bool removed = (co_await within(m_store.remove(m_service, account), m_answerLimit)).value_or(false);
    if (alive.expired())
        co_return false;
    if (removed) {
        m_removed.erase(account);
        co_return true;
    }
    qCWarning(lcGoogle).noquote() << QStringLiteral("the keyring kept the ") + account +
                                         QStringLiteral(" it was asked to remove — it is forgotten for this run");
    co_return false;
}
