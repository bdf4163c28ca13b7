#pragma once
// The one place that knows which of the five permissions the application has: calendars, screen recording,
// the microphone, accessibility and contacts. It reads them from the desktop (a PermissionProbe) at start,
// every 2 s and whenever the application becomes active, asks for one when a surface's button is pressed,
// opens the matching desktop settings page and can relaunch the application.
//
//     Permissions permissions(std::make_unique<DesktopPermissionProbe>(), UserDefaults::standard());
//     permissions.start();                      // reads now, then keeps the states fresh
//     permissions.state(Permissions::Kind::microphone);
//     permissions.setServiceAsker(&asker);       // the calendars' and address books' own asking
//     permissions.request(Permissions::Kind::calendar);
//     permissions.stop();
//
// Every field is written only when its value changes, and `changed` is emitted once per refresh that changed
// something, so the 2-second polling costs no redraws and no log lines while nothing changes.
//
// Thread rule: main thread only. The polling, the read on becoming active and every request ask the desktop on
// a pool thread and hand the answers back to the main thread, so a sound server or bus that stops answering
// never freezes the windows or a click; only `refresh` (the start) asks on the calling thread. The probe's lock
// is taken on the pool threads alone.
#include "onboarding/SystemSettings.h"
#include "platform/PermissionProbe.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

class Permissions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    // Each state by its case name: "granted", "needed" or "denied".
    Q_PROPERTY(QString calendar READ calendarName NOTIFY changed)
    Q_PROPERTY(QString screenRecording READ screenRecordingName NOTIFY changed)
    Q_PROPERTY(QString microphone READ microphoneName NOTIFY changed)
    Q_PROPERTY(QString accessibility READ accessibilityName NOTIFY changed)
    Q_PROPERTY(QString contacts READ contactsName NOTIFY changed)
    Q_PROPERTY(bool screenRecordingNeedsRelaunch READ screenRecordingNeedsRelaunch NOTIFY changed)
    Q_PROPERTY(bool screenRecordingBlocked READ screenRecordingBlocked NOTIFY changed)
    Q_PROPERTY(bool screenAskedAtRecording READ screenAskedAtRecording NOTIFY changed)
    Q_PROPERTY(bool accessibilityNeedsRepair READ accessibilityNeedsRepair NOTIFY changed)
    // The raw values of the kinds not granted, in kind order.
    Q_PROPERTY(QStringList outstanding READ outstandingNames NOTIFY changed)

public:
    enum class Kind { calendar, screenRecording, microphone, accessibility, contacts };
    enum class State { granted, needed, denied };
    static constexpr std::array<Kind, 5> allKinds{Kind::calendar, Kind::screenRecording, Kind::microphone,
                                                  Kind::accessibility, Kind::contacts};
    // The user-defaults key that remembers an accessibility request was ever made.
    static constexpr const char* accessibilityAskedKey = "permissions.accessibilityAsked";

    [[nodiscard]] static QString rawValue(Kind kind);
    [[nodiscard]] static std::optional<Kind> kindFrom(const QString& raw);
    [[nodiscard]] static QString stateName(State state);
    [[nodiscard]] static bool isEssential(Kind kind);
    // The settings page of the same name.
    [[nodiscard]] static SystemSettings::Pane pane(Kind kind);

    // The calendars and the address books are asked for through the services that hold them (the desktop shows
    // no prompt for either): the asker asks the kind's service, then tells `serviceAnswered` once it answered.
    class ServiceAsker {
    public:
        virtual ~ServiceAsker() = default;
        virtual void askService(Kind kind) = 0;
    };

    struct Options {
        int pollMs = 2000;
        int accessibilityRecheckMs = 800;
        int relaunchQuitMs = 400;
        // Opens a settings page (SystemSettings::open when none).
        std::function<void(SystemSettings::Pane)> openPane;
        // Starts a detached program (QProcess::startDetached when none); false when it did not start.
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
        // Gives up this process's single-instance name before the new copy claims it (nothing when none).
        std::function<void()> releaseInstance;
        // Takes the name back when the new copy did not start (nothing when none).
        std::function<void()> reclaimInstance;
        // Ends the application through its normal quit path (QCoreApplication::quit when none).
        std::function<void()> quit;
    };

    // `defaults` is not owned and must outlive the object.
    Permissions(std::unique_ptr<PermissionProbe> probe, UserDefaults& defaults, Options options, QObject* parent = nullptr);
    Permissions(std::unique_ptr<PermissionProbe> probe, UserDefaults& defaults, QObject* parent = nullptr)
        : Permissions(std::move(probe), defaults, Options{}, parent) {}
    ~Permissions() override;

    void start();
    void stop();
    // Reads the states now, on this thread.
    void refresh();
    // The asker of the calendar and contacts requests; not owned (it lets go before it is gone). Without one
    // those requests read the states at once.
    void setServiceAsker(ServiceAsker* asker) { m_asker = asker; }
    // Asks for one permission; returns at once, the answer arrives through the states.
    void request(Kind kind);
    // The asker's service answered a calendar or contacts request: the states are read again, and the kind's
    // settings page opens unless it is granted by then.
    void serviceAnswered(Kind kind) { readThenOpenUnlessGranted(kind); }
    [[nodiscard]] State state(Kind kind) const;
    [[nodiscard]] std::vector<Kind> outstanding() const;
    // Starts a new copy of the application and quits this one 0.4 s later; a copy that cannot start leaves
    // this one running, takes the single-instance name back and says why through `relaunchFailed`.
    void restart();
    void seedRepairForPreview(bool screenRecording, bool accessibility);
    // A recording start was refused the screen while the check says granted: only a relaunch helps.
    void markScreenRecordingStale();
    // Opens the settings page of that kind.
    void openSettings(Kind kind);

    [[nodiscard]] bool screenRecordingNeedsRelaunch() const { return m_needsRelaunch; }
    [[nodiscard]] bool screenRecordingBlocked() const { return m_blocked; }
    // The desktop asks for the screen at the first recording (a Wayland desktop's ScreenCast portal): there is
    // nothing to allow ahead and no settings page to open.
    [[nodiscard]] bool screenAskedAtRecording() const { return m_screenAskedAtRecording; }
    [[nodiscard]] bool accessibilityNeedsRepair() const { return m_needsRepair; }
    [[nodiscard]] bool running() const { return m_ticker != 0; }
    // Whether a read or request on the pool thread has not yet handed its answers back.
    [[nodiscard]] bool reading() const { return m_pendingReads > 0; }
    // Whether the states were read at least once; before that they are only the assumption "needed" for all.
    [[nodiscard]] bool hasRead() const { return m_hasRead; }

