#include "capture/CallDetector.h"

#include "capture/CallIdentity.h"
#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "platform/DesktopSession.h"
#include "platform/X11Session.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>

namespace {
constexpr qint64 kPollMs = 2000;
constexpr qint64 kGraceSeconds = 6;
constexpr qint64 kUnknownSeconds = 20;
// Far beyond an honest read (its walks stop at 0.25 s, its requests at their time-outs).
constexpr qint64 kStuckReadMs = 30'000;
} // namespace

// What a poll hands its worker: everything the worker decides with, copied on the main thread.
struct CallDetector::Snapshot {
    std::optional<Call> current;
    qint64 currentPid = 0;
    bool recording = false;
    QSet<QString> lastInputs;
    QSet<QString> refused;
    std::vector<DesktopWindow> windows;
    std::optional<uint32_t> activeWindow;
};

struct CallDetector::Result {
    std::optional<std::vector<AudioClient>> clients;
    std::vector<Application> apps;
    std::optional<bool> meetingPageOpen;
    std::optional<std::pair<Call, qint64>> switchTo;
    std::optional<std::pair<Call, qint64>> candidate;
    QSet<QString> refused;
};

const std::map<QString, QString>& CallDetector::nativeCallApps()
{
    static const std::map<QString, QString> table{
        {QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom")},
        {QStringLiteral("com.microsoft.teams2"), QStringLiteral("Teams")},
        {QStringLiteral("com.microsoft.teams"), QStringLiteral("Teams")},
        {QStringLiteral("com.apple.FaceTime"), QStringLiteral("FaceTime")},
        {QStringLiteral("com.cisco.webexmeetingsapp"), QStringLiteral("Webex")},
        {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack")},
        {QStringLiteral("com.hnc.Discord"), QStringLiteral("Discord")},
    };
    return table;
}

const std::map<QString, bool>& CallDetector::browsers()
{
    static const std::map<QString, bool> table{
        {QStringLiteral("com.apple.Safari"), true},
        {QStringLiteral("com.google.Chrome"), false},
        {QStringLiteral("com.brave.Browser"), false},
        {QStringLiteral("com.microsoft.edgemac"), false},
        {QStringLiteral("company.thebrowser.Browser"), false},
        {QStringLiteral("org.chromium.Chromium"), false},
        {QStringLiteral("com.vivaldi.Vivaldi"), false},
        {QStringLiteral("com.operasoftware.Opera"), false},
        {QStringLiteral("org.mozilla.firefox"), false},
    };
    return table;
}

const QStringList& CallDetector::ignoredAppPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("com.apple."), QStringLiteral("example.mivo."), QStringLiteral("com.electron.wispr"),
        QStringLiteral("com.wispr"), QStringLiteral("ai.wispr"), QStringLiteral("com.superduper.superwhisper"),
        QStringLiteral("com.goodsnooze.MacWhisper"), QStringLiteral("com.obsproject."), QStringLiteral("com.rogueamoeba."),
        QStringLiteral("com.loom."), QStringLiteral("com.cleanshot"), QStringLiteral("com.spotify."),
        QStringLiteral("com.ableton."), QStringLiteral("com.native-instruments."), QStringLiteral("com.descript."),
        QStringLiteral("com.granola."), QStringLiteral("ai.granola."), QStringLiteral("com.openai.chat"),
    };
    return prefixes;
}

bool CallDetector::belongs(const QString& p, const QString& b)
{
    return p == b || p.startsWith(b + QLatin1Char('.')) ||
           (b == QLatin1String("com.apple.Safari") && p.startsWith(QLatin1String("com.apple.WebKit"))) ||
           (b == QLatin1String("com.apple.FaceTime") && p == QLatin1String("com.apple.avconferenced")) ||
           (b == QLatin1String("us.zoom.xos") && p.startsWith(QLatin1String("us.zoom.")));
}

