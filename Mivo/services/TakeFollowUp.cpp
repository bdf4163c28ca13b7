#include "services/TakeFollowUp.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "library/Models.h"
#include "services/CaptureServicing.h"
#include "services/LibraryServicing.h"
#include "services/ModelSetup.h"
#include "services/SearchUpkeep.h"
#include "services/SummaryServicing.h"
#include "speakers/SpeakerNaming.h"

#include <QPointer>

TakeFollowUp::TakeFollowUp(Services services, QObject* parent) : QObject(parent), m_services(services) {}

void TakeFollowUp::start()
{
    CaptureServicing& capture = m_services.capture;
    connect(&capture, &CaptureServicing::takeFiled, this, &TakeFollowUp::takeFiled);
    // A take recorded without a speech model asks for it: the setup downloads it when allowed (never during a
    // call), and once it is ready the waiting takes are written down.
    if (ModelSetup* setup = m_services.summaries.modelSetup()) {
        connect(&capture, &CaptureServicing::speechModelWanted, this, [setup] {
            if (!setup->isReady(OnDeviceModel::whisper) && !setup->requestedModels().count(OnDeviceModel::whisper))
                setup->download(OnDeviceModel::whisper);
        });
        connect(setup, &ModelSetup::modelsChanged, this, [this, setup] {
            if (setup->isReady(OnDeviceModel::whisper))
                m_services.capture.transcribeWaitingTakes();
        });
    }
    connect(&capture, &CaptureServicing::transcriptRedone, this, &TakeFollowUp::transcriptRedone);
}

void TakeFollowUp::takeFiled(const QString& key)
{
    m_services.summaries.continueModelSetup();
    suggestSpeechModelSoon();
    // Runs on by itself; the task object is not kept.
    speakersThenSummary(key);
    m_services.search.sourcesChanged();
}

void TakeFollowUp::suggestSpeechModelSoon()
{
    ModelSetup* setup = m_services.summaries.modelSetup();
    const auto missing = [setup] { return !setup->isReady(OnDeviceModel::whisper) && !setup->isDownloading(OnDeviceModel::whisper); };
    if (!setup || !missing())
        return;
    QPointer<TakeFollowUp> self(this);
    QPointer<ModelSetup> models(setup);
    TimeSource::shared().schedule(speechModelSuggestionMs, [self, models, missing] {
        if (!self || !models || self->m_services.capture.state().isBusy() || !missing())
            return;
        emit self->speechModelSuggested();
    });
}

QCoro::Task<> TakeFollowUp::speakersThenSummary(QString key)
{
    QPointer<TakeFollowUp> self(this);
    Meeting* meeting = m_services.library.fetch(key);
    if (!meeting || !meeting->transcriptFilename())
        co_return;
    // Owed first, so a quit while the speakers are found still leaves the summary for the next launch.
    m_services.summaries.queueSummary(key);
    try {
        co_await m_services.speakers.findSpeakers(meeting);
    } catch (const std::exception& e) {
        qCInfo(lcSpeakers).noquote() << QString::fromUtf8(e.what());
    } catch (...) {
        qCInfo(lcSpeakers).noquote() << QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    m_services.summaries.refreshAvailability([self, key] {
        if (self)
            self->m_services.summaries.takeFiled(self->m_services.library.fetch(key));
    });
}

// A redone transcript is searched again and summarised again: at once when summaries are ready, else queued.
void TakeFollowUp::transcriptRedone(const QString& key)
{
    m_services.search.refresh(false);
    QPointer<TakeFollowUp> self(this);
    m_services.summaries.refreshAvailability([self, key] {
        if (!self)
            return;
        SummaryServicing& queue = self->m_services.summaries;
        Meeting* fresh = self->m_services.library.fetch(key);
        if (!fresh)
            return;
        if (queue.availability().kind == SummaryAvailability::Kind::ready)
            queue.summarize(fresh, true, false);
        else
            queue.queueSummary(key);
    });
}
