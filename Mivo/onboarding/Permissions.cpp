/*
 * Keeps five grant states current and turns a press of a request button into the right follow-up.
 * Answers travel one path: a probe read, usually on a pool thread, comes back to the main thread,
 * passes a check that drops stale reads, replaces the states, recomputes the flags that depend on
 * them, and ends in at most one change signal. Requests reuse that path and decide whether to open
 * a settings page only after a fresh read. Pool work shares one process-wide lock around the
 * probe, and holds the probe by shared ownership and the watcher weakly, so the watcher may be
 * destroyed while a read is under way.
 */
#include "onboarding/Permissions.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <mutex>
#include <utility>

namespace {
// One lock for the whole process, whichever watcher asks. It is not recursive, so code that holds
// it must not call `ask`, which takes it again.
std::mutex& probeMutex()
{
    // The screen-recording request reads the probe on a pool thread while the polling may read it here.
    static std::mutex m;
    return m;
}

// Folds a refusal into "needed" for kinds that can be asked for again: denied with `everDenied`
// true stays denied, denied with false becomes needed. That matters because `request` sends a
// denied calendar, contacts or microphone straight to its settings page.
Permissions::State stateOf(DesktopGrant grant, bool everDenied)
{
    switch (grant) {
    case DesktopGrant::granted: return Permissions::State::granted;
    case DesktopGrant::denied: return everDenied ? Permissions::State::denied : Permissions::State::needed;
    case DesktopGrant::needed: return Permissions::State::needed;
    }
    return Permissions::State::needed;
}

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Runs `work` on a pool thread and hands its result to `then` on the main thread, unless the watcher is gone by
// then. The probe's lock is taken inside `work`, so the main thread never waits for it.
template <typename Work, typename Then>
void offMainThread(QPointer<Permissions> self, Work work, Then then)
{
    // `then` is skipped once the watcher is gone, so callbacks passed here may use `this` or an
    // unchecked `self`. The weak pointer is tested on the main thread, where the watcher lives, so
    // it cannot vanish between the test and the call.
    QThreadPool::globalInstance()->start([self, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        // The application object is the target rather than the watcher, which may already be
        // destroyed when the pool thread gets here.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result = std::move(result), then = std::move(then)]() mutable {
                if (self)
                    then(result);
            },
            Qt::QueuedConnection);
    });
}
// The constant exists only so that the declaration runs during static initialisation.
[[maybe_unused]] const bool permissionsKeysDeclared = StoredKeys::declare({QLatin1String(Permissions::accessibilityAskedKey)});
} // namespace

// `kindFrom` compares against these texts and QML receives them through `outstanding`, so changing
// one changes what both accept or show.
QString Permissions::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::calendar: return QStringLiteral("calendar");
    case Kind::screenRecording: return QStringLiteral("screenRecording");
    case Kind::microphone: return QStringLiteral("microphone");
    case Kind::accessibility: return QStringLiteral("accessibility");
    case Kind::contacts: return QStringLiteral("contacts");
    }
    return {};
}

// The match is exact and case-sensitive: "microphone" gives a kind, "Microphone" gives none.
std::optional<Permissions::Kind> Permissions::kindFrom(const QString& raw)
{
    for (Kind k : allKinds)
        if (rawValue(k) == raw)
            return k;
    return std::nullopt;
}

QString Permissions::stateName(State state)
{
    switch (state) {
    case State::granted: return QStringLiteral("granted");
    case State::needed: return QStringLiteral("needed");
    case State::denied: return QStringLiteral("denied");
    }
    return {};
}

bool Permissions::isEssential(Kind kind)
{
    return kind == Kind::screenRecording || kind == Kind::microphone || kind == Kind::accessibility;
}

SystemSettings::Pane Permissions::pane(Kind kind)
{
    switch (kind) {
    case Kind::calendar: return SystemSettings::Pane::calendar;
    case Kind::screenRecording: return SystemSettings::Pane::screenRecording;
    case Kind::microphone: return SystemSettings::Pane::microphone;
    case Kind::accessibility: return SystemSettings::Pane::accessibility;
    case Kind::contacts: return SystemSettings::Pane::contacts;
    }
    return SystemSettings::Pane::accessibility;
}

// Nothing is read here; until `start` or `refresh` runs, the states stay at the assumed "needed".
Permissions::Permissions(std::unique_ptr<PermissionProbe> probe, UserDefaults& defaults, Options options, QObject* parent)
    : QObject(parent), m_probe(std::move(probe)), m_defaults(defaults), m_options(std::move(options))
{
}

// The delayed quit scheduled by `restart` does not check for the watcher, so cancelling its token
// here is what drops it. Pool jobs are not waited for: they keep the probe alive themselves and
// find the watcher gone.
Permissions::~Permissions()
{
    stop();
    for (quint64 token : m_timers)
        TimeSource::shared().cancel(token);
}

