/*
 * Wraps one calendar model for the application. The constructor settles which calendar store and
 * link opener are used, attach builds the model from them and from the application's services, and
 * follow connects the model's signals to those services. Facts and actions the model needs come to
 * it through hooks, while its results go out through signals. Until attach has run there is no
 * model, so the forwarding calls do nothing or give an empty result. startCalendar can also watch
 * for activation and wake, and both end in the model.
 */
#include "services/DesktopCalendarServices.h"

#include "services/AppSettings.h"
#include "services/FocusKeeper.h"
#include "services/GoogleAccountState.h"
#include "services/Navigation.h"
#include "services/Notifier.h"
#include "services/Paster.h"
#include "services/PermissionsWatching.h"
#include "services/StatusLine.h"
#include "google/PeopleImages.h"
#include "library/MeetingStore.h"
#include "platform/DesktopBell.h"

#include <QDBusConnection>
#include <QGuiApplication>

// Fills in the missing defaults here, because attach and store() use the store without testing it;
// a store or opener that was passed in is kept.
DesktopCalendarServices::DesktopCalendarServices(Options options) : m_options(std::move(options))
{
    if (!m_options.store)
        m_options.store = std::make_unique<EdsCalendar>();
    if (!m_options.opener)
        m_options.opener = std::make_unique<XdgLinkOpener>();
}

DesktopCalendarServices::~DesktopCalendarServices() = default;

void DesktopCalendarServices::attach(Inputs inputs)
{
    // The model is built once. A second call keeps the first inputs and connects no signal twice.
    if (m_model)
        return;
    // Kept for warmPeoplePhotos, which runs long after the inputs are gone; it may be null.
    m_people = inputs.google.people;
    CalendarModel::Options o;
    // The model gets bare pointers to the store and the opener. m_options owns both and is
    // declared before m_model, so the model is destroyed first; swapping the two members would
    // leave it pointing at freed objects.
    o.store = m_options.store.get();
    o.google = inputs.google.calendar;
    o.meet = inputs.google.meet;
    o.people = inputs.google.people ? inputs.google.people->google : nullptr;
    o.library = inputs.library;
    o.defaults = inputs.defaults;
    o.clipboard = m_options.clipboard;
    o.opener = m_options.opener.get();
    o.windows = m_options.windows;
    o.findBrowser = m_options.findBrowser;

    // The hooks moved out of the inputs must not be read again afterwards; follow gets the same
    // inputs and uses just the service pointers. A hook whose service is null stays unset.
    CalendarHooks h;
    h.islandEventID = std::move(inputs.islandEventID);
    h.refreshIsland = std::move(inputs.refreshIsland);
    h.dismissJoinNudge = std::move(inputs.dismissJoinNudge);
    h.askForPasteAccess = std::move(inputs.askForPasteAccess);
    h.tourEvent = std::move(inputs.tourEvent);
    if (DesktopBell* bell = m_options.bell)
        h.beep = [bell] { bell->ring(); };
    if (GoogleAccountState* account = inputs.account)
        h.accountEmail = [account]() -> std::optional<QString> {
            // Asked at each call rather than stored, so signing in or out after attach is seen.
            if (!account->account())
                return std::nullopt;
            return account->account()->email;
        };
    if (AppSettings* settings = inputs.settings)
        h.settings = [settings] { return settings->current(); };
    if (Paster* paster = m_options.paster)
        h.paste = [paster](const QString& text, std::function<void(CalendarHooks::Paste)> done) {
            paster->pasteIntoFrontmostApp(text, [done](Paster::PasteOutcome outcome) {
                // An outcome other than pasted or needsAccessibility is passed on as failed.
                done(outcome.kind == Paster::PasteOutcome::Kind::pasted           ? CalendarHooks::Paste::pasted
                     : outcome.kind == Paster::PasteOutcome::Kind::needsAccessibility ? CalendarHooks::Paste::needsAccessibility
                                                                                      : CalendarHooks::Paste::failed);
            });
        };
    if (FocusKeeper* keeper = m_options.focusKeeper) {
        h.holdFocus = [keeper](const ActiveWindows::Window& window, double seconds) { keeper->hold(window, seconds); };
        h.cancelFocusHold = [keeper] { keeper->cancel(); };
    }
    m_model = std::make_unique<CalendarModel>(std::move(o), std::move(h));
    connect(m_model.get(), &CalendarModel::nextMeetingChanged, this, &CalendarServicing::nextMeetingChanged);
    // The services are connected before calendarModelChanged goes out, so what its receivers make
    // the model report already arrives.
    follow(inputs);
    emit calendarModelChanged();
}

