// The application model: keeping the search index in step with the library, the capture and the calls.
#include "core/AppModel.h"

#include "library/MeetingStore.h"

namespace {
// How long a burst of library edits is gathered before the index is brought up to date.
constexpr qint64 changePauseMs = 1500;
} // namespace

bool AppModel::duringCall() const { return capture().state().isBusy() || calls().current().has_value(); }

void AppModel::watchSearchSources()
{
    m_searchSawBusy = duringCall();
    connect(&capture(), &CaptureServicing::stateChanged, this, &AppModel::searchBusyFlip);

    MeetingStore* library = store().meetingStore();
    if (!library)
        return;
    QPointer<AppModel> self(this);
    const auto changed = [self] {
        if (self)
            self->searchSourcesChanged();
    };
    connect(library, &MeetingStore::meetingChanged, this, changed);
    connect(library, &MeetingStore::meetingsChanged, this, changed);
    connect(library, &MeetingStore::personChanged, this, changed);
    connect(library, &MeetingStore::resourceChanged, this, changed);
}

void AppModel::searchBusyFlip()
{
    const bool busy = duringCall();
    if (busy == m_searchSawBusy)
        return;
    m_searchSawBusy = busy;
    // Starting pauses the index; at the end, a refresh left running is restarted over the finished take.
    if (!busy && search().busy())
        search().pause(false);
    refreshSearch(false);
}

void AppModel::searchSourcesChanged()
{
    if (m_searchChangeToken)
        TimeSource::shared().cancel(m_searchChangeToken);
    QPointer<AppModel> self(this);
    m_searchChangeToken = TimeSource::shared().schedule(changePauseMs, [self] {
        if (!self)
            return;
        self->m_searchChangeToken = 0;
        if (self->duringCall())
            return; // the end of the call or take refreshes
        // A refresh already running took its snapshot before the change: it is restarted.
        if (self->search().busy())
            self->search().pause(false);
        self->refreshSearch(false);
    });
}
