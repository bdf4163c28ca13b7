#include "services/SearchUpkeep.h"

#include "library/MeetingStore.h"
#include "services/CallDetecting.h"
#include "services/CaptureServicing.h"
#include "services/LibraryServicing.h"
#include "services/SearchServicing.h"

#include <QPointer>

SearchUpkeep::SearchUpkeep(Services services, QObject* parent) : QObject(parent), m_services(services) {}

SearchUpkeep::~SearchUpkeep()
{
    if (m_changeToken)
        TimeSource::shared().cancel(m_changeToken);
    if (m_holdToken)
        TimeSource::shared().cancel(m_holdToken);
}

void SearchUpkeep::hold()
{
    if (m_holdToken)
        TimeSource::shared().cancel(m_holdToken);
    m_held = true;
    QPointer<SearchUpkeep> self(this);
    m_holdToken = TimeSource::shared().schedule(holdMs, [self] {
        if (!self)
            return;
        self->m_holdToken = 0;
        self->release();
    });
}

void SearchUpkeep::release()
{
    if (m_holdToken)
        TimeSource::shared().cancel(m_holdToken);
    m_holdToken = 0;
    if (!m_held)
        return;
    m_held = false;
    if (const std::optional<bool> download = std::exchange(m_heldRefresh, std::nullopt)) {
        // This refresh reads the library as every change so far left it: one still gathering would only
        // restart it.
        if (m_changeToken)
            TimeSource::shared().cancel(std::exchange(m_changeToken, 0));
        refresh(*download);
    }
}

std::vector<std::function<void()>> SearchUpkeep::keepingHeld(std::vector<std::function<void()>> steps)
{
    // A refresh started between two of them would read the library before the later steps' edits, and again
    // after them.
    for (std::function<void()>& step : steps)
        step = [self = QPointer<SearchUpkeep>(this), step = std::move(step)] {
            if (self && self->m_held)
                self->hold();
            step();
        };
    return steps;
}

bool SearchUpkeep::duringCall() const
{
    return m_services.capture.state().isBusy() || m_services.calls.current().has_value();
}

void SearchUpkeep::start()
{
    m_sawBusy = duringCall();
    connect(&m_services.capture, &CaptureServicing::stateChanged, this, &SearchUpkeep::busyFlip);

    MeetingStore* library = m_services.library.meetingStore();
    if (!library)
        return;
    connect(library, &MeetingStore::meetingChanged, this, &SearchUpkeep::sourcesChanged);
    connect(library, &MeetingStore::meetingsChanged, this, &SearchUpkeep::sourcesChanged);
    connect(library, &MeetingStore::personChanged, this, &SearchUpkeep::sourcesChanged);
    connect(library, &MeetingStore::resourceChanged, this, &SearchUpkeep::sourcesChanged);
}

void SearchUpkeep::refresh(bool download)
{
    if (m_held) {
        m_heldRefresh = m_heldRefresh.value_or(false) || download;
        return;
    }
    std::optional<QString> active;
    if (Meeting* recording = m_services.capture.session().recordingMeeting())
        active = recording->key();
    m_services.search.refresh(active, duringCall(), download);
}

void SearchUpkeep::busyFlip()
{
    const bool busy = duringCall();
    if (busy == m_sawBusy)
        return;
    m_sawBusy = busy;
    // Starting pauses the index; at the end, a refresh left running is restarted over the finished take.
    if (!busy && m_services.search.busy())
        m_services.search.pause(false);
    refresh(false);
}

void SearchUpkeep::sourcesChanged()
{
    if (m_changeToken)
        TimeSource::shared().cancel(m_changeToken);
    QPointer<SearchUpkeep> self(this);
    m_changeToken = TimeSource::shared().schedule(changePauseMs, [self] {
        if (!self)
            return;
        self->m_changeToken = 0;
        if (self->duringCall())
            return; // the end of the call or take refreshes
        // A refresh already running took its snapshot before the change: it is restarted.
        if (self->m_services.search.busy())
            self->m_services.search.pause(false);
        self->refresh(false);
    });
}