signals:
    void changed();
    // The new copy did not start: a sentence for the status line.
    void relaunchFailed(const QString& reason);

private:
    [[nodiscard]] QString calendarName() const { return stateName(state(Kind::calendar)); }
    [[nodiscard]] QString screenRecordingName() const { return stateName(state(Kind::screenRecording)); }
    [[nodiscard]] QString microphoneName() const { return stateName(state(Kind::microphone)); }
    [[nodiscard]] QString accessibilityName() const { return stateName(state(Kind::accessibility)); }
    [[nodiscard]] QString contactsName() const { return stateName(state(Kind::contacts)); }
    [[nodiscard]] QStringList outstandingNames() const;
    struct Grants {
        std::array<DesktopGrant, 5> kinds; // in kind order
        bool screenAskedAtRecording = false;
    };
    // The desktop's answers, in kind order (any thread; one read of the probe at a time).
    [[nodiscard]] static Grants ask(PermissionProbe& probe);
    // Takes the answers as the states without announcing them; true when any field changed.
    bool take(const Grants& grants);
    // Takes the answers, logs a change of states and announces it.
    void apply(const Grants& grants);
    // A poll whose read runs on a pool thread; skipped while one is under way.
    void refreshInBackground();
    // A read on a pool thread whose answers are taken unless a newer read's were; then `then` runs.
    void readInBackground(std::function<void()> then);
    // Reads the states off the main thread, then opens the kind's settings page unless it is granted.
    void readThenOpenUnlessGranted(Kind kind);
    void recheckAccessibility();
    void screenStatesRead(bool granted, const ScreenProbe& probe);
    void announce(bool fieldsChanged);
    void setFlag(bool& field, bool value, bool& changedAny);
    void requestAccessibility();
    void requestScreenRecording();
    void screenProbeAnswered(bool granted, const ScreenProbe& probe);

    std::shared_ptr<PermissionProbe> m_probe;
    UserDefaults& m_defaults;
    Options m_options;
    std::array<State, 5> m_states{State::needed, State::needed, State::needed, State::needed, State::needed};
    bool m_needsRelaunch = false;
    bool m_blocked = false;
    bool m_screenAskedAtRecording = false;
    bool m_needsRepair = false;
    bool m_hasRead = false;
    quint64 m_ticker = 0;
    bool m_polling = false;
    int m_pendingReads = 0;
    // Reads are numbered as they begin; answers of a read older than the last one taken are dropped.
    quint64 m_readsBegun = 0;
    quint64 m_appliedRead = 0;
    QMetaObject::Connection m_observer;
    ServiceAsker* m_asker = nullptr;
    std::vector<quint64> m_timers;
};