QSet<QString> CallDetector::freshInputs(const QSet<QString>& inputs, const QSet<QString>& last, const QString& app)
{
    QSet<QString> out;
    for (const QString& i : inputs)
        if (!last.contains(i) && !belongs(i, app))
            out.insert(i);
    return out;
}

CallDetector::Platform CallDetector::standardPlatform()
{
    Platform p;
    p.audio = std::make_shared<PulseAudioClientList>();
    p.processes = std::make_shared<ProcProcessTable>();
    p.accessibility = std::make_shared<AtspiAccessibility>();
    p.windows = std::make_shared<X11DesktopWindows>(X11Session::shared());
    p.accessibilitySwitch = std::make_shared<AccessibilitySwitch>();
    p.ownPid = QCoreApplication::applicationPid();
    p.wayland = DesktopSession::isWayland();
    return p;
}

CallDetector::CallDetector(Platform platform, QObject* parent)
    : QObject(parent), m_platform(std::move(platform)), m_worker(std::make_unique<QThreadPool>())
{
    // One thread that never expires: the accessibility library answers only on the thread that started it.
    m_worker->setMaxThreadCount(1);
    m_worker->setExpiryTimeout(-1);
}

CallDetector::~CallDetector()
{
    ++m_generation;
    if (m_ticker)
        TimeSource::shared().cancel(m_ticker);
    cancelStuckCheck();
    // A read under way ends within its time-outs; one that does not (an application that never answers a
    // request libatspi does not time out) must not hold up quitting: its pool is then left to the process's end.
    if (!m_worker->waitForDone(2000)) {
        qCWarning(lcCall).noquote() << QStringLiteral("a desktop read did not finish — leaving it behind");
        (void)m_worker.release();
    }
}

void CallDetector::start()
{
    if (m_ticker)
        TimeSource::shared().cancel(m_ticker);
    m_ticker = 0;
    ++m_generation;
    m_running = true;
    m_polling = false;
    if (m_platform.wayland)
        qCInfo(lcCall).noquote() << QStringLiteral("a Wayland desktop: the X11 window list shows only XWayland windows — "
                                                   "native windows are read from the accessibility trees");
    if (const auto sw = m_platform.accessibilitySwitch) {
        // Turned on by the worker ahead of its first poll: the main thread never waits for the session bus.
        auto enable = [sw] {
            if (!sw->enable())
                qCInfo(lcCall).noquote() << QStringLiteral("the desktop has no accessibility bus — browser calls are not found");
        };
        if (m_platform.inline_)
            enable();
        else
            m_worker->start(enable);
    }
    poll({});
}

void CallDetector::stop()
{
    if (m_ticker)
        TimeSource::shared().cancel(m_ticker);
    m_ticker = 0;
    cancelStuckCheck();
    ++m_generation;
    m_running = false;
    m_polling = false;
    if (m_current)
        setCurrent(std::nullopt, 0);
    m_lastBusy.reset();
    if (m_platform.accessibilitySwitch)
        m_platform.accessibilitySwitch->restore();
}

void CallDetector::adopt(const Call& call)
{
    if (m_current)
        return;
    m_lastBusy = TimeSource::shared().now();
    qCInfo(lcCall).noquote() << call.platform + QStringLiteral(" confirmed by you (") + call.bundleID + QLatin1Char(')');
    setCurrent(call, 0);
}

void CallDetector::pollNow(std::function<void()> done) { poll(std::move(done)); }

void CallDetector::cancelStuckCheck()
{
    if (m_stuckCheck)
        TimeSource::shared().cancel(m_stuckCheck);
    m_stuckCheck = 0;
}

void CallDetector::setCurrent(const std::optional<Call>& call, qint64 pid)
{
    if (call == m_current)
        return;
    m_current = call;
    m_currentPid = call ? pid : 0;
    emit currentChanged();
    if (onChange)
        onChange(m_current);
}

void CallDetector::startLog(const Call& call)
{
    qCInfo(lcCall).noquote() << (call.url ? call.platform + QStringLiteral(" started — ") + *call.url +
                                                QStringLiteral(" (") + call.bundleID + QLatin1Char(')')
                                          : call.platform + QStringLiteral(" started (") + call.bundleID + QLatin1Char(')'));
}

