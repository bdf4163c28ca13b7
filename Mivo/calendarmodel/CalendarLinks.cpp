// The calendar model: quick Meet links, opening and joining links, and removing scheduled meetings.
#include "calendarmodel/CalendarModel.h"

#include "calendar/CalendarAgenda.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "google/GoogleCalendarService.h"
#include "google/MeetService.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

namespace {

// Waits for a callback-style operation: resumes with its value on the main thread.
template <typename T>
struct CallbackAwaiter {
    // Set by the caller before awaiting. It receives the callback that ends the wait and must call
    // it once: a second call would resume a coroutine that has moved on.
    std::function<void(std::function<void(T)>)> start;
    std::optional<T> value;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The value is stored before resuming, because resume() runs straight into await_resume(),
        // which reads it. The callback holds this, so the awaiter must stay in place until then.
        start([this, handle](T v) {
            value = std::move(v);
            handle.resume();
        });
    }
    T await_resume() { return std::move(*value); }
};

} // namespace

// Starts making a quick link, one at a time. Without an account it stops with a message, and a
// hotkey press also gets a beep and a notification.
void CalendarModel::createMeeting(MeetingSource source)
{
    if (m_isCreatingMeeting)
        return;
    if (!accountEmail()) {
        status({QStringLiteral("Sign in first"), CalendarMessage::Kind::error});
        if (source == MeetingSource::hotkey) {
            if (m_hooks.beep)
                m_hooks.beep();
            emit notificationReported(QStringLiteral("Connect Google for Meet links"),
                                      QStringLiteral("Open Mivo and choose Continue with Google on Home."));
        }
        return;
    }
    m_isCreatingMeeting = true;
    emit creatingChanged();
    // The front window is read before the link is requested, since another window may have come
    // forward by the time it arrives.
    const std::optional<ActiveWindows::Window> front =
        m_options.windows ? m_options.windows->front() : std::optional<ActiveWindows::Window>();
    [](QPointer<CalendarModel> self, MeetingSource source, std::optional<ActiveWindows::Window> front) -> QCoro::Task<> {
        if (self)
            co_await self->createMeetingTask(source, front);
    }(QPointer<CalendarModel>(this), source, front);
}

