/*
 * Keeps an online flag fed by a network source, calls onReconnect when it turns from false to
 * true, and tells exceptions that mean a lost connection from other failures.
 */
#include "services/NetworkWatch.h"

#include "base/MivoError.h"
#include "prep/SafeFetch.h"

namespace {

bool isConnectionCode(int code)
{
    switch (code) {
    case -1001: case -1003: case -1004: case -1005: case -1006: case -1009: case -1018: case -1020: return true;
    default: return false;
    }
}

} // namespace

NetworkWatch::NetworkWatch(std::unique_ptr<NetworkPath> path, QObject* parent) : QObject(parent), m_path(std::move(path))
{
    if (!m_path)
        return;
    // The flag starts true, so a first reading of online returns early in update and does not
    // count as a reconnect.
    if (const std::optional<bool> now = m_path->online())
        update(*now);
    connect(m_path.get(), &NetworkPath::changed, this, &NetworkWatch::update);
}

NetworkWatch& NetworkWatch::shared()
{
    static NetworkWatch* watch = new NetworkWatch(NetworkPath::system());
    return *watch;
}

void NetworkWatch::update(bool online)
{
    if (!online) {
        m_online = false;
        return;
    }
    if (m_online)
        return;
    m_online = true;
    if (onReconnect)
        onReconnect();
}

bool NetworkWatch::isConnectionError(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError& e) {
        return isConnectionCode(e.code());
    } catch (const FetchError& e) {
        return isConnectionCode(e.code());
    } catch (const std::nested_exception& e) {
        // Unwraps one level per call. An exception without a cause has a null nested_ptr, which
        // the check at the top turns into false.
        return isConnectionError(e.nested_ptr());
    } catch (...) {
        return false;
    }
}