void CallDetector::scheduleNext()
{
    if (!m_running)
        return;
    if (m_ticker)
        TimeSource::shared().cancel(m_ticker);
    QPointer<CallDetector> self(this);
    m_ticker = TimeSource::shared().schedule(kPollMs, [self] {
        if (!self)
            return;
        self->m_ticker = 0;
        self->poll({});
    });
}

void CallDetector::poll(std::function<void()> done)
{
    auto finish = [this, done] {
        if (!m_polling)
            scheduleNext();
        if (done)
            done();
    };
    if (m_polling) { // a poll is under way: polls never overlap
        if (done)
            done();
        return;
    }
    if (!isEnabled()) {
        if (m_current)
            setCurrent(std::nullopt, 0);
        m_lastBusy.reset();
        finish();
        return;
    }
    Snapshot snapshot;
    snapshot.current = m_current;
    snapshot.currentPid = m_currentPid;
    snapshot.recording = isRecording();
    snapshot.lastInputs = m_lastInputs;
    snapshot.refused = m_refusedBrowsers;
    if (m_platform.windows) {
        snapshot.windows = m_platform.windows->list();
        snapshot.activeWindow = m_platform.windows->active();
    }
    m_polling = true;
    const quint64 generation = m_generation;
    if (m_platform.inline_) {
        const Result result = work(m_platform, snapshot, *m_identities);
        m_polling = false;
        if (generation == m_generation)
            finishPoll(result);
        finish();
        return;
    }
    QPointer<CallDetector> self(this);
    // A read that never comes back (a request its time-outs do not cover) halts the rhythm: the log says so.
    cancelStuckCheck();
    m_stuckCheck = TimeSource::shared().schedule(kStuckReadMs, [self] {
        if (!self)
            return;
        self->m_stuckCheck = 0;
        qCWarning(lcCall).noquote() << QStringLiteral("a desktop read has not come back for %1s — calls are not followed until it does")
                                           .arg(kStuckReadMs / 1000);
    });
    const Platform platform = m_platform;
    const std::shared_ptr<Identities> identities = m_identities;
    m_worker->start([self, platform, identities, snapshot, generation, finish] {
        Result result = work(platform, snapshot, *identities);
        if (!self)
            return;
        QMetaObject::invokeMethod(self.data(), [self, result = std::move(result), generation, finish] {
            if (!self)
                return;
            self->m_polling = false;
            self->cancelStuckCheck();
            if (generation == self->m_generation)
                self->finishPoll(result);
            finish();
        }, Qt::QueuedConnection);
    });
}

