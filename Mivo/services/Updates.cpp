/*
 * Checks the update feed, downloads and verifies a newer version, and chooses the moment to
 * install it. `start` leads through `backgroundCheck` to `fetch`, or to `holdCheck` while the user
 * is busy; `checkNow` calls `fetch` directly, and just that path goes on to a download. A verified
 * archive becomes `m_installNow`, the one sign that an update is waiting, which the idle timer,
 * `checkNow` and `installOnQuit` all call. The two timer tokens are 0 while their timer is off.
 * Callbacks that may come late hold a guarded pointer and return once the service is gone.
 */
#include "services/Updates.h"

#include "base/AppVariant.h"
#include "base/BuildInfo.h"
#include "platform/Updater.h"
#include "services/ProductService.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "platform/IdleTime.h"
#include "platform/UserDefaults.h"
#include "services/StatusLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace {
// Declares the key while the program loads; the constant exists for that call and is not read
// afterwards.
[[maybe_unused]] const bool updatesKeysDeclared = StoredKeys::declare({QStringLiteral("updates.lastBuild")});
} // namespace

Updates::Updates(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

Updates::~Updates()
{
    // The notice timer of `announceIfUpdated` keeps no token and is not cancelled here; its
    // callback finds the guarded pointer empty instead.
    if (m_heldToken)
        TimeSource::shared().cancel(m_heldToken);
    if (m_idleToken)
        TimeSource::shared().cancel(m_idleToken);
}

UserDefaults& Updates::defaults() const
{
    return m_options.defaults ? *m_options.defaults : UserDefaults::standard();
}

QString Updates::currentVersion() const
{
    return m_options.currentVersion.isEmpty() ? QStringLiteral("—") : m_options.currentVersion;
}

// 0 stands for "no usable number": "42" and "+42" give 42, while "42a" and an empty text give 0.
// `announceIfUpdated` treats a previous build of 0 as unknown and stays quiet.
qint64 Updates::buildNumber(const QString& text)
{
    bool ok = false;
    QString t = text;
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    const qint64 value = t.toLongLong(&ok, 10);
    return ok ? value : 0;
}

bool Updates::isBusy(const UpdateBusyInputs& inputs, const QDateTime& now, double lookahead)
{
    if (inputs.capture.isBusy())
        return true;
    if (inputs.inCall)
        return true;
    if (!inputs.nextMeeting)
        return false;
    // Negative once the meeting has begun, so a running meeting stays busy until its end. One that
    // starts in 20 minutes gives 1200: not busy for a check (600), but busy for an install (1800).
    const double untilStart = now.msecsTo(inputs.nextMeeting->start) / 1000.0;
    return untilStart < lookahead && inputs.nextMeeting->end > now;
}

bool Updates::busyNow(double lookahead) const
{
    // Without an owner the answer is "not busy", so the timer callbacks test the owner themselves
    // before they rely on this.
    if (!m_inputs.owner || !m_inputs.busy)
        return false;
    return isBusy(m_inputs.busy(), TimeSource::shared().now(), lookahead);
}

void Updates::report(const StatusMessage& message, const std::optional<StatusLink>& link)
{
    if (m_inputs.owner)
        emit statusReported(message, link);
}

void Updates::setCanCheck(bool value)
{
    // The signal makes listeners read again, so it is sent just for a real change.
    if (value == m_canCheck)
        return;
    m_canCheck = value;
    emit canCheckChanged();
}

void Updates::start(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // Connected before anything below can report, so that the first status line is not lost.
    if (m_inputs.status)
        connect(this, &Updates::statusReported, m_inputs.status, &StatusLine::setStatusWithLink);
    // `m_started` stays false in the owner build, and without it `checkNow` does nothing.
    if (m_options.ownerBuild)
        return;
    m_started = true;
    announceIfUpdated();
    backgroundCheck();
}

void Updates::announceIfUpdated()
{
    const qint64 build = buildNumber(m_options.currentBuildText);
    const QVariant stored = defaults().value(QStringLiteral("updates.lastBuild"));
    const qint64 previous = stored.isValid() ? stored.toLongLong() : 0;
    // Stored before the comparison, so a build is announced at most once, even if the notice is
    // dropped below. With 120 stored and 123 running there is a notice; the next launch reads 123
    // and is quiet, as is a first launch, which reads 0.
    defaults().setValue(QStringLiteral("updates.lastBuild"), build);
    if (previous <= 0 || previous >= build)
        return;
    qCInfo(lcUpdates).noquote() << QStringLiteral("now on %1 (%2), was %3").arg(currentVersion()).arg(build).arg(previous);
    QPointer<Updates> self(this);
    // The state is looked at again when the delay is over: a call may have begun or the owner
    // gone. The notice is then dropped, not put off.
    TimeSource::shared().schedule(noticeDelayMs, [self, build] {
        if (!self || !self->m_inputs.owner || self->busyNow(checkLookahead))
            return;
        emit self->showMainRequested();
        const QString text = QStringLiteral("Updated to Mivo %1 (build %2)").arg(self->currentVersion()).arg(build);
        self->report(StatusMessage::ok(text), StatusLink{QStringLiteral("What's new"), self->m_options.changelog, text});
    });
}

void Updates::backgroundCheck()
{
    if (busyNow(checkLookahead)) {
        holdCheck();
        return;
    }
    fetch(false);
}

void Updates::holdCheck()
{
    // One held check at a time; a second timer would overwrite the token and could no longer be
    // cancelled.
    if (m_heldToken)
        return;
    qCInfo(lcUpdates).noquote() << QStringLiteral("check held for a call");
    QPointer<Updates> self(this);
    m_heldToken = TimeSource::shared().repeat(heldCheckIntervalMs, [self] {
        if (!self)
            return;
        // Has to come before `busyNow`, which answers "not busy" without an owner and would let
        // the check run.
        if (!self->m_inputs.owner) {
            TimeSource::shared().cancel(self->m_heldToken);
            self->m_heldToken = 0;
            return;
        }
        if (self->busyNow(checkLookahead))
            return;
        // Cancelled and zeroed first, because `backgroundCheck` may call `holdCheck` again, which
        // does nothing while a token is set.
        TimeSource::shared().cancel(self->m_heldToken);
        self->m_heldToken = 0;
        self->backgroundCheck();
    });
}

void Updates::fetch(bool userInitiated)
{
    if (!m_options.source)
        return;
    // Off for the feed request alone: it is back on as soon as the feed answers, before any
    // download starts.
    setCanCheck(false);
    QPointer<Updates> self(this);
    m_options.source->fetchFeed(m_options.feed, [self, userInitiated](const UpdateSource::Feed& feed) {
        if (!self)
            return;
        self->setCanCheck(true);
        const qint64 current = buildNumber(self->m_options.currentBuildText);
        // A feed without an offer is a failed check. The user hears of it only after asking; a
        // background check just logs it.
        if (!feed.offer) {
            qCWarning(lcUpdates).noquote() << QStringLiteral("check failed — ") + feed.error;
            if (userInitiated)
                self->report(StatusMessage::error(QStringLiteral("Couldn't check for updates.")));
            return;
        }
        // Never an older or equal version, however well signed: the feed's version and build are signed too.
        if (!UpdateVersion::isNewer(*feed.offer, self->m_options.currentVersion, current)) {
            qCInfo(lcUpdates).noquote() << QStringLiteral("up to date");
            if (userInitiated)
                self->report(StatusMessage::ok(QStringLiteral("Mivo is up to date")));
            return;
        }
        // A copy, because the download answers later, when the feed passed to this callback may be
        // gone.
        const UpdateOffer offer = *feed.offer;
        qCInfo(lcUpdates).noquote() << offer.label() + QStringLiteral(" available");
        if (!userInitiated) {
            // No download on our own schedule: the user asks for it with Check for Updates.
            self->report(StatusMessage::neutral(
                QStringLiteral("Mivo %1 is available — use Check for Updates to install it").arg(offer.version)));
            return;
        }
        self->m_options.source->download(offer.archive, [self, offer](const UpdateSource::Download& download) {
            if (!self)
                return;
            if (download.path.isEmpty()) {
                qCWarning(lcUpdates).noquote() << QStringLiteral("download failed — ") + download.error;
                self->report(StatusMessage::error(QStringLiteral("The update could not be downloaded.")));
                return;
            }
            self->downloaded(offer, download.path);
        });
    });
}

void Updates::downloaded(const UpdateOffer& offer, const QString& path)
{
    if (!UpdateSignature::verifyArchive(path, offer, m_options.publicKey)) {
        // Nothing unsigned stays on disk or gets installed.
        QFile::remove(path);
        qCWarning(lcUpdates).noquote() << offer.label() + QStringLiteral(" REFUSED — its signature does not verify");
        report(StatusMessage::error(QStringLiteral("The update could not be verified and was not installed.")));
        return;
    }
    // From here on the update counts as waiting: the version is for display, `m_installNow` is
    // what the install paths test.
    m_readyVersion = offer.label();
    emit readyVersionChanged();
    m_installNow = [this, offer, path](bool relaunch) { install(offer, path, relaunch); };
    qCInfo(lcUpdates).noquote() << offer.label() + QStringLiteral(" downloaded, installs on quit or when idle");
    installWhenIdle();
}

void Updates::installWhenIdle()
{
    // A newer download replaces the one waiting, and its timer starts afresh.
    if (m_idleToken)
        TimeSource::shared().cancel(m_idleToken);
    QPointer<Updates> self(this);
    // With a tick every 300 s and 900 s needed, the install comes 15 to 20 minutes after the last
    // input: a tick at 840 s waits, the next at 1140 s goes ahead.
    m_idleToken = TimeSource::shared().repeat(idleTickMs, [self] {
        if (!self || !self->m_installNow || !self->m_inputs.owner)
            return;
        const std::optional<double> idle = self->m_options.idle ? self->m_options.idle->secondsSinceInput() : std::nullopt;
        // Without an idle reading the user might be active: wait.
        if (!idle || *idle < idleSecondsNeeded)
            return;
        if (self->busyNow(installLookahead))
            return;
        qCInfo(lcUpdates).noquote() << QStringLiteral("installing ") + self->m_readyVersion.value_or(QStringLiteral("?")) +
                                       QStringLiteral(" while the computer is idle");
        // Stopped before the attempt, so a failed install is not tried again at each tick.
        // `m_installNow` survives a failure, which leaves quitting or `checkNow` to try again.
        TimeSource::shared().cancel(self->m_idleToken);
        self->m_idleToken = 0;
        // Called through a copy: `install` sets `m_installNow` to null, which would destroy the
        // closure, with the offer and path it holds, while it still runs.
        auto installNow = self->m_installNow;
        installNow(true);
    });
}

void Updates::checkNow()
{
    if (m_options.ownerBuild || !m_started)
        return;
    // An update already waiting is installed without asking the feed again.
    if (m_installNow) {
        qCInfo(lcUpdates).noquote() << QStringLiteral("installing ") + m_readyVersion.value_or(QStringLiteral("?")) +
                                       QStringLiteral(" now (asked)");
        auto installNow = m_installNow;
        installNow(true);
        return;
    }
    fetch(true);
}

void Updates::installOnQuit()
{
    if (m_installNow) {
        auto installNow = m_installNow;
        installNow(false);
    }
}

void Updates::install(const UpdateOffer& offer, const QString& path, bool relaunch)
{
    if (!UpdateInstaller::canReplace(m_options.installFolder)) {
        // Not a folder of Mivo's own (no list of Mivo's files: ~/.local/bin, a build folder) or not writable (a
        // system package): replace nothing there, offer the download instead.
        qCInfo(lcUpdates).noquote() << QStringLiteral("install folder is not Mivo's own or not writable — offering the download");
        const QString text = QStringLiteral("Mivo %1 is ready to download").arg(offer.version);
        // The update stays waiting after this, so a later `checkNow` or quit comes to the same
        // offer.
        report(StatusMessage::ok(text), StatusLink{QStringLiteral("Download"), offer.archive, text});
        return;
    }
    const QString failure = UpdateInstaller::install(path, offer, m_options.publicKey, m_options.installFolder);
    if (!failure.isEmpty()) {
        qCWarning(lcUpdates).noquote() << QStringLiteral("install failed — ") + failure;
        report(StatusMessage::error(QStringLiteral("The update could not be installed.")));
        return;
    }
    QFile::remove(path);
    qCInfo(lcUpdates).noquote() << QStringLiteral("installed ") + offer.label();
    // Cleared before the relaunch, which quits the application: the quit path calls
    // `installOnQuit`, and that must not find the finished update again.
    m_installNow = nullptr;
    m_readyVersion.reset();
    emit readyVersionChanged();
    if (relaunch && m_options.relaunch)
        m_options.relaunch();
}

std::unique_ptr<Updates> Updates::makeStandard(QObject* parent)
{
    // Process-long helpers of the one update service.
    static HttpUpdateSource* source = new HttpUpdateSource;
    // The service does not own its source and idle clock, so both are static and outlive it.
    static X11IdleTime idle;
    UserDefaults& defaults = UserDefaults::standard();
    Options o;
    o.ownerBuild = AppVariant::isOwner();
    o.currentVersion = BuildInfo::version();
    o.currentBuildText = BuildInfo::build();
    o.source = source;
    o.idle = &idle;
    o.installFolder = QCoreApplication::applicationDirPath();
    // Feed, key and changelog address are copied into the options here; a later change of the
    // defaults does not reach a service already made.
    o.feed = ProductService::updateFeed(defaults);
    o.publicKey = ProductService::updatePublicKey(defaults);
    o.changelog = ProductService::endpoint(defaults, QStringLiteral("/changelog"));
    o.relaunch = [] {
        // The first argument is the program's own name, which `startDetached` takes separately, so
        // `mid(1)` passes on the rest.
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
        QCoreApplication::quit();
    };
    return std::make_unique<Updates>(std::move(o), parent);
}
