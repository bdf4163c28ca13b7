// The application model: the speaker naming object made over the model's services, and what follows a filed take
// (its speakers, then its summary).
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "services/ProductService.h"
#include "speakers/ActiveSpeakerWatcher.h"

#include <QPointer>

void AppModel::makeSpeakers()
{
    QPointer<AppModel> self(this);
    SpeakerNaming::Options options;
    options.store = store().meetingStore();
    // A model that is gone counts as busy: nothing is written for it.
    options.captureBusy = [self] { return !self || self->capture().state().isBusy(); };
    options.dropSpeechModel = [self] { return self && self->capture().dropSpeechModel(); };
    options.account = [self]() -> std::optional<MailAccount> {
        if (!self || !self->googleAccount().account())
            return std::nullopt;
        return MailAccount{self->googleAccount().account()->email, self->googleAccount().account()->name};
    };
    options.defaults = &defaults();
    options.labelSource = [self] {
        return self ? ProductService::endpoint(self->defaults(), QStringLiteral("/meet-labels.json")) : QUrl();
    };
    options.network = m_network.get();
    // The speaking-span watcher reads the page of the detected call's browser.
    if (m_options.makeActiveSpeakers) {
        options.watcher = m_options.makeActiveSpeakers(*this);
    } else {
        ActiveSpeakerWatcher::Platform platform = ActiveSpeakerWatcher::standardPlatform();
        platform.processOf = [self](const QString& bundleID) -> std::optional<qint64> {
            if (!self || !self->calls().current() || self->calls().current()->bundleIdentifier != bundleID)
                return std::nullopt;
            return self->calls().currentProcess();
        };
        options.watcher = std::make_unique<ActiveSpeakerWatcher>(std::move(platform));
    }
    m_speakers = std::make_unique<SpeakerNaming>(std::move(options));
    connect(m_speakers.get(), &SpeakerNaming::transcriptWritten, this, [this] { raiseTranscriptRevision(); });
    connect(m_speakers.get(), &SpeakerNaming::contentChanged, this, [this] {
        reloadRecordings();
        refreshSearch(false);
    });
}

QCoro::Task<> AppModel::speakersThenSummary(QString key)
{
    QPointer<AppModel> self(this);
    Meeting* meeting = store().fetch(key);
    if (!meeting || !meeting->transcriptFilename())
        co_return;
    // Owed first, so a quit while the speakers are found still leaves the summary for the next launch.
    summaries().queueSummary(key);
    try {
        co_await m_speakers->findSpeakers(meeting);
    } catch (const std::exception& e) {
        qCInfo(lcSpeakers).noquote() << QString::fromUtf8(e.what());
    } catch (...) {
        qCInfo(lcSpeakers).noquote() << QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    summaries().refreshAvailability([self, key] {
        if (self)
            self->summaries().takeFiled(self->store().fetch(key));
    });
}
