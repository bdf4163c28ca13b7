#include "calendarmodel/BackgroundTab.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "platform/DefaultApplication.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QUrlQuery>

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http")) && !url.host().isEmpty();
}

bool isGoogleHost(const QUrl& url)
{
    const QString host = url.host().toLower();
    for (const char* domain : {"google.com", "googleusercontent.com"}) {
        const QString d = QString::fromLatin1(domain);
        if (host == d || host.endsWith(QLatin1Char('.') + d))
            return true;
    }
    return false;
}

QString appendingAuthUser(const QString& link, const QString& email)
{
    if (email.isEmpty())
        return link;
    QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return link;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("authuser"), QString::fromLatin1(QUrl::toPercentEncoding(email)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    const QString out = url.toString(QUrl::FullyEncoded);
    return out.isEmpty() ? link : out;
}

bool XdgLinkOpener::open(const QUrl& url, bool, QString* error)
{
    if (!isWebAddress(url)) {
        if (error)
            *error = QStringLiteral("Only web addresses are opened.");
        return false;
    }
    // The address goes to the opener as one argument, never through a shell.
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}))
        return true;
    if (error)
        *error = QStringLiteral("The browser could not be started.");
    return false;
}

BackgroundTab::BackgroundTab(Options options) : m_options(std::move(options)) {}

BackgroundTab::~BackgroundTab() { stopObserving(); }

std::optional<DefaultBrowser> BackgroundTab::defaultBrowser()
{
    if (!m_browserLooked) {
        m_browser = m_options.findBrowser ? m_options.findBrowser() : systemDefaultBrowser();
        // Only a browser once found is kept; a miss is looked for again next time.
        m_browserLooked = m_browser.has_value();
    }
    return m_browser;
}

bool BackgroundTab::isFront(const DefaultBrowser& browser) const
{
    if (!m_options.windows)
        return false;
    const std::optional<ActiveWindows::Window> front = m_options.windows->front();
    if (!front)
        return false;
    if (m_options.isBrowserWindow)
        return m_options.isBrowserWindow(*front, browser);
    if (front->pid <= 0)
        return false;
    const QString exePath = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(front->pid));
    const QString exe = QFileInfo(exePath).fileName();
    if (exe.isEmpty())
        return false;
    // The program the desktop file starts is often a link or a launcher script: its name, where it leads, or the
    // desktop file's own name ("google-chrome" for "chrome") tells the browser's windows.
    const QString program = browser.executable.contains(QLatin1Char('/'))
                                ? browser.executable
                                : QStandardPaths::findExecutable(browser.executable);
    return exe == QFileInfo(browser.executable).fileName() ||
           (!program.isEmpty() && QFileInfo(program).canonicalFilePath() == exePath) ||
           (exe.size() >= 4 && browser.id.split(QLatin1Char('.')).last().contains(exe, Qt::CaseInsensitive));
}

void BackgroundTab::open(const QUrl& url, bool activate)
{
    QString error;
    if (!m_options.opener || !m_options.opener->open(url, activate, &error))
        qCInfo(lcTab).noquote() << QStringLiteral("open failed — ") + error;
}

void BackgroundTab::queue(const QUrl& url)
{
    const std::optional<DefaultBrowser> browser = defaultBrowser();
    if (!browser || !m_options.windows || isFront(*browser)) {
        open(url, false);
        return;
    }
    if (m_pending)
        qCInfo(lcTab).noquote() << QStringLiteral("replacing queued link ") + m_pending->url.toString(QUrl::FullyEncoded);
    m_pending = Pending{url, TimeSource::shared().now()};
    qCInfo(lcTab).noquote() << QStringLiteral("queued for ") + browser->name + QStringLiteral(" — opens when you switch there");
    observe();
    if (onWaitingChange)
        onWaitingChange(browser->name);
}

void BackgroundTab::observe()
{
    if (m_observer != 0 || !m_options.windows)
        return;
    m_observer = m_options.windows->addListener([this](const std::optional<ActiveWindows::Window>& front) {
        const std::optional<DefaultBrowser> browser = m_browser;
        if (!front || !browser)
            return;
        const bool isBrowser = m_options.isBrowserWindow ? m_options.isBrowserWindow(*front, *browser) : isFront(*browser);
        if (isBrowser)
            deliver();
    });
}

void BackgroundTab::stopObserving()
{
    if (m_observer != 0 && m_options.windows)
        m_options.windows->removeListener(m_observer);
    m_observer = 0;
}

void BackgroundTab::deliver()
{
    if (!m_pending) {
        stopObserving();
        return;
    }
    const Pending pending = *m_pending;
    m_pending.reset();
    stopObserving();
    if (onWaitingChange)
        onWaitingChange(std::nullopt);
    if (pending.queuedAt.msecsTo(TimeSource::shared().now()) < 1'800'000) {
        qCInfo(lcTab).noquote() << QStringLiteral("browser came forward, opening ") + pending.url.toString(QUrl::FullyEncoded);
        open(pending.url, false);
    } else {
        qCInfo(lcTab).noquote() << QStringLiteral("dropped — queued more than 30m ago");
    }
}

void BackgroundTab::cancel()
{
    const bool was = m_pending.has_value();
    m_pending.reset();
    stopObserving();
    if (was && onWaitingChange)
        onWaitingChange(std::nullopt);
}

bool BackgroundTab::openPending()
{
    if (!m_pending)
        return false;
    const QUrl url = m_pending->url;
    m_pending.reset();
    stopObserving();
    if (onWaitingChange)
        onWaitingChange(std::nullopt);
    open(url, true);
    return true;
}

std::optional<DefaultBrowser> BackgroundTab::systemDefaultBrowser()
{
    QString desktopFile = DefaultApplication::firstLineOf(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    if (desktopFile.isEmpty())
        desktopFile = DefaultApplication::firstLineOf(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                                                   QStringLiteral("x-scheme-handler/https")});
    if (!desktopFile.endsWith(QStringLiteral(".desktop")))
        return std::nullopt;
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFile);
    if (path.isEmpty())
        return std::nullopt;
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    DefaultBrowser b;
    b.id = desktopFile.chopped(8);
    b.name = entry.value(QStringLiteral("Name")).toString().remove(QStringLiteral(".app"));
    b.executable = entry.value(QStringLiteral("Exec")).toString().section(QLatin1Char(' '), 0, 0);
    if (b.name.isEmpty())
        b.name = b.id;
    return b;
}
