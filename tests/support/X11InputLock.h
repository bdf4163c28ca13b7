#pragma once
#include <QByteArray>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Test processes share one X server, its keyboard state and the root window's properties: tests that press keys
// or set the front window take this lock so they never mix.
class X11InputLock {
public:
    X11InputLock()
    {
        const QByteArray path = QByteArray("/tmp/mivo-x11-input") + qgetenv("DISPLAY").replace(':', '-') + ".lock";
        m_fd = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~X11InputLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }

private:
    int m_fd = -1;
};
