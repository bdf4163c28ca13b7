#pragma once
// Opening links in the user's default browser: at once, or as one waiting tab that opens when the user switches
// to the browser (dropped after 30 minutes). The default browser is the desktop's default-web-browser setting and
// its desktop file's name; only http and https addresses are ever opened.
//
// Thread rule: main thread only; front-window changes arrive on the main thread.
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ActiveWindows.h"

// Hands addresses to the browser.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Opens a web address in the default browser; `activate` false asks that the browser not take the front.
    // False (and `error` set) when nothing could be started.
    virtual bool open(const QUrl& url, bool activate, QString* error) = 0;
};

// xdg-open, started detached.
class XdgLinkOpener final : public LinkOpener {
public:
    bool open(const QUrl& url, bool activate, QString* error) override;
};

struct DefaultBrowser {
    QString id;         // the desktop file id without ".desktop"
    QString name;       // the desktop file's Name
    QString executable; // the program's file name (from Exec), for telling its windows
    bool operator==(const DefaultBrowser&) const = default;
};

// Whether a link is one the application opens at all: http or https with a host.
bool isWebAddress(const QUrl& url);
// "authuser" with `email` appended after the link's query items; the text unchanged for an empty e-mail or a link
// that does not parse.
QString appendingAuthUser(const QString& link, const QString& email);
// Google's own hosts (the only ones that get "authuser").
bool isGoogleHost(const QUrl& url);

class BackgroundTab {
public:
    struct Options {
        LinkOpener* opener = nullptr;            // not owned
        ActiveWindows* windows = nullptr;        // not owned; none: links open at once
        // The default browser; found once and cached when none is given.
        std::function<std::optional<DefaultBrowser>()> findBrowser;
        // Whether a window belongs to the browser; by the owning process's program name when none is given.
        std::function<bool(const ActiveWindows::Window&, const DefaultBrowser&)> isBrowserWindow;
    };
    explicit BackgroundTab(Options options);
    ~BackgroundTab();

    // Told the browser's name when a link starts waiting and none when it stops waiting.
    std::function<void(const std::optional<QString>&)> onWaitingChange;

    // Opens at once when no browser is known or it is already in front; otherwise the link waits.
    void queue(const QUrl& url);
    void cancel();
    // Opens the waiting link now, bringing the browser forward; false when none waits.
    bool openPending();
    [[nodiscard]] bool waiting() const { return m_pending.has_value(); }
    [[nodiscard]] std::optional<DefaultBrowser> defaultBrowser();

    // The desktop's default browser (xdg-settings, else the x-scheme-handler/https default of xdg-mime).
    static std::optional<DefaultBrowser> systemDefaultBrowser();

private:
    void observe();
    void stopObserving();
    void deliver();
    void open(const QUrl& url, bool activate);
    bool isFront(const DefaultBrowser& browser) const;

    Options m_options;
    struct Pending {
        QUrl url;
        QDateTime queuedAt;
    };
    std::optional<Pending> m_pending;
    int m_observer = 0;
    bool m_browserLooked = false;
    std::optional<DefaultBrowser> m_browser;
};