void DesktopCalendarServices::follow(const Inputs& inputs)
{
    // Most connections use this object as context and end with it or with the model. Their lambdas
    // hold bare service pointers, so the services must outlive them. Reports meant for a null
    // service are not connected.
    CalendarModel* model = m_model.get();
    if (StatusLine* status = inputs.status)
        connect(model, &CalendarModel::statusReported, this, [status](const CalendarMessage& m) {
            status->setStatus(StatusMessage{m.text, m.kind == CalendarMessage::Kind::ok      ? StatusMessage::Kind::ok
                                                    : m.kind == CalendarMessage::Kind::error ? StatusMessage::Kind::error
                                                                                             : StatusMessage::Kind::neutral});
        });
    if (Notifier* notifier = inputs.notifier) {
        connect(model, &CalendarModel::meetingNotificationReported, this,
                [notifier](const QString& title, const QString& body, const QString& key) {
                    notifier->post(title, body, key, Notifier::Destination::overview, false);
                });
        connect(model, &CalendarModel::notificationReported, this, [notifier](const QString& title, const QString& body) {
            notifier->post(title, body, std::nullopt, Notifier::Destination::overview, true);
        });
    }
    if (Navigation* navigation = inputs.navigation)
        connect(model, &CalendarModel::meetingOpenWanted, this,
                [navigation](Meeting* meeting) { navigation->openMeeting(meeting, WorkspaceTab::Overview); });
    if (GoogleAccountState* account = inputs.account) {
        connect(model, &CalendarModel::meetingLinkCreated, this, [account](const QString& link) { account->setLastMeetingURL(link); });
        connect(model, &CalendarModel::warmLinkChecked, account, &GoogleAccountState::setHasWarmLink);
    }
    if (AppSettings* settings = inputs.settings)
        connect(model, &CalendarModel::settingsChangeWanted, settings, &AppSettings::set);
    if (PermissionsWatching* permissions = inputs.permissions)
        connect(model, &CalendarModel::permissionsRefreshWanted, this, [permissions] { permissions->refresh(); });
}

bool DesktopCalendarServices::deleteScheduledMeeting(const CalendarMeeting& meeting)
{
    // False means that there was no model to ask; true means that the request was handed on, not
    // that the meeting is gone.
    if (!m_model)
        return false;
    // The model reports the outcome in the status line.
    m_model->deleteScheduledMeeting(meeting);
    return true;
}

std::optional<CalendarMeeting> DesktopCalendarServices::nextMeeting() const
{
    return m_model ? m_model->nextMeeting() : std::nullopt;
}

void DesktopCalendarServices::startCalendar()
{
    if (!m_model)
        return;
    m_model->startCalendar();
    if (!m_options.watchActivationAndWake)
        return;
    // Without a GUI application, as under a plain QCoreApplication, the cast gives null and just
    // the sleep signal below is watched.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_model)
                m_model->applicationActivated();
        });
    // The slot is matched by its text at run time, so prepareForSleep must stay a slot taking one
    // bool; a mismatch would not stop the build.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void DesktopCalendarServices::prepareForSleep(bool sleeping)
{
    // logind sends the signal twice, with true before the sleep and false after it; the model is
    // told on the second.
    if (!sleeping && m_model)
        m_model->wokeFromSleep();
}

void DesktopCalendarServices::stopCalendar()
{
    if (m_model)
        m_model->stop();
}

void DesktopCalendarServices::startCountdown()
{
    if (m_model)
        m_model->startCountdown();
}

void DesktopCalendarServices::stopCountdown()
{
    if (m_model)
        m_model->stopCountdown();
}

void DesktopCalendarServices::refreshCalendar()
{
    if (m_model)
        m_model->refreshCalendar();
}

void DesktopCalendarServices::refreshGoogleCalendar(std::function<void()> done)
{
    // Without a model, done runs at once, so a caller that waits for it is not left hanging.
    if (m_model)
        m_model->refreshGoogleCalendar(std::move(done));
    else if (done)
        done();
}

void DesktopCalendarServices::forgetGoogleMeetings()
{
    if (m_model)
        m_model->forgetGoogleMeetings();
}

void DesktopCalendarServices::warmPeoplePhotos()
{
    if (!m_model || !m_people)
        return;
    // Asking is enough: the cache starts one look-up per address it does not have.
    for (const CalendarMeeting& meeting : m_model->upcoming())
        for (const Attendee& attendee : meeting.attendees)
            if (!attendee.email.isEmpty())
                (void)m_people->image(attendee.email);
}

void DesktopCalendarServices::createMeeting(MeetingSource source)
{
    if (m_model)
        m_model->createMeeting(source);
}

void DesktopCalendarServices::openFindTime()
{
    if (m_model)
        m_model->openFindTime();
}
