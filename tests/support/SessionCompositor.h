#pragma once
// A compositing manager (xcompmgr) on the session's shared X display for one case of a test, and the check that
// none runs there. Take the X11InputLock first: every test process draws on that display. It ends with the
// object (QProcess kills it and waits), before the lock goes.
#include "platform/XcbReply.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <xcb/xcb.h>

struct SessionCompositor {
    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty(); }

    // Whether a compositing manager owns the first screen's selection (the window-manager specification's rule).
    static bool runs(xcb_connection_t* c)
    {
        XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WM_CM_S0"), nullptr));
        if (!atom)
            return false;
        XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    // Starts xcompmgr and waits (in real time: it is another process) until it composites; false when it did not
    // within `ms`.
    bool start(xcb_connection_t* c, int ms = 15'000)
    {
        process.start(QStringLiteral("xcompmgr"), {});
        QElapsedTimer clock;
        clock.start();
        while (!runs(c)) {
            if (clock.elapsed() > ms)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    QProcess process;
};
