#pragma once
// The call detector: every 2 s it decides whether the user is in a call, in which application, on which platform
// and, for a browser call, at which meeting page; it keeps the current call and tells its owner of every change.
// It reads the sound server's clients, the desktop's windows and, for browsers and Slack, their accessibility
// trees.
//
// Usage (the application model):
//
//     CallDetector calls(CallDetector::standardPlatform());
//     calls.onChange = ...; calls.isRecording = ...; calls.onPossibleCall = ...; calls.isEnabled = ...;
//     calls.start();                      // polls at once, then every 2 s
//     ...
//     calls.stop();                       // at quit: reports the end of a current call
//
// Thread rule: main thread only; callbacks run on the main thread inside a poll, `stop` or `adopt`. The audio
// read, the process look-ups, the accessibility switch at start and every accessibility request run on the
// detector's one worker thread, each request with its own short time-out; no lock is held across any of them.
#include "platform/Accessibility.h"
#include "platform/AudioClients.h"
#include "platform/DesktopWindows.h"
#include "platform/Processes.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

class CallDetector : public QObject {
    Q_OBJECT
public:
    struct Call {
        QString platform;
        std::optional<QString> url;
        QString bundleID;
        bool operator==(const Call&) const = default;
    };

    // One client of the sound server, named by the application id of its process (a helper's id for a process
    // whose ancestor is the application).
    struct AudioClient {
        QString bundleID;
        bool input = false;
        bool output = false;
        // The process that named the client (the ancestor, for a helper): where its application's tree is.
        qint64 pid = 0;
        bool operator==(const AudioClient&) const = default;
    };

    // A running application: from its windows, or from its sound clients when it shows none.
    struct Application {
        QString bundleID;
        QString localizedName;
        qint64 pid = 0;
        // It has a normal top-level window (what shows in a task bar).
        bool regular = false;
        bool operator==(const Application&) const = default;
    };

    enum class BrowserPresence { inCall, waiting, unknown };

    // What the detector reads of the desktop. The audio list, the process table and the accessibility trees are
    // used on the worker thread only; the windows on the main thread.
    struct Platform {
        std::shared_ptr<AudioClientList> audio;
        std::shared_ptr<ProcessTable> processes;
        std::shared_ptr<Accessibility> accessibility;
        std::shared_ptr<DesktopWindows> windows;
        // Optional: the desktop's accessibility switch, turned on at start and restored at stop.
        std::shared_ptr<AccessibilitySwitch> accessibilitySwitch;
        // This process, left out of the clients.
        qint64 ownPid = 0;
        // A Wayland desktop: the X11 window list holds only XWayland windows, so an application that shows none
        // there but has sound clients is asked for its windows through its accessibility tree (a frame makes it
        // a windowed application; an "active" frame puts it in front).
        bool wayland = false;
        // Tests: run the worker's part inline, so a poll ends before `pollNow` returns.
        bool inline_ = false;
    };
    // The real desktop: PulseAudio, /proc, AT-SPI2 and the X server's windows (on a Wayland desktop, XWayland's,
    // with the accessibility trees for the native windows).
    [[nodiscard]] static Platform standardPlatform();

    explicit CallDetector(Platform platform, QObject* parent = nullptr);
    ~CallDetector() override;

    [[nodiscard]] const std::optional<Call>& current() const { return m_current; }
    // The process of the current call's application (0 without a call).
    [[nodiscard]] qint64 currentPid() const { return m_currentPid; }
    std::function<void(const std::optional<Call>&)> onChange;
    std::function<void(const Call&)> onPossibleCall;
    std::function<bool()> isEnabled = [] { return true; };
    std::function<bool()> isRecording = [] { return false; };

    void start();
    void stop();
    void adopt(const Call& call);
    // One poll now, outside the 2 s rhythm (tests and the bench); `done` runs on the main thread when it ended.
    void pollNow(std::function<void()> done = {});

