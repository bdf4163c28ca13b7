// The application model: start and stop, and the day-change watch.
#include "core/AppModel.h"

#include "base/LogCategories.h"

#include <QPointer>
#include <algorithm>

// Brings the model's services up in a set order, takes them down again, and watches for the date
// to change. start() runs its body once: it attaches the services, announces them, gives the
// notifier and the call detector their callbacks, and leaves slower work in the queue. The
// callbacks can fire long after start() has returned, so they reach the model through a QPointer
// and do nothing once it is gone. The day watch is a one-shot timer that arms itself again each
// time it fires.
void AppModel::start()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<AppModel> self(this);

    observeDayChange();
    trace(QStringLiteral("model.dayChange"));

    attachSummaries();
    attachCapture();
    attachCalendar();
    // Emitted after the three attach calls, because the listeners go on to read what those calls
    // set up.
    emit servicesAttached();
    m_searchUpkeep->start();

    trace(QStringLiteral("model.backgroundTab"));

    m_notifier->start([self](const QString& key, Notifier::Destination destination) {
        if (!self)
            return;
        // The notification carries only a key, so the meeting is looked up when the callback runs;
        // one deleted in the meantime gives null and nothing opens.
        Meeting* meeting = self->store().fetch(key);
        if (!meeting)
            return;
        const WorkspaceTab tab = destination == Notifier::Destination::recording ? WorkspaceTab::Recording
                                 : destination == Notifier::Destination::overview ? WorkspaceTab::Overview
                                                                                  : WorkspaceTab::Summary;
        self->navigation().openMeeting(meeting, tab);
    });
    trace(QStringLiteral("notifier.start"));

    permissions().start();

    CallDetecting& detector = calls();
    detector.onChange = [self](const std::optional<DetectedCall>& call) {
        if (!self)
            return;
        self->m_callResponder->callChanged(call);
        // Tested a second time because the responder's handling of the call may have ended the
        // model.
        if (self)
            self->m_searchUpkeep->busyFlip();
    };
    detector.isRecording = [self] { return self && self->capture().state().isBusy(); };
    detector.onPossibleCall = [self](const DetectedCall& call) {
        if (self)
            self->m_callResponder->offerPossibleCall(call);
    };
    detector.isEnabled = [self] {
        if (!self)
            return false;
        // Recording outweighs standing down, but not the setting: with detection on and a public
        // app running, an idle model gives false and a busy one true; with detection off the
        // answer is false either way.
        return self->settings().callDetection &&
               (!self->standingDownForPublicApp() || self->capture().state().isBusy());
    };
    // Started after its callbacks are in place, so that the first call it notices is not lost.
    detector.start();

    m_commands->registerHotKeys();
    trace(QStringLiteral("model.registerHotKeys"));
    watchPublicApp();
    trace(QStringLiteral("model.watchPublicApp"));
    watchSystemAppearance();
    trace(QStringLiteral("model.watchSystemAppearance"));

    // Tasks A to C: queued now, run after start() returns, so the maintenance below always comes first.
    queue([](AppModel& m) {
        QPointer<AppModel> weak(&m);
        m.summaries().refreshModelStatus([weak] {
            if (!weak)
                return;
            weak->summaries().continueModelSetup();
            // Takes recorded without a speech model in an earlier run, when it is here now.
            weak->capture().transcribeWaitingTakes();
        });
    });
    queue([](AppModel& m) { m.googleAccount().restoreSignIn(); });
    queue([](AppModel& m) { m.calendar().startCalendar(); });

    runLibraryMaintenance();
    m_speakers->scheduleLabelRefresh();

    queue([](AppModel& m) { m.calendar().warmPeoplePhotos(); });
    calendar().startCountdown();
    queue([](AppModel& m) {
        QPointer<AppModel> weak(&m);
        m.summaries().refreshAvailability([weak] {
            if (weak)
                weak->summaries().resumePendingSummaries();
        });
    });
    // The index, brought up to date with the library as opened and repaired above.
    queue([](AppModel& m) { m.searchUpkeep().refresh(false); });
}

void AppModel::stop()
{
    calls().stop();
    permissions().stop();
    hotKeys().unregisterAll();
    calendar().stopCalendar();
    calendar().stopCountdown();
    // Saved last, so that changes made while the services stop are written too.
    store().save();
    trace(QStringLiteral("model.stopped"));
}

void AppModel::observeDayChange()
{
    const QDateTime now = TimeSource::shared().now();
    const QDateTime midnight = now.date().addDays(1).startOfDay();
    QPointer<AppModel> self(this);
    // At 23:59:59.400 the wait is 600 ms. The floor of 1 keeps the delay positive if the clock
    // reaches midnight between the steps.
    m_dayToken = TimeSource::shared().schedule(std::max<qint64>(1, now.msecsTo(midnight)), [self] {
        if (!self)
            return;
        self->m_dayToken = 0;
        const QDate today = TimeSource::shared().now().date();
        // A timer that fires a little early still finds the old date; it then emits nothing, and
        // the re-arming below waits out the rest.
        if (today != self->m_today) {
            self->m_today = today;
            emit self->todayChanged();
        }
        self->observeDayChange();
    });
}
