#pragma once
#include <QByteArray>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Test processes share one X server, its keyboard state, the root window's properties and what is on screen:
// tests that press keys, set the front window, run a compositor or put windows over a part of the screen they read
// back take this lock so they never mix.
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