// The first read is synchronous, so real states are in place when this returns. A second call
// replaces the observer and the ticker instead of doubling them.
void Permissions::start()
{
    refresh();
    if (m_observer)
        disconnect(m_observer);
    // Under a plain QCoreApplication the cast gives null and only the ticker keeps the states
    // fresh.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_observer = connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                refreshInBackground();
        });
    if (m_ticker != 0)
        TimeSource::shared().cancel(m_ticker);
    QPointer<Permissions> self(this);
    m_ticker = TimeSource::shared().repeat(m_options.pollMs, [self] {
        if (self)
            self->refreshInBackground();
    });
}

// Ends the polling but not a read already under way, whose answers are still taken. The last
// states stay readable, and `start` may be called again.
void Permissions::stop()
{
    if (m_ticker != 0)
        TimeSource::shared().cancel(m_ticker);
    m_ticker = 0;
    if (m_observer)
        disconnect(m_observer);
    m_observer = {};
}

// The enum value is the index, so `Kind`, `allKinds`, `m_states` and the list built in `ask` must
// keep the same order.
Permissions::State Permissions::state(Kind kind) const { return m_states[size_t(kind)]; }

std::vector<Permissions::Kind> Permissions::outstanding() const
{
    std::vector<Kind> list;
    for (Kind k : allKinds)
        if (state(k) != State::granted)
            list.push_back(k);
    return list;
}

QStringList Permissions::outstandingNames() const
{
    QStringList names;
    for (Kind k : outstanding())
        names.append(rawValue(k));
    return names;
}

// `changedAny` is only ever raised here, so a caller can pass the same variable through several
// calls and announce once at the end.
void Permissions::setFlag(bool& field, bool value, bool& changedAny)
{
    if (field == value)
        return;
    field = value;
    changedAny = true;
}

Permissions::Grants Permissions::ask(PermissionProbe& probe)
{
    DesktopGrants answers;
    {
        const std::lock_guard guard(probeMutex());
        answers = probe.all();
    }
    // The order written here must be that of `Kind`; both sides are plain arrays of one type, so a
    // swap would compile and mix up two permissions.
    return {{answers.calendar, answers.screenRecording, answers.microphone, answers.accessibility, answers.contacts},
            answers.screenAskedAtRecording};
}

// The states are replaced first because the flags below are worked out from the new ones.
bool Permissions::take(const Grants& grants)
{
    bool changedAny = false;
    for (Kind k : allKinds) {
        // Accessibility and screen recording are never refused for good: their request always asks again.
        const bool canBeDenied = k != Kind::accessibility && k != Kind::screenRecording;
        const State s = stateOf(grants.kinds[size_t(k)], canBeDenied);
        if (m_states[size_t(k)] != s) {
            m_states[size_t(k)] = s;
            changedAny = true;
        }
    }
    setFlag(m_screenAskedAtRecording, grants.screenAskedAtRecording, changedAny);
    // Repair means asked for once, yet not granted now. With the key set and accessibility
    // switched off later the flag rises; with the key never set it stays false.
    const bool asked = m_defaults.value(QLatin1String(accessibilityAskedKey)).toBool();
    setFlag(m_needsRepair, asked && state(Kind::accessibility) != State::granted, changedAny);
    // A relaunch hint makes sense only while the screen is granted, a blocked hint only while it
    // is not. This step only clears them; the request and `markScreenRecordingStale` raise them.
    if (state(Kind::screenRecording) != State::granted)
        setFlag(m_needsRelaunch, false, changedAny);
    else
        setFlag(m_blocked, false, changedAny);
    return changedAny;
}

void Permissions::apply(const Grants& grants)
{
    const std::array<State, 5> before = m_states;
    // The first answer is news even when it matches the assumed states: views that waited for it show them now.
    const bool firstRead = !std::exchange(m_hasRead, true);
    // `take` must stand on the left: with `firstRead` first, the short circuit would skip taking
    // the very first answers.
    const bool changedAny = take(grants) || firstRead;
    // A change in the flags alone is announced but not logged.
    if (before != m_states)
        qCInfo(lcPermissions).noquote() << QStringLiteral("calendar=%1 screen=%2 mic=%3 accessibility=%4 contacts=%5")
                                               .arg(calendarName(), screenRecordingName(), microphoneName(),
                                                    accessibilityName(), contactsName());
    announce(changedAny);
}

void Permissions::refresh()
{
    // Taking the newest number at once makes the answers of background reads begun earlier count
    // as stale when they arrive.
    m_appliedRead = ++m_readsBegun;
    apply(ask(*m_probe));
}