// Makes the link, records it, copies and pastes it as the settings ask, opens it, and then words
// one status from what worked. Each wait is followed by a check that the model still exists.
QCoro::Task<> CalendarModel::createMeetingTask(MeetingSource source, std::optional<ActiveWindows::Window> front)
{
    QPointer<CalendarModel> self(this);
    status({QStringLiteral("Creating…"), CalendarMessage::Kind::neutral});
    QString link;
    std::exception_ptr failure;
    try {
        if (!m_options.meet)
            throw MivoError(QStringLiteral("Google Meet is not available."));
        link = co_await m_options.meet->createMeeting();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        status({friendly(failure), CalendarMessage::Kind::error});
    } else {
        emit meetingLinkCreated(link);
        if (m_options.library)
            m_options.library->record(link, std::nullopt, source);
        enrichPendingMeetings();
        const Settings s = settings();
        // Stays false when copying is switched off, has no clipboard or fails, and the closing
        // message says "Link ready" instead of "Copied to clipboard".
        bool copied = false;
        if (s.copyToClipboard && m_options.clipboard)
            copied = m_options.clipboard->setText(link);
        // Empty when no paste was tried. An empty optional equals neither outcome tested below, so
        // the message then falls to the copied or ready wording.
        std::optional<CalendarHooks::Paste> pasted;
        if (s.pasteIntoActiveField && source == MeetingSource::hotkey && m_hooks.paste) {
            CallbackAwaiter<CalendarHooks::Paste> paste;
            CalendarHooks* hooks = &m_hooks;
            QString text = link;
            paste.start = [hooks, text](std::function<void(CalendarHooks::Paste)> done) { hooks->paste(text, std::move(done)); };
            pasted = co_await paste;
            if (!self)
                co_return;
        }
        const std::optional<QString> email = accountEmail();
        bool queued = false;
        QString waiting;
        // A link from the panel opens whatever the browser setting says. Otherwise the setting
        // decides, and a hotkey press either queues a background tab or opens the link while
        // holding the window that was in front.
        if (source == MeetingSource::panel) {
            open(link, email, std::nullopt);
        } else if (!s.openInBrowser) {
        } else if (source == MeetingSource::hotkey && s.openTabInBackground) {
            queued = openInBackground(link, email);
            // Only a tab that really is waiting adds its browser to the message, as in "Pasted ·
            // tab waiting in" and the browser's name.
            if (queued)
                if (const auto browser = m_backgroundTab->defaultBrowser())
                    waiting = QStringLiteral(" · tab waiting in ") + browser->name;
        } else if (source == MeetingSource::hotkey) {
            open(link, email, front);
        } else {
            open(link, email, std::nullopt);
        }
        const bool hotkeyNotice = s.showNotification && source == MeetingSource::hotkey;
        if (pasted == CalendarHooks::Paste::needsAccessibility) {
            status({QStringLiteral("Copied — allow Accessibility to auto-paste"), CalendarMessage::Kind::error});
            // The request for access is made once in the life of this model; later presses show
            // only the status.
            if (!m_askedForPasteAccess) {
                m_askedForPasteAccess = true;
                if (m_hooks.askForPasteAccess)
                    m_hooks.askForPasteAccess();
            }
        } else if (pasted == CalendarHooks::Paste::pasted) {
            status({QStringLiteral("Pasted") + waiting, CalendarMessage::Kind::ok});
            if (hotkeyNotice)
                emit noticeReported(QStringLiteral("link"), queued ? QStringLiteral("Pasted") + waiting : QStringLiteral("Link pasted"), 2);
        } else {
            status({(copied ? QStringLiteral("Copied to clipboard") : QStringLiteral("Link ready")) + waiting,
                    CalendarMessage::Kind::ok});
            if (hotkeyNotice)
                emit noticeReported(QStringLiteral("link"),
                                    queued ? (copied ? QStringLiteral("Copied") : QStringLiteral("Link ready")) + waiting
                                           : (copied ? QStringLiteral("Link copied") : QStringLiteral("Link ready")),
                                    2);
        }
        emit meetingMade();
    }
    // Reached after success and failure alike, so that a failed attempt does not block the next
    // one.
    m_isCreatingMeeting = false;
    emit creatingChanged();
    if (m_options.defaults)
        emit warmLinkChecked(WarmLinkCache::peek(*m_options.defaults).has_value());
}

// Opens a link in the browser. With keepInFront it asks for focus to stay on that window while the
// browser loads the page.
void CalendarModel::open(const QString& link, const std::optional<QString>& email,
                         const std::optional<ActiveWindows::Window>& keepInFront)
{
    QString text = link;
    // The account goes only to Google's own pages.
    if (email && isGoogleHost(QUrl(link)))
        text = appendingAuthUser(text, *email);
    // Strict parsing makes a malformed address invalid, where the default mode would try to
    // correct it.
    const QUrl url(text, QUrl::StrictMode);
    if (!isWebAddress(url))
        return;
    // Focus is held only for another program's window, never for one of our own process. The hold
    // starts before the browser is called, so it is in place when the browser comes up.
    const bool holding = keepInFront && keepInFront->pid != QCoreApplication::applicationPid();
    if (holding && m_hooks.holdFocus)
        m_hooks.holdFocus(*keepInFront, 3);
    QString error;
    // Without an opener, or when opening fails, the hold is cancelled, as no browser window is
    // expected.
    if (!m_options.opener || !m_options.opener->open(url, !holding, &error)) {
        qCInfo(lcOpen).noquote() << error;
        if (m_hooks.cancelFocusHold)
            m_hooks.cancelFocusHold();
    }
}

// Queues the link instead of opening it. The result says whether a tab is now waiting, which
// createMeetingTask uses for its wording; an address that is not a web address gives false.
bool CalendarModel::openInBackground(const QString& link, const std::optional<QString>& email)
{
    QString text = link;
    if (email && isGoogleHost(QUrl(link)))
        text = appendingAuthUser(text, *email);
    const QUrl url(text, QUrl::StrictMode);
    if (!isWebAddress(url))
        return false;
    m_backgroundTab->queue(url);
    return m_backgroundTab->waiting();
}

void CalendarModel::openPendingTab() { m_backgroundTab->openPending(); }

