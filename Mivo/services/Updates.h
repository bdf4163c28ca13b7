#pragma once
#include "capture/CaptureState.h"
#include "calendar/CalendarMeeting.h"
#include "services/StatusMessage.h"
#include "base/TimeSource.h"
#include "platform/Updater.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class IdleTime;
class StatusLine;
class UserDefaults;

// What the update rules look at: the capture, the detected call and the next calendar meeting.
struct UpdateBusyInputs {
    CaptureState capture;
    bool inCall = false;
    std::optional<CalendarMeeting> nextMeeting;
};

// The software-update service: one background check of the update feed per launch (held while a call or a
// meeting is near), no download on its own, a downloaded and verified update installed on quit, on request or
// after 15 minutes without input, and the one-time "Updated to Mivo …" notice. Does nothing in the owner build.
//
// The service reads the rest of the app through `Inputs` and reports what the user should see by its signals,
// its status lines also on the status line the inputs hand it; the application model wires the rest
// (AppModelSettings.cpp).
//
// Thread rule: main thread only; timers run on the shared time source.
class Updates : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString readyVersion READ readyVersionText NOTIFY readyVersionChanged)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)

public:
    static constexpr qint64 heldCheckIntervalMs = 300'000;
    static constexpr qint64 idleTickMs = 300'000;
    static constexpr double idleSecondsNeeded = 900;
    static constexpr double checkLookahead = 600;
    static constexpr double installLookahead = 1800;
    static constexpr qint64 noticeDelayMs = 1500;

    struct Options {
        bool ownerBuild = false;
        QString currentVersion;  // display version; "—" when empty
        QString currentBuildText; // build number as text
        UserDefaults* defaults = nullptr; // not owned; the standard store when null
        UpdateSource* source = nullptr;   // not owned
        const IdleTime* idle = nullptr;   // not owned
        QString installFolder;            // the folder whose Mivo files an update replaces (it lists them)
        QUrl feed;
        QByteArray publicKey;
        QUrl changelog;
        // Starts the installed version and quits this one.
        std::function<void()> relaunch;
    };

    // What the service reads of the rest of the app once started. `owner` is held weakly: once it is gone the
    // service neither asks nor reports, and a held check stops.
    struct Inputs {
        QPointer<QObject> owner;
        std::function<UpdateBusyInputs()> busy;
        // Where its status lines go, with their links (none: its signal alone reports them); not owned.
        StatusLine* status = nullptr;
    };

    explicit Updates(Options options, QObject* parent = nullptr);
    // The application's own update service: the HTTPS feed and key from the user defaults, the X11 idle clock,
    // the folder of the running executable as the install folder, relaunch by starting the executable again.
    static std::unique_ptr<Updates> makeStandard(QObject* parent = nullptr);
    ~Updates() override;

    // Stores the inputs; in the public build announces an update, checks once.
    void start(Inputs inputs);
    // Installs a waiting update now, or runs a user-initiated check (allowed during calls).
    Q_INVOKABLE void checkNow();
    // Called by the quit path: a waiting update is installed (no relaunch).
    void installOnQuit();

    [[nodiscard]] const std::optional<QString>& readyVersion() const { return m_readyVersion; }
    [[nodiscard]] QString readyVersionText() const { return m_readyVersion.value_or(QString()); }
    [[nodiscard]] bool canCheck() const { return m_canCheck; }
    [[nodiscard]] bool heldCheckRunning() const { return m_heldToken != 0; }
    [[nodiscard]] bool idleTimerRunning() const { return m_idleToken != 0; }
    [[nodiscard]] QString currentVersion() const;

    // Busy while capturing, in a call, or when the next meeting starts within `lookahead` seconds and has not
    // ended yet.
    [[nodiscard]] static bool isBusy(const UpdateBusyInputs& inputs, const QDateTime& now, double lookahead);
    // A build text as a decimal integer (optional sign); anything else is 0.
    [[nodiscard]] static qint64 buildNumber(const QString& text);

signals:
    void readyVersionChanged();
    void canCheckChanged();
    // A status for the status line, with the link it shows beside the text when there is one.
    void statusReported(const StatusMessage& message, const std::optional<StatusLink>& link);
    // The "Updated to Mivo …" notice wants the main window in front first.
    void showMainRequested();

private:
    [[nodiscard]] bool busyNow(double lookahead) const;
    void report(const StatusMessage& message, const std::optional<StatusLink>& link = std::nullopt);
    void announceIfUpdated();
    void backgroundCheck();
    void holdCheck();
    void fetch(bool userInitiated);
    void downloaded(const UpdateOffer& offer, const QString& path);
    void installWhenIdle();
    void install(const UpdateOffer& offer, const QString& path, bool relaunch);
    void setCanCheck(bool value);
    UserDefaults& defaults() const;

    Options m_options;
    Inputs m_inputs;
    std::optional<QString> m_readyVersion;
    std::function<void(bool relaunch)> m_installNow;
    bool m_canCheck = true;
    TimeSource::Token m_heldToken = 0;
    TimeSource::Token m_idleToken = 0;
    bool m_started = false;
};
