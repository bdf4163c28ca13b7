#include "window/HomeSearch.h"

#include "library/MeetingStore.h"
#include "library/Models.h"
#include "recordings/RecordingsList.h"

#include <QGuiApplication>

HomeSearch::HomeSearch(QObject* parent) : QObject(parent) {}

HomeSearch::~HomeSearch()
{
    if (onScreen())
        left();
}

void HomeSearch::setAppModel(AppModel* model)
{
    if (model == m_model)
        return;
    const bool wasOn = onScreen();
    if (wasOn)
        left();
    m_model = model;
    emit appModelChanged();
    if (wasOn || (m_shown && m_model))
        appeared();
}

void HomeSearch::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    const bool wasOn = onScreen();
    m_shown = shown;
    if (wasOn && !onScreen())
        left();
    else if (!wasOn && onScreen())
        appeared();
    emit shownChanged();
}

std::vector<HomeSearch::Seen> HomeSearch::signature(const std::vector<Meeting*>& recordings)
{
    std::vector<Seen> seen;
    seen.reserve(recordings.size());
    for (const Meeting* m : recordings)
        seen.push_back({m->key(), m->title(), m->hasSummary(), m->summaryRevision(), m->transcriptFilename()});
    return seen;
}

void HomeSearch::appeared()
{
    // Whole-page pictures show the library they were given, and their search never runs.
    if (MeetingStore::previewMode)
        return;
    AppModel* model = m_model;
    // While the launch holds the index (until the first frame), the model's start reads the recordings right
    // after the window appears: reading the whole library here too would do it twice before the first frame.
    if (!model->searchUpkeep().held())
        model->reloadRecordings();
    m_captureBusy = model->capture().state().isBusy();
    m_callDetected = model->calls().current().has_value();
    m_signature = signature(model->recordingsList()->meetings());
    m_watching << connect(&model->capture(), &CaptureServicing::stateChanged, this, &HomeSearch::capturesOrCallsChanged)
               << connect(model, &AppModel::captureChanged, this, &HomeSearch::capturesOrCallsChanged)
               << connect(model->recordingsList(), &RecordingsList::changed, this, &HomeSearch::recordingsChanged);
    // The list holds the same records when one of them is renamed or gets its summary or transcript.
    if (MeetingStore* store = model->store().meetingStore())
        m_watching << connect(store, &MeetingStore::meetingChanged, this, &HomeSearch::recordingChanged);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_watching << connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    refresh();
}

void HomeSearch::left()
{
    for (const QMetaObject::Connection& c : std::as_const(m_watching))
        disconnect(c);
    m_watching.clear();
    if (!m_model || MeetingStore::previewMode)
        return;
    m_model->search().pause(false);
    if (m_model->navigation().searchOpen())
        m_model->navigation().setSearchOpen(false);
}

void HomeSearch::capturesOrCallsChanged()
{
    if (!onScreen())
        return;
    const bool busy = m_model->capture().state().isBusy();
    const bool call = m_model->calls().current().has_value();
    if (busy == m_captureBusy && call == m_callDetected)
        return;
    m_captureBusy = busy;
    m_callDetected = call;
    refresh();
}

void HomeSearch::recordingChanged()
{
    // A save sets several fields one after another: they are compared once, when the save is done.
    if (m_comparing)
        return;
    m_comparing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_comparing = false;
            recordingsChanged();
        },
        Qt::QueuedConnection);
}

void HomeSearch::recordingsChanged()
{
    if (!onScreen())
        return;
    std::vector<Seen> now = signature(m_model->recordingsList()->meetings());
    if (now == m_signature)
        return;
    m_signature = std::move(now);
    // A held index runs no refresh that a pause would have to stop.
    if (!m_model->searchUpkeep().held())
        m_model->search().pause(false);
    refresh();
}

void HomeSearch::refresh()
{
    if (onScreen())
        m_model->searchUpkeep().refresh(false);
}