void Permissions::refreshInBackground()
{
    if (m_polling)
        return; // the desktop has not answered the last poll yet: no second one piles up behind it
    m_polling = true;
    QPointer<Permissions> self(this);
    // This runs even when the answer was dropped as stale; otherwise the flag would stay set and
    // no later poll would start.
    readInBackground([self] { self->m_polling = false; });
}

void Permissions::readInBackground(std::function<void()> then)
{
    ++m_pendingReads;
    // Numbered at the start, not on arrival. If reads 4 and 5 are under way and 5 returns first,
    // `m_appliedRead` becomes 5 and read 4 is then ignored.
    const quint64 read = ++m_readsBegun;
    std::shared_ptr<PermissionProbe> probe = m_probe;
    offMainThread(
        QPointer<Permissions>(this), [probe] { return ask(*probe); },
        [this, read, then = std::move(then)](const Grants& grants) {
            --m_pendingReads;
            // An answer older than one already taken (a read begun later came back first) is dropped.
            if (read > m_appliedRead) {
                m_appliedRead = read;
                apply(grants);
            }
            // Runs after the states are settled, so `then` sees answers at least as recent as this
            // read.
            if (then)
                then();
        });
}

void Permissions::announce(bool fieldsChanged)
{
    if (fieldsChanged)
        emit changed();
}

void Permissions::openSettings(Kind kind)
{
    if (m_options.openPane)
        m_options.openPane(pane(kind));
    else
        SystemSettings::open(pane(kind));
}

// A refused calendar, contacts or microphone goes directly to settings, since asking again would
// not help. With an asker set, nothing more happens here until it calls `serviceAnswered`.
void Permissions::request(Kind kind)
{
    switch (kind) {
    case Kind::calendar:
    case Kind::contacts:
        if (state(kind) == State::denied) {
            openSettings(kind);
            return;
        }
        // The desktop shows no prompt: when the service still has no calendars or address books afterwards,
        // the settings page where they are added opens.
        if (m_asker)
            m_asker->askService(kind);
        else
            readThenOpenUnlessGranted(kind);
        return;
    case Kind::microphone:
        if (state(kind) == State::denied) {
            openSettings(kind);
            return;
        }
        // The sound server asks nothing: a microphone is there or it is not. Without one the sound settings
        // are where the user picks or plugs in an input.
        readThenOpenUnlessGranted(kind);
        return;
    case Kind::accessibility: requestAccessibility(); return;
    case Kind::screenRecording: requestScreenRecording(); return;
    }
}

// Reading first keeps the page closed for a grant made since the last poll, such as a microphone
// plugged in a second ago.
void Permissions::readThenOpenUnlessGranted(Kind kind)
{
    QPointer<Permissions> self(this);
    readInBackground([self, kind] {
        if (self->state(kind) != State::granted)
            self->openSettings(kind);
    });
}

void Permissions::requestAccessibility()
{
    // Stored before the attempt, so that any later read finding accessibility off reports it as
    // needing repair.
    m_defaults.setValue(QLatin1String(accessibilityAskedKey), true);
    ++m_pendingReads;
    std::shared_ptr<PermissionProbe> probe = m_probe;
    QPointer<Permissions> self(this);
    auto turnOn = [probe] {
        const std::lock_guard guard(probeMutex());
        return probe->turnOnAccessibility();
    };
    offMainThread(self, turnOn, [this, self](bool trusted) {
        --m_pendingReads;
        bool changedAny = false;
        // The flag follows the attempt's own result at once, without waiting for the full read
        // begun below.
        setFlag(m_needsRepair, !trusted, changedAny);
        announce(changedAny);
        // A failed attempt does not open settings yet: a second look after
        // `accessibilityRecheckMs` (800 by default) decides.
        if (!trusted)
            m_timers.push_back(TimeSource::shared().schedule(m_options.accessibilityRecheckMs, [self] {
                if (self)
                    self->recheckAccessibility();
            }));
        readInBackground({});
    });
}

// Asks for accessibility alone and uses the answer only to decide on the page; the states
// themselves change through the full reads.
void Permissions::recheckAccessibility()
{
    ++m_pendingReads;
    std::shared_ptr<PermissionProbe> probe = m_probe;
    auto read = [probe] {
        const std::lock_guard guard(probeMutex());
        return probe->accessibility();
    };
    offMainThread(QPointer<Permissions>(this), read, [this](DesktopGrant now) {
        --m_pendingReads;
        if (now != DesktopGrant::granted)
            openSettings(Kind::accessibility);
    });
}

