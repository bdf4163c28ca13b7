#pragma once
// Brings the on-device models the user asked for to the ready state without getting in the way: never during a
// call, on a low battery, offline, or when the disk cannot hold the downloads with 2 GB to spare. It records why
// it waits, resumes after a call, a filed take, the network's return or 120 s, and notifies when a model is
// ready. Also the catalogue state the model rows read: which models are requested, ready or downloading, and
// what each row shows.
//
// Usage (main thread; the summary queue owns the one instance of the application):
//     ModelSetup setup(hooks);
//     setup.refreshModelStatus([&] { setup.continueModelSetup(); });   // at launch
//     setup.download(OnDeviceModel::whisper);                          // a row's button
//     setup.pauseModelDownloads();                                     // a call was detected
//
// Thread rule: main thread only. Downloads and readying run on workers; their progress comes back queued.
#include "services/NetworkWatch.h"
#include "services/OnDeviceModels.h"
#include "services/StatusMessage.h"

#include <QDateTime>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <exception>
#include <memory>
#include <optional>
#include <set>

class SummaryService;
class UserDefaults;
class PowerSource;

class ModelSetup : public QObject {
    Q_OBJECT
public:
    // What setup reads and drives of the rest of the application. Null functions take the defaults named.
    struct Hooks {
        bool previewMode = false;
        UserDefaults* defaults = nullptr;    // required
        SummaryService* summaries = nullptr; // required
        NetworkWatch* network = nullptr;     // NetworkWatch::shared()
        PowerSource* power = nullptr;        // UPower on the system bus
        std::function<bool()> captureBusy;   // every capture state but idle and failed; false
        std::function<bool()> callDetected;  // a call is current; false
        std::function<qint64()> freeDiskBytes; // the free bytes of the models' volume
        // The speech engine's model: installed, its prepared key, download (blocking, progress 0…1 from the
        // worker; it ends soon after `cancelled` answers true, leaving nothing that counts as installed) and the
        // one-time readying (blocking). Default: WhisperPool's.
        std::function<bool()> whisperInstalled;
        std::function<QString()> whisperPreparedKey;
        std::function<void(const std::function<void(double)>& progress, const std::function<bool()>& cancelled)> whisperDownload;
        std::function<void()> whisperPrepare;
        // The search controller: its model installed, downloading with a fraction, busy indexing, pause, and a
        // refresh allowed to download. Defaults: no search engine (never installed, never downloading).
        std::function<bool()> searchInstalled;
        std::function<bool()> searchDownloading;
        std::function<std::optional<double>()> searchFraction;
        std::function<bool()> searchBusy;
        std::function<void(bool evenDownload)> pauseSearch;
        std::function<void()> refreshSearchWithDownload;
        // The summary queue's pending summaries.
        std::function<void()> resumePendingSummaries;
        // A local notification with the default sound; its completion logs like the notifier's.
        std::function<void(const QString& title, const QString& body)> notify;
        std::function<void(const StatusMessage&)> setStatus;
        // Physical memory in bytes; this machine's when 0.
        qint64 physicalMemory = 0;
        int retryMs = 120000;
        int searchPollMs = 2000;
    };

    explicit ModelSetup(Hooks hooks, QObject* parent = nullptr);
    ~ModelSetup() override;

    // Catalogue state.
    [[nodiscard]] const std::optional<ModelWait>& modelWait() const { return m_modelWait; }
    [[nodiscard]] SpeechAssets speechAssets() const { return m_speechAssets; }
    [[nodiscard]] const std::map<QString, double>& modelProgress() const { return m_modelProgress; }
    [[nodiscard]] bool whisperPreparing() const { return m_whisperPreparing; }
    [[nodiscard]] const std::optional<QDateTime>& whisperPreparingSince() const { return m_whisperPreparingSince; }
    [[nodiscard]] int gettingStartedRevision() const { return m_gettingStartedRevision; }
    [[nodiscard]] bool retryPending() const { return m_retry != nullptr; }
    [[nodiscard]] bool hasTask(OnDeviceModel model) const;
    // Preview fixtures: neither speech model counts as ready.
    bool previewNoSpeechModel = false;
    // Preview fixtures: the speech assets and the wait the model rows show (nothing outside preview mode).
    void setPreviewState(SpeechAssets assets, const std::optional<ModelWait>& wait = std::nullopt);
    // Preview fixtures: Whisper shown as being made ready since `since` (nothing outside preview mode).
    void setPreviewPreparing(const QDateTime& since);