    // Tables and pure rules.
    [[nodiscard]] static const std::map<QString, QString>& nativeCallApps();
    // Browser id → the current-tab flag (true only for Safari).
    [[nodiscard]] static const std::map<QString, bool>& browsers();
    [[nodiscard]] static const QStringList& ignoredAppPrefixes();
    [[nodiscard]] static const QStringList& teamsHosts();
    [[nodiscard]] static bool belongs(const QString& process, const QString& app);
    [[nodiscard]] static QSet<QString> freshInputs(const QSet<QString>& inputs, const QSet<QString>& last,
                                                   const QString& app);
    [[nodiscard]] static std::optional<QString> platformFor(const QString& address);
    [[nodiscard]] static std::optional<QString> webCallHost(const QString& address);
    [[nodiscard]] static bool isTeamsHost(const QString& host);
    // Same meeting page: hosts equal without case, paths equal after lower-casing, trimming "/" and, on the Meet
    // host, a leading "meet/".
    [[nodiscard]] static bool samePage(const QString& a, const QString& b);

    // Accessibility searches over one application's windows (worker thread). Budgets: 900 elements, 0.25 s.
    [[nodiscard]] static bool slackHuddle(Accessibility& tree, qint64 pid);
    [[nodiscard]] static BrowserPresence browserPresence(Accessibility& tree, qint64 pid);
    // The front window's shown page; none when the browser publishes no tree (then it counts as refused).
    [[nodiscard]] static std::optional<QString> frontTabURL(Accessibility& tree, qint64 pid, bool* refused = nullptr);
    // The meeting pages and Teams pages among the browser's pages; none when it publishes no tree.
    [[nodiscard]] static std::optional<QStringList> meetingTabURLs(Accessibility& tree, qint64 pid, bool* refused = nullptr);

    // Bookkeeping, for tests.
    [[nodiscard]] const QSet<QString>& askedAbout() const { return m_askedAbout; }
    [[nodiscard]] const QSet<QString>& refusedBrowsers() const { return m_refusedBrowsers; }

signals:
    void currentChanged();

private:
    struct Snapshot;
    struct Result;
    // Process id → its application id and the pid that named it; used by the worker only, pruned at every read
    // to the processes that still have clients.
    struct Identities {
        std::map<qint64, std::pair<QString, qint64>> byPid;
        // Window owner pid → its executable.
        std::map<qint64, QString> windowOwners;
    };
    static Result work(const Platform& platform, const Snapshot& snapshot, Identities& identities);
    static std::optional<std::pair<Call, qint64>> identify(const Platform& platform, const std::vector<AudioClient>& clients,
                                                           const std::vector<Application>& apps,
                                                           const std::optional<QString>& frontmost,
                                                           QSet<QString>& refused);
    void poll(std::function<void()> done);
    void finishPoll(const Result& result);
    void consume(const std::vector<AudioClient>& clients, const std::optional<std::pair<Call, qint64>>& candidate,
                 std::optional<bool> meetingPageOpen, const QDateTime& now);
    void watchUnknown(const std::vector<AudioClient>& clients, const std::vector<Application>& apps, const QDateTime& now);
    void setCurrent(const std::optional<Call>& call, qint64 pid);
    void startLog(const Call& call);
    void scheduleNext();
    void cancelStuckCheck();

    Platform m_platform;
    std::unique_ptr<QThreadPool> m_worker;
    std::shared_ptr<Identities> m_identities = std::make_shared<Identities>();
    std::optional<Call> m_current;
    qint64 m_currentPid = 0;
    std::map<QString, QDateTime> m_unknownSince;
    QSet<QString> m_askedAbout;
    QSet<QString> m_lastInputs;
    std::optional<QDateTime> m_lastBusy;
    QSet<QString> m_refusedBrowsers;
    quint64 m_ticker = 0;     // the scheduled next poll; 0 when none
    quint64 m_stuckCheck = 0; // the warning about a worker read that has not come back; 0 when none
    quint64 m_generation = 0; // a poll whose generation is old when it returns is dropped (stopped meanwhile)
    bool m_running = false;
    bool m_polling = false;
};