CallDetector::Result CallDetector::work(const Platform& platform, const Snapshot& s, Identities& identities)
{
    Result r;
    r.refused = s.refused;
    const auto streams = platform.audio ? platform.audio->read() : std::nullopt;
    if (!streams)
        return r;

    // Clients, each named by its process's application (the stream's own claims first).
    std::vector<AudioClient> clients;
    std::vector<Application> apps;
    QSet<qint64> seenPids;
    QSet<qint64> seenWindowPids;
    auto resolve = [&](const AudioClientStream& st, qint64* appPid) -> QString {
        *appPid = st.pid;
        if (auto id = CallIdentity::forExecutable(st.binary))
            return *id;
        if (auto id = CallIdentity::forDesktopId(st.applicationId))
            return *id;
        if (!platform.processes || st.pid <= 0)
            return !st.binary.isEmpty() ? st.binary : st.applicationName;
        // A process's application does not change while it lives: its chain is walked once.
        seenPids.insert(st.pid);
        if (auto known = identities.byPid.find(st.pid); known != identities.byPid.end()) {
            *appPid = known->second.second;
            return known->second.first;
        }
        QString id;
        if (auto found = CallIdentity::forProcess(*platform.processes, st.pid, appPid))
            id = *found;
        else // unknown: its executable names it
            id = !st.binary.isEmpty() ? st.binary : platform.processes->executable(st.pid);
        identities.byPid[st.pid] = {id, *appPid};
        return id;
    };

    // Applications from their windows first, in stacking order, then those that show only sound clients.
    auto appIndex = [&](const QString& id) -> Application* {
        for (Application& a : apps)
            if (a.bundleID == id)
                return &a;
        return nullptr;
    };
    std::optional<QString> frontmost;
    for (const DesktopWindow& w : s.windows) {
        QString id;
        if (auto known = CallIdentity::forWindowClass(w.instanceName, w.className))
            id = *known;
        else if (platform.processes && w.pid > 0) {
            seenWindowPids.insert(w.pid);
            auto exe = identities.windowOwners.find(w.pid);
            if (exe == identities.windowOwners.end())
                exe = identities.windowOwners.emplace(w.pid, platform.processes->executable(w.pid)).first;
            id = CallIdentity::forExecutable(exe->second).value_or(exe->second);
        }
        if (id.isEmpty())
            id = w.instanceName;
        if (id.isEmpty())
            continue;
        if (s.activeWindow && *s.activeWindow == w.id)
            frontmost = id;
        if (Application* a = appIndex(id)) {
            a->regular = a->regular || w.normal;
            continue;
        }
        apps.push_back({id, w.className.isEmpty() ? w.title : w.className, w.pid, w.normal});
    }
    for (const AudioClientStream& st : *streams) {
        if (platform.ownPid && st.pid == platform.ownPid)
            continue;
        qint64 appPid = 0;
        const QString id = resolve(st, &appPid);
        if (id.isEmpty())
            continue;
        clients.push_back({id, st.input, st.output, appPid});
        const QString appId = id.endsWith(QLatin1String(".helper")) ? id.chopped(7) : id;
        if (Application* a = appIndex(appId)) {
            if (!a->pid)
                a->pid = appPid;
        } else {
            apps.push_back({appId, st.applicationName.isEmpty() ? appId : st.applicationName, appPid, false});
        }
    }
    // Native Wayland windows are in no X11 list: an application known only by its sound clients shows its
    // windows (and which one is in front) through its accessibility tree, when it publishes one.
    if (platform.wayland && platform.accessibility) {
        for (Application& a : apps) {
            if (a.regular || a.pid <= 0)
                continue;
            const auto windows = platform.accessibility->windows(a.pid);
            if (!windows)
                continue;
            for (const AccessibleRef& w : *windows) {
                if (w->role().value_or(QString()) != QLatin1String("frame"))
                    continue;
                a.regular = true;
                if (!frontmost && w->states().contains(QLatin1String("active")))
                    frontmost = a.bundleID;
            }
        }
    }
    for (auto it = identities.byPid.begin(); it != identities.byPid.end();)
        it = seenPids.contains(it->first) ? std::next(it) : identities.byPid.erase(it);
    for (auto it = identities.windowOwners.begin(); it != identities.windowOwners.end();)
        it = seenWindowPids.contains(it->first) ? std::next(it) : identities.windowOwners.erase(it);
    r.apps = apps;

    // The current browser call's page.
    if (s.current && s.current->url && browsers().count(s.current->bundleID) && !s.refused.contains(s.current->bundleID) &&
        platform.accessibility) {
        bool refused = false;
        if (const auto tabs = meetingTabURLs(*platform.accessibility, s.currentPid, &refused)) {
            bool open = false;
            for (const QString& t : *tabs)
                open = open || samePage(t, *s.current->url);
            r.meetingPageOpen = open;
        } else if (refused) {
            r.refused.insert(s.current->bundleID);
        }
    }

    QSet<QString> inputs;
    for (const AudioClient& c : clients)
        if (c.input)
            inputs.insert(c.bundleID);
    if (s.current && !s.recording) {
        if (!freshInputs(inputs, s.lastInputs, s.current->bundleID).isEmpty()) {
            std::vector<AudioClient> others;
            for (const AudioClient& c : clients)
                if (!belongs(c.bundleID, s.current->bundleID))
                    others.push_back(c);
            if (auto found = identify(platform, others, apps, frontmost, r.refused);
                found && found->first.bundleID != s.current->bundleID)
                r.switchTo = found;
        }
    }
    if (!s.current)
        r.candidate = identify(platform, clients, apps, frontmost, r.refused);
    r.clients = std::move(clients);
    return r;
}