// A tab still waiting in the background is cancelled before the meeting's own link opens. A
// meeting without a link still asks for the island when the library has a workspace for it.
void CalendarModel::join(const CalendarMeeting& meeting)
{
    m_backgroundTab->cancel();
    if (meeting.joinURL)
        open(meeting.joinURL->toString(QUrl::FullyEncoded), accountEmail(), std::nullopt);
    Meeting* library = m_options.library ? m_options.library->workspace(meeting) : nullptr;
    if (library)
        emit islandArmWanted(library);
}

// --- Removing ---------------------------------------------------------------------------------------------------

void CalendarModel::deleteScheduledMeeting(const CalendarMeeting& meeting)
{
    // The sample meeting and the tour's event, checked next, are refused here and never reach the
    // calendar.
    if (meeting.id == MeetingStore::sampleCalendarEventID)
        return;
    if (m_hooks.tourEvent)
        if (const auto tour = m_hooks.tourEvent(); tour && tour->id == meeting.id)
            return;
    // The meeting is copied into the coroutine, because the caller's reference may not last until
    // the removal ends.
    [](QPointer<CalendarModel> self, CalendarMeeting meeting) -> QCoro::Task<> {
        if (self)
            co_await self->deleteTask(std::move(meeting));
    }(QPointer<CalendarModel>(this), meeting);
}

// Removes the event where it came from. Both ways end in removalEnded, where a null failure means
// success.
QCoro::Task<> CalendarModel::deleteTask(CalendarMeeting meeting)
{
    QPointer<CalendarModel> self(this);
    if (meeting.source != CalendarMeetingSource::google) {
        // The look-up is read in the background: an answer after the model is gone is dropped.
        m_calendar.removeEvent(meeting.id, meeting.start, [self, meeting](std::optional<QString> error) {
            // The desktop reports an error as text; wrapping it in an exception lets both sources
            // share one ending.
            if (self)
                self->removalEnded(meeting, error ? std::make_exception_ptr(MivoError(*error)) : nullptr);
        });
        co_return;
    }
    std::exception_ptr failure;
    try {
        // Thrown inside the try, so a missing service is reported like a failed request.
        if (!m_options.google)
            throw MivoError(QStringLiteral("Sign in to Google to remove this event."));
        co_await m_options.google->deleteEvent(meeting.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        removalEnded(meeting, failure);
}

// Ends a removal. A failure is reported and changes nothing else; a success clears the event from
// everything that shows it.
void CalendarModel::removalEnded(const CalendarMeeting& meeting, std::exception_ptr failure)
{
    if (failure) {
        status({friendly(failure), CalendarMessage::Kind::error});
        QString description;
        // The text of an exception_ptr can be reached only by throwing it again. The user sees the
        // friendly sentence, the log gets this text.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            description = QString::fromUtf8(e.what());
        } catch (...) {
            description = friendly(failure); // no text of its own: the general sentence
        }
        qCInfo(lcCalendar).noquote() << QStringLiteral("remove failed — ") + description;
        return;
    }
    if (meeting.source == CalendarMeetingSource::google)
        std::erase_if(m_googleMeetings, [&](const CalendarMeeting& m) { return m.id == meeting.id; });
    else
        m_calendar.store().reset();
    // A later read may still return the event, so applyCalendar hides it for 3600 seconds: removed
    // at 10:00, it is filtered out until 11:00. The match is by title and start, not by id.
    m_removedEvents[CalendarAgenda::removalKey(meeting.title, meeting.start)] = TimeSource::shared().now().addSecs(3600);
    if (m_hooks.dismissJoinNudge)
        m_hooks.dismissJoinNudge();
    // The island is disarmed only if it is armed for this very event.
    if (m_hooks.islandEventID)
        if (const auto armed = m_hooks.islandEventID(); armed && *armed == meeting.id)
            emit islandDisarmWanted(QStringLiteral("its event was removed"));
    // Comes after the entry in m_removedEvents, so the picture it builds already leaves the event
    // out.
    refreshCalendar();
    if (m_showFindTime)
        refreshSchedulerDay();
    status({QStringLiteral("Removed from calendar"), CalendarMessage::Kind::ok});
    qCInfo(lcCalendar).noquote() << QStringLiteral("removed ") + meeting.id;
}
