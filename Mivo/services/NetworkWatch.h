#pragma once
// Whether the computer is online for the model setup, a callback each time the connection returns, and which
// download errors mean a lost connection. One shared instance observes the network for the process's life.
//
// Thread rule: main thread only (`isConnectionError` on any thread).
#include "platform/NetworkPath.h"

#include <QObject>
#include <exception>
#include <functional>
#include <memory>

class NetworkWatch : public QObject {
    Q_OBJECT
public:
    // `path` none: no source; the watch stays online.
    explicit NetworkWatch(std::unique_ptr<NetworkPath> path, QObject* parent = nullptr);
    // The process's watch over the desktop's network source, made on first use.
    static NetworkWatch& shared();

    // True until a source says otherwise.
    [[nodiscard]] bool isOnline() const { return m_online; }
    // Called on a change from offline to online; installed once by its one client.
    std::function<void()> onReconnect;
    // One path update from the source.
    void update(bool online);

    // The network was unreachable: a URL-loading failure with code -1001, -1003, -1004, -1005, -1006, -1009,
    // -1018 or -1020, or any error whose nested cause is one.
    [[nodiscard]] static bool isConnectionError(const std::exception_ptr& error);

private:
    std::unique_ptr<NetworkPath> m_path;
    bool m_online = true;
};