std::optional<std::pair<CallDetector::Call, qint64>>
CallDetector::identify(const Platform& platform, const std::vector<AudioClient>& clients,
                       const std::vector<Application>& apps, const std::optional<QString>& frontmost,
                       QSet<QString>& refused)
{
    QSet<QString> inputs;
    for (const AudioClient& c : clients)
        if (c.input)
            inputs.insert(c.bundleID);
    if (inputs.isEmpty())
        return std::nullopt;
    std::vector<const Application*> candidates;
    for (const Application& a : apps) {
        bool any = false;
        for (const QString& i : inputs)
            any = any || belongs(i, a.bundleID);
        if (any)
            candidates.push_back(&a);
    }
    std::stable_partition(candidates.begin(), candidates.end(),
                          [&](const Application* a) { return frontmost && a->bundleID == *frontmost; });
    auto hasOutput = [&](const QString& b) {
        for (const AudioClient& c : clients)
            if (c.output && belongs(c.bundleID, b))
                return true;
        return false;
    };
    Accessibility* tree = platform.accessibility.get();
    for (const Application* app : candidates) {
        const QString& b = app->bundleID;
        if (auto native = nativeCallApps().find(b); native != nativeCallApps().end()) {
            if (b == QLatin1String("com.tinyspeck.slackmacgap")) {
                if (tree && slackHuddle(*tree, app->pid))
                    return std::pair{Call{native->second, std::nullopt, b}, app->pid};
                continue;
            }
            return std::pair{Call{native->second, std::nullopt, b}, app->pid};
        }
        if (!browsers().count(b) || refused.contains(b) || !tree)
            continue;
        const BrowserPresence presence = browserPresence(*tree, app->pid);
        if (presence == BrowserPresence::waiting || (presence == BrowserPresence::unknown && !hasOutput(b)))
            continue;
        bool wasRefused = false;
        const auto front = frontTabURL(*tree, app->pid, &wasRefused);
        if (wasRefused) {
            refused.insert(b);
            qCInfo(lcCall).noquote() << b + QStringLiteral(" refused Automation — not asking again this session");
            continue;
        }
        if (front) {
            if (auto p = platformFor(*front))
                return std::pair{Call{*p, front, b}, app->pid};
            if (presence == BrowserPresence::inCall)
                if (auto p = webCallHost(*front))
                    return std::pair{Call{*p, front, b}, app->pid};
        }
        const QStringList tabs = meetingTabURLs(*tree, app->pid).value_or(QStringList());
        QStringList meetingTabs;
        for (const QString& t : tabs)
            if (platformFor(t))
                meetingTabs.append(t);
        if (meetingTabs.size() == 1)
            return std::pair{Call{*platformFor(meetingTabs.first()), meetingTabs.first(), b}, app->pid};
        if (meetingTabs.isEmpty() && presence == BrowserPresence::inCall) {
            QStringList teams;
            for (const QString& t : tabs)
                if (const QUrl u(t); isTeamsHost(u.host()))
                    teams.append(t);
            if (teams.size() == 1)
                return std::pair{Call{QStringLiteral("Teams"), teams.first(), b}, app->pid};
        }
    }
    return std::nullopt;
}