    [[nodiscard]] std::set<OnDeviceModel> requestedModels() const;
    void setRequestedModels(const std::set<OnDeviceModel>& models);
    [[nodiscard]] bool isReady(OnDeviceModel model) const;
    [[nodiscard]] bool isDownloading(OnDeviceModel model) const;
    [[nodiscard]] ModelRowState rowState(OnDeviceModel model) const;
    [[nodiscard]] std::vector<OnDeviceModel> gettingStartedModels() const;
    void hideGettingStarted();

    // Setup.
    void continueModelSetup();
    void download(OnDeviceModel model);
    void cancelDownload(OnDeviceModel model);
    void pauseModelDownloads();
    // Re-reads what is installed, then `done`.
    void refreshModelStatus(std::function<void()> done = {});
    // Reads the system's own speech assets, which this platform answers at once (it has none): the rows made
    // after this already show what the status refresh will find, so the refresh changes none of them. Nothing
    // in a preview, whose state is set by the preview.
    void readSpeechAssets();
    void downloadSummaryModel();
    // The search controller's model download failed: a lost connection waits for the network, anything else is
    // tried again later, as for the other models.
    void searchDownloadFailed(const std::exception_ptr& error);

signals:
    void modelsChanged();

private:
    struct Running;
    void start(OnDeviceModel model);
    void startLocal(OnDeviceModel model);
    void startSummaries();
    // How readying the summary model ended. A struct on purpose: a task whose result can be made from an exception
    // pointer (std::optional<std::exception_ptr>, say) stores a co_returned pointer as its own failure and
    // rethrows it in the awaiting coroutine, a null one on success. The leading flag keeps a bare pointer from
    // being co_returned here at all.
    struct SummaryReadied {
        bool setupGone = false;   // the setup went away meanwhile: nothing more to do
        std::exception_ptr error; // none on success
    };
    // Downloads the summary model when needed and readies it; once ready, the summaries waiting for it go on.
    static QCoro::Task<SummaryReadied> readySummaryModel(QPointer<ModelSetup> self);
    void startSearch();
    void finished(OnDeviceModel model);
    void stop(OnDeviceModel model);
    void waitForConnection(const std::exception_ptr& error);
    void retryModelSetupLater();
    [[nodiscard]] bool batteryIsLow() const;
    [[nodiscard]] qint64 freeDiskBytes() const;
    [[nodiscard]] bool allRequestedReady() const;
    void setModelWait(const std::optional<ModelWait>& wait);
    void setProgress(OnDeviceModel model, std::optional<double> fraction);
    void setWhisperPreparing(bool preparing);
    // The variant of the installed Whisper copy (none when none is), found once and kept until what is installed
    // may have changed.
    [[nodiscard]] const std::optional<QString>& whisperCopy() const;

    Hooks m_hooks;
    std::optional<ModelWait> m_modelWait;
    SpeechAssets m_speechAssets = SpeechAssets::unknown;
    std::map<QString, double> m_modelProgress;
    bool m_whisperPreparing = false;
    mutable std::optional<std::optional<QString>> m_whisperCopy; // not looked up yet when empty
    std::optional<QDateTime> m_whisperPreparingSince;
    int m_gettingStartedRevision = 0;
    std::map<QString, std::shared_ptr<Running>> m_modelTasks;
    std::unique_ptr<QTimer> m_retry;
    std::unique_ptr<QTimer> m_searchPoll;
    std::set<OnDeviceModel> m_previewRequested;
    bool m_reconnectInstalled = false;
    std::unique_ptr<PowerSource> m_ownPower;
};
