#pragma once
// A sound server that has frozen: a unix socket that accepts every connection and never answers a byte, as a
// stopped or hung PulseAudio does. `address()` is what PULSE_SERVER takes; `Pointed` points this process's
// libpulse at it (with short answer time-outs) for one scope.
#include "platform/PulseAudio.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class FrozenSoundServer {
public:
    FrozenSoundServer()
    {
        m_path = m_dir.filePath(QStringLiteral("native")).toUtf8();
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.constData());
        m_ok = m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(m_listener, 64) == 0;
        if (m_ok)
            m_acceptor = std::thread([this] { acceptForever(); });
    }
    ~FrozenSoundServer()
    {
        m_stop = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (int fd : m_accepted)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    FrozenSoundServer(const FrozenSoundServer&) = delete;
    FrozenSoundServer& operator=(const FrozenSoundServer&) = delete;

    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] QByteArray address() const { return QByteArrayLiteral("unix:") + m_path; }
    // Connections taken so far (each one a try of the client's).
    [[nodiscard]] int accepted()
    {
        std::lock_guard guard(m_mutex);
        return int(m_accepted.size());
    }

    // PULSE_SERVER and the loop's time-outs for one scope; both put back at its end.
    class Pointed {
    public:
        Pointed(const FrozenSoundServer& server, int answerMs, int retryMs)
            : m_saved(qgetenv("PULSE_SERVER")), m_answerMs(PulseLoop::answerTimeoutMs()), m_retryMs(PulseLoop::retryPauseMs())
        {
            qputenv("PULSE_SERVER", server.address());
            PulseLoop::setTimeouts(answerMs, retryMs);
        }
        ~Pointed()
        {
            qputenv("PULSE_SERVER", m_saved);
            PulseLoop::setTimeouts(m_answerMs, m_retryMs);
        }

    private:
        QByteArray m_saved;
        int m_answerMs;
        int m_retryMs;
    };

private:
    void acceptForever()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard guard(m_mutex);
            m_accepted.push_back(fd); // held open, never read or written
        }
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
    int m_listener = -1;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_accepted;
};