void CallDetector::finishPoll(const Result& r)
{
    m_refusedBrowsers.unite(r.refused);
    if (!isEnabled() || !r.clients)
        return;
    const QDateTime now = TimeSource::shared().now();
    QSet<QString> inputs;
    for (const AudioClient& c : *r.clients)
        if (c.input)
            inputs.insert(c.bundleID);
    // The recording check is asked again here: a take may have started while the worker read.
    if (r.switchTo && m_current && !isRecording() && r.switchTo->first.bundleID != m_current->bundleID) {
        qCInfo(lcCall).noquote() << r.switchTo->first.platform + QStringLiteral(" started while ") + m_current->platform +
                                        QStringLiteral(" was still open — following the new call");
        setCurrent(std::nullopt, 0);
        m_current = r.switchTo->first;
        m_currentPid = r.switchTo->second;
        m_lastBusy = now;
        startLog(m_current.value());
        emit currentChanged();
        if (onChange)
            onChange(m_current);
        m_lastInputs = inputs;
        return;
    }
    const auto candidate = m_current ? std::nullopt : r.candidate;
    consume(*r.clients, candidate, r.meetingPageOpen, now);
    if (!m_current && !candidate)
        watchUnknown(*r.clients, r.apps, now);
    else
        m_unknownSince.clear();
    m_lastInputs = inputs;
}

void CallDetector::consume(const std::vector<AudioClient>& clients, const std::optional<std::pair<Call, qint64>>& candidate,
                           std::optional<bool> meetingPageOpen, const QDateTime& now)
{
    if (m_current) {
        bool busy = false;
        for (const AudioClient& c : clients)
            busy = busy || ((c.input || c.output) && belongs(c.bundleID, m_current->bundleID));
        if ((!meetingPageOpen || *meetingPageOpen) && busy) {
            m_lastBusy = now;
            return;
        }
        const qint64 silence = (m_lastBusy ? m_lastBusy->msecsTo(now) : 0) / 1000;
        if (silence < kGraceSeconds)
            return;
        qCInfo(lcCall).noquote() << QStringLiteral("ended after %1s of silence").arg(silence);
        setCurrent(std::nullopt, 0);
        return;
    }
    if (!candidate || clients.empty())
        return;
    bool input = false;
    for (const AudioClient& c : clients)
        input = input || (c.input && belongs(c.bundleID, candidate->first.bundleID));
    if (!input)
        return;
    m_lastBusy = now;
    // The start line comes before the owner hears of it, as every reader of the log expects.
    m_current = candidate->first;
    m_currentPid = candidate->second;
    startLog(candidate->first);
    emit currentChanged();
    if (onChange)
        onChange(m_current);
}

void CallDetector::watchUnknown(const std::vector<AudioClient>& clients, const std::vector<Application>& apps,
                                const QDateTime& now)
{
    QSet<QString> seen;
    for (const Application& app : apps) {
        const QString& b = app.bundleID;
        if (!app.regular || b.isEmpty() || m_askedAbout.contains(b) || nativeCallApps().count(b) || browsers().count(b))
            continue;
        bool ignored = false;
        for (const QString& prefix : ignoredAppPrefixes())
            ignored = ignored || b.startsWith(prefix);
        if (ignored)
            continue;
        bool input = false;
        bool output = false;
        for (const AudioClient& c : clients) {
            if (!belongs(c.bundleID, b))
                continue;
            input = input || c.input;
            output = output || c.output;
        }
        if (!input || !output)
            continue;
        seen.insert(b);
        const QDateTime since = m_unknownSince.count(b) ? m_unknownSince[b] : now;
        m_unknownSince[b] = since;
        if (since.msecsTo(now) >= kUnknownSeconds * 1000) {
            m_askedAbout.insert(b);
            const QString name = app.localizedName.isEmpty() ? b : app.localizedName;
            qCInfo(lcCall).noquote() << QStringLiteral("maybe a call in ") + name + QStringLiteral(" (") + b +
                                            QStringLiteral(") — asking");
            if (onPossibleCall)
                onPossibleCall(Call{name, std::nullopt, b});
        }
    }
    for (auto it = m_unknownSince.begin(); it != m_unknownSince.end();)
        it = seen.contains(it->first) ? std::next(it) : m_unknownSince.erase(it);
}
