#pragma once
// Opening addresses outside the application, as a meeting's files and the viewer do it (DesktopLinks; a fake in
// tests, which count the calls).
//
// Thread rule: main thread only.
#include <QUrl>

class LinkOpening {
public:
    virtual ~LinkOpening() = default;
    // A call link in the browser, for the signed-in account (called with http and https addresses only).
    virtual void openJoinLink(const QUrl& link) = 0;
    // A file with its default application, a web address in the browser; false when there is nothing to open. The
    // desktop answers later: an address nothing opens is told to the user by the implementation.
    virtual bool openExternally(const QUrl& address) = 0;
};