void Permissions::requestScreenRecording()
{
    QPointer<Permissions> self(this);
    std::shared_ptr<PermissionProbe> probe = m_probe;
    QThreadPool::globalInstance()->start([self, probe] {
        bool granted = false;
        ScreenProbe answer;
        {
            // Check and probe share one hold of the lock, so no other read falls between them. The
            // logging waits until it is released.
            const std::lock_guard guard(probeMutex());
            granted = probe->screenRecording() == DesktopGrant::granted;
            qCInfo(lcPermissions).noquote() << QStringLiteral("screen grab check -> ") + yesNo(granted);
            answer = probe->probeScreen();
        }
        if (answer.code == 0)
            qCInfo(lcPermissions).noquote() << QStringLiteral("screen probe ok — %1 display(s)").arg(answer.displays);
        else if (answer.wayland)
            qCInfo(lcPermissions).noquote() << QStringLiteral("screen probe: ") + answer.description;
        else
            qCInfo(lcPermissions).noquote()
                << QStringLiteral("screen probe failed (%1) — %2").arg(answer.code).arg(answer.description);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, granted, answer] {
                if (self)
                    self->screenProbeAnswered(granted, answer);
            },
            Qt::QueuedConnection);
    });
}

// The states are read again before deciding, because `granted` dates from before the screen probe.
void Permissions::screenProbeAnswered(bool granted, const ScreenProbe& probe)
{
    QPointer<Permissions> self(this);
    readInBackground([self, granted, probe] { self->screenStatesRead(granted, probe); });
}

void Permissions::screenStatesRead(bool granted, const ScreenProbe& probe)
{
    if (probe.wayland) {
        // Nothing to allow ahead and no settings page that would allow it: the desktop asks at the recording,
        // or this desktop cannot share its screen at all.
        qCInfo(lcPermissions).noquote() << (probe.askedAtRecording
                                                ? QStringLiteral("screen recording is asked by the desktop at the first recording — nothing to open")
                                                : QStringLiteral("this desktop offers no screen sharing — nothing to open"));
        return;
    }
    if (granted) {
        qCInfo(lcPermissions).noquote() << QStringLiteral("screen recording granted by the desktop");
        return;
    }
    bool changedAny = false;
    // Uses the reread state. If the check said no but the state is granted by now and the probe
    // reports blocked, `m_blocked` stays false and the relaunch flag rises instead.
    setFlag(m_blocked, probe.blocked && state(Kind::screenRecording) != State::granted, changedAny);
    if (state(Kind::screenRecording) == State::granted && probe.blocked)
        setFlag(m_needsRelaunch, true, changedAny);
    announce(changedAny);
    qCInfo(lcPermissions).noquote() << QStringLiteral("opening Screen Recording pane (blocked=%1)").arg(yesNo(m_blocked));
    openSettings(Kind::screenRecording);
}

void Permissions::markScreenRecordingStale()
{
    // Without a grant the flag would be meaningless, and the next read would clear it anyway.
    if (state(Kind::screenRecording) != State::granted)
        return;
    qCInfo(lcPermissions).noquote() << QStringLiteral("screen recording granted but stale for this process — relaunch needed");
    bool changedAny = false;
    setFlag(m_needsRelaunch, true, changedAny);
    announce(changedAny);
}

// The seeded values are not pinned: the next read works out the repair flag afresh, and clears the
// blocked one if the screen is granted.
void Permissions::seedRepairForPreview(bool screenRecording, bool accessibility)
{
    bool changedAny = false;
    setFlag(m_blocked, screenRecording, changedAny);
    setFlag(m_needsRepair, accessibility, changedAny);
    announce(changedAny);
}

void Permissions::restart()
{
    const QString program = QCoreApplication::applicationFilePath();
    // The first argument is the program itself, which is passed separately.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The name must be free before the new copy starts, or that copy could find it still taken.
    if (m_options.releaseInstance)
        m_options.releaseInstance();
    const bool started = m_options.startDetached ? m_options.startDetached(program, arguments)
                                                 : QProcess::startDetached(program, arguments);
    if (!started) {
        qCInfo(lcPermissions).noquote() << QStringLiteral("relaunch: %1 did not start — this copy stays open").arg(program);
        if (m_options.reclaimInstance)
            m_options.reclaimInstance();
        emit relaunchFailed(QStringLiteral("Mivo couldn't reopen itself, so it stays open. Quit and open it again."));
        return;
    }
    qCInfo(lcPermissions).noquote() << QStringLiteral("relaunch: a new copy started; quitting this one");
    // Copied so the delayed call needs nothing from the watcher. The quit is scheduled only after
    // a successful start, so a failed relaunch never closes the running copy.
    auto quit = m_options.quit;
    m_timers.push_back(TimeSource::shared().schedule(m_options.relaunchQuitMs, [quit] {
        if (quit)
            quit();
        else
            QCoreApplication::quit();
    }));
}
