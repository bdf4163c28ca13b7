/*
 * Downloads the on-device models the user asked for and describes their state for the model rows.
 * A request is stored first; continueModelSetup then checks for a call, low battery, network and
 * disk space, and either records a ModelWait or starts what is missing. Success ends in finished,
 * which drops the request and notifies; failure goes to waitForConnection, which arms a retry that
 * enters continueModelSetup again. Pausing keeps the request so that the setup can resume, while
 * cancelling removes it. Workers do the blocking Whisper work and hand progress back to the main
 * thread.
 */
#include "services/ModelSetup.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "platform/PowerSource.h"
#include "platform/UserDefaults.h"
#include "preferences/DesktopTexts.h"
#include "summaries/SummaryService.h"
#include "speech/WhisperPool.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>
#include <QtConcurrent>
#include <limits>

namespace {

// kRequested and kHidden hold lists of raw model names. kLegacy is a single flag that
// requestedModels reads as a request for summaries.
const QString kRequested = QStringLiteral("models.requested");
const QString kLegacy = QStringLiteral("models.autoDownload");
const QString kHidden = QStringLiteral("home.gettingStartedHidden");
// Bytes that must stay free on top of what the downloads need.
constexpr qint64 kDiskMargin = 2'000'000'000;

// A setup stopped by a call or by the user.
class SetupCancelled : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "cancelled"; }
};

// The pointer must not be null, as rethrowing a null exception pointer is undefined; both callers
// test for an error first. Two types count as a cancel: the one thrown here and the shared
// Cancelled.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SetupCancelled&) {
        return true;
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString description(const std::exception_ptr& error) { return friendly(error); }

// The error of awaited work, as a value (a task cannot carry an exception pointer itself). Always co_return
// Outcome{...}: a bare pointer would also compile, and the task would take it for its own failure.
struct Outcome {
    std::exception_ptr error;
};

// Runs blocking work on a worker; its error comes back as a value (QtConcurrent passes on only its own
// exception type). `work` must outlive the task (a temporary in a co_await expression is destroyed twice by
// g++ 12, so callers pass a named local).
QCoro::Task<Outcome> onWorker(const std::function<void()>& work)
{
    // The lambda holds its own copy of the work and turns an exception into a return value, with
    // null for success, so nothing is thrown across the future.
    auto guarded = [work]() -> std::exception_ptr {
        try {
            work();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    };
    QFuture<std::exception_ptr> running = QtConcurrent::run(guarded);
    const std::exception_ptr error = co_await running;
    co_return Outcome{error};
}

// The summary service's preparation with download; its error as a value.
QCoro::Task<Outcome> prepareWithDownload(SummaryService* service)
{
    std::exception_ptr error;
    try {
        co_await service->prepare(true);
    } catch (...) {
        error = std::current_exception();
    }
    co_return Outcome{error};
}

struct Notice {
    QString title;
    QString body;
};

// The title and body that finished hands to the notify hook. The search text does not use the
// "right here on" ending that the other three share.
Notice noticeFor(OnDeviceModel model)
{
    const QString here = QStringLiteral(", right here on ") + DesktopTexts::thisComputer() + QLatin1Char('.');
    switch (model) {
    case OnDeviceModel::speech: return {QStringLiteral("Transcripts are ready"), QStringLiteral("Mivo can now write down your calls") + here};
    case OnDeviceModel::whisper:
        return {QStringLiteral("More accurate transcripts are ready"), QStringLiteral("Mivo now writes your calls with Whisper") + here};
    case OnDeviceModel::summaries:
        return {QStringLiteral("Summaries are ready"), QStringLiteral("Mivo can now summarise your calls") + here};
    case OnDeviceModel::search:
        return {QStringLiteral("Smart search is ready"), QStringLiteral("Search now understands what you mean, not only the exact words.")};
    }
    return {};
}

// Runs during static initialisation. It has to stay below the three key constants, because objects
// in one source file are initialised in the order they are written.
[[maybe_unused]] const bool modelSetupKeysDeclared = StoredKeys::declare({kRequested, kLegacy, kHidden});
} // namespace

// A running speech or Whisper setup: its cancel flag, read by the worker's progress callback.
struct ModelSetup::Running {
    // Atomic because the main thread sets it while the worker reads it. Both sides hold it through
    // a shared pointer, so it outlives the map entry and the ModelSetup.
    std::atomic<bool> cancelled{false};
};

// Fills in the hooks the owner left empty. The download and prepare defaults capture nothing,
// which matters because startLocal copies them to a worker that can outlive this object; the two
// that capture this are called on the object itself.
ModelSetup::ModelSetup(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks))
{
    if (!m_hooks.network)
        m_hooks.network = &NetworkWatch::shared();
    if (!m_hooks.power) {
        m_ownPower = std::make_unique<UPowerSource>();
        m_hooks.power = m_ownPower.get();
    }
    // Finding the installed copy checks several files: the model rows ask for it on every redraw of Home, so the
    // answer is kept until the setup itself changes what is installed or re-reads it (refreshModelStatus).
    if (!m_hooks.whisperInstalled)
        m_hooks.whisperInstalled = [this] { return whisperCopy().has_value(); };
    if (!m_hooks.whisperPreparedKey)
        m_hooks.whisperPreparedKey = [this] {
            return QStringLiteral("whisper.prepared.") + whisperCopy().value_or(WhisperPool::defaultVariant);
        };
    if (!m_hooks.whisperDownload)
        m_hooks.whisperDownload = [](const std::function<void(double)>& progress, const std::function<bool()>& cancelled) {
            WhisperPool::download(progress, cancelled);
        };
    if (!m_hooks.whisperPrepare)
        m_hooks.whisperPrepare = [] { WhisperPool::prepare(); };
    if (!m_hooks.physicalMemory)
        m_hooks.physicalMemory = LocalLLMEngine::physicalMemory();
}

// Raises the cancel flags without waiting for the workers. Their coroutines hold a QPointer and
// stop touching the object once it is gone.
ModelSetup::~ModelSetup()
{
    for (auto& [raw, running] : m_modelTasks)
        running->cancelled = true;
}

// --- Catalogue state --------------------------------------------------------------------------------------------

const std::optional<QString>& ModelSetup::whisperCopy() const
{
    // Two levels of optional: an empty outer one means not looked up yet, an empty inner one means
    // no copy is installed. A negative answer is therefore cached as well, and whatever changes
    // the installed files must reset the outer one.
    if (!m_whisperCopy) {
        const std::optional<WhisperPool::Installed> installed = WhisperPool::installed();
        m_whisperCopy.emplace(installed ? std::optional<QString>(installed->variant) : std::nullopt);
    }
    return *m_whisperCopy;
}

bool ModelSetup::hasTask(OnDeviceModel model) const { return m_modelTasks.count(OnDeviceModels::rawValue(model)) > 0; }

std::set<OnDeviceModel> ModelSetup::requestedModels() const
{
    if (m_hooks.previewMode)
        return m_previewRequested;
    std::set<OnDeviceModel> models;
    // Names that no longer map to a model are skipped, and the set removes duplicates.
    for (const QString& raw : m_hooks.defaults->value(kRequested).toStringList())
        if (auto m = OnDeviceModels::fromRawValue(raw))
            models.insert(*m);
    if (m_hooks.defaults->value(kLegacy).toBool())
        models.insert(OnDeviceModel::summaries);
    return models;
}

void ModelSetup::setRequestedModels(const std::set<OnDeviceModel>& models)
{
    if (m_hooks.previewMode) {
        m_previewRequested = models;
        return;
    }
    QStringList raws;
    for (OnDeviceModel m : models)
        raws << OnDeviceModels::rawValue(m);
    // Sorted by raw name, so the stored list does not depend on the order of the enum.
    raws.sort();
    m_hooks.defaults->setValue(kRequested, raws);
    // The old flag must go with each write: if it stayed, requestedModels would add summaries
    // again right after finished or cancelDownload had removed them.
    m_hooks.defaults->remove(kLegacy);
}

bool ModelSetup::isReady(OnDeviceModel model) const
{
    if (m_hooks.previewMode && previewNoSpeechModel && (model == OnDeviceModel::speech || model == OnDeviceModel::whisper))
        return false;
    switch (model) {
    case OnDeviceModel::speech: return m_speechAssets == SpeechAssets::installed;
    case OnDeviceModel::whisper:
        // Both parts are needed: files without the flag are downloaded but not yet set up, and a
        // flag without files is left from a removed copy. The default key contains the variant, so
        // another variant needs its own preparation.
        return m_hooks.whisperInstalled() && m_hooks.defaults->value(m_hooks.whisperPreparedKey()).toBool();
    case OnDeviceModel::summaries: {
        SummaryService& s = *m_hooks.summaries;
        if (s.localModelOnDisk())
            return true;
        if (!s.usesAppleModel())
            return false;
        // The system model answers: counted as ready only on a machine with less than 16 GiB.
        return SummaryService::forceLocalModel || m_hooks.physicalMemory < 17'179'869'184LL;
    }
    case OnDeviceModel::search: return m_hooks.searchInstalled && m_hooks.searchInstalled();
    }
    return false;
}

// A Whisper setup that has finished downloading and is being prepared still counts, because its
// task stays in the map though its progress is gone. continueModelSetup relies on this to avoid
// starting it twice.
bool ModelSetup::isDownloading(OnDeviceModel model) const
{
    switch (model) {
    case OnDeviceModel::speech:
    case OnDeviceModel::whisper: {
        const QString raw = OnDeviceModels::rawValue(model);
        return m_modelTasks.count(raw) > 0 || m_modelProgress.count(raw) > 0;
    }
    case OnDeviceModel::summaries: return m_hooks.summaries->availability().kind == SummaryAvailability::Kind::downloading;
    case OnDeviceModel::search: return m_hooks.searchDownloading && m_hooks.searchDownloading();
    }
    return false;
}

// The first matching case wins, so the order is the rule: a stalled download, then the special
// cases of a model, then ready, downloading, waiting and at last the offer to download.
ModelRowState ModelSetup::rowState(OnDeviceModel model) const
{
    const bool requested = requestedModels().count(model) > 0;
    // A download under way cannot go on without a network: its row says what it waits for, as Home does, rather
    // than a percentage that does not move.
    if (m_modelWait && m_modelWait->kind == ModelWait::Kind::offline && isDownloading(model) && !isReady(model))
        return ModelRowState::waiting(m_modelWait->line());
    if (model == OnDeviceModel::summaries) {
        if (isDownloading(model)) {
            const SummaryAvailability& a = m_hooks.summaries->availability();
            return ModelRowState::downloading(a.kind == SummaryAvailability::Kind::downloading ? std::optional(a.fraction) : std::nullopt);
        }
        // Asks for the file on disk and not isReady: where the system model makes summaries ready,
        // the row still offers the local model.
        if (m_hooks.summaries->localModelOnDisk())
            return ModelRowState::ready(QStringLiteral("In use"));
        if (requested && m_modelWait)
            return ModelRowState::waiting(m_modelWait->line());
        return ModelRowState::download();
    }
    if (model == OnDeviceModel::speech) {
        if (m_speechAssets == SpeechAssets::unsupported)
            return ModelRowState::unavailable(QStringLiteral("Not on ") + DesktopTexts::thisComputer());
        if (isReady(model))
            return ModelRowState::ready(QStringLiteral("Installed"));
    }
    if (model == OnDeviceModel::whisper) {
        if (isReady(model))
            return ModelRowState::ready(QStringLiteral("In use"));
        // Must precede the isDownloading test below, which is also true during preparation and
        // would show a download without a percentage.
        if (m_whisperPreparing)
            return ModelRowState::preparing(m_whisperPreparingSince.value_or(QDateTime::currentDateTime()));
    }
    if (isReady(model))
        return ModelRowState::ready(QStringLiteral("Ready"));
    if (isDownloading(model)) {
        if (model == OnDeviceModel::search)
            return ModelRowState::downloading(m_hooks.searchFraction ? m_hooks.searchFraction() : std::nullopt);
        const auto at = m_modelProgress.find(OnDeviceModels::rawValue(model));
        return ModelRowState::downloading(at == m_modelProgress.end() ? std::nullopt : std::optional(at->second));
    }
    // A wait concerns requested models; one that was not asked for keeps its download offer while
    // others wait.
    if (requested && m_modelWait)
        return ModelRowState::waiting(m_modelWait->line());
    if (model == OnDeviceModel::speech && m_speechAssets == SpeechAssets::unknown)
        return ModelRowState::waiting(QStringLiteral("Checking…"));
    return ModelRowState::download();
}

std::vector<OnDeviceModel> ModelSetup::gettingStartedModels() const
{
    const QStringList hidden = m_hooks.defaults->value(kHidden).toStringList();
    // True once the speech assets are known and neither engine is ready; both speech rows are then
    // left out of this list. While the assets are unknown it is false, so Whisper can be listed.
    const bool noTranscriptEngine = m_speechAssets != SpeechAssets::unknown && !isReady(OnDeviceModel::speech) &&
                                    !isReady(OnDeviceModel::whisper);
    std::vector<OnDeviceModel> models;
    for (OnDeviceModel m : OnDeviceModels::allCases) {
        const bool speechModel = m == OnDeviceModel::speech || m == OnDeviceModel::whisper;
        if (m == OnDeviceModel::speech && m_speechAssets != SpeechAssets::downloadable && m_speechAssets != SpeechAssets::installed)
            continue;
        if (isReady(m))
            continue;
        // Whisper ignores the hidden list, so hiding the section does not remove its row.
        if (m != OnDeviceModel::whisper && hidden.contains(OnDeviceModels::rawValue(m)))
            continue;
        if (speechModel && noTranscriptEngine)
            continue;
        models.push_back(m);
    }
    return models;
}

void ModelSetup::setPreviewState(SpeechAssets assets, const std::optional<ModelWait>& wait)
{
    if (!m_hooks.previewMode)
        return;
    m_speechAssets = assets;
    m_modelWait = wait;
    emit modelsChanged();
}

void ModelSetup::setPreviewPreparing(const QDateTime& since)
{
    if (!m_hooks.previewMode)
        return;
    m_whisperPreparing = true;
    m_whisperPreparingSince = since;
    emit modelsChanged();
}

void ModelSetup::hideGettingStarted()
{
    QStringList hidden = m_hooks.defaults->value(kHidden).toStringList();
    // Adds what is listed now to what was hidden before. A model that is ready at this moment is
    // not recorded, so it can show up later if it stops being ready.
    for (OnDeviceModel m : gettingStartedModels())
        hidden << OnDeviceModels::rawValue(m);
    hidden.removeDuplicates();
    m_hooks.defaults->setValue(kHidden, hidden);
    ++m_gettingStartedRevision;
    emit modelsChanged();
}

void ModelSetup::setModelWait(const std::optional<ModelWait>& wait)
{
    // Repeated checks that end in the same wait emit nothing, so retries cause no needless
    // redraws.
    if (wait == m_modelWait)
        return;
    m_modelWait = wait;
    emit modelsChanged();
}

// No fraction removes the entry, which differs from 0.0: an entry of 0.0 makes isDownloading true
// and shows a download at its start.
void ModelSetup::setProgress(OnDeviceModel model, std::optional<double> fraction)
{
    const QString raw = OnDeviceModels::rawValue(model);
    if (fraction)
        m_modelProgress[raw] = *fraction;
    else
        m_modelProgress.erase(raw);
    emit modelsChanged();
}

void ModelSetup::setWhisperPreparing(bool preparing)
{
    m_whisperPreparing = preparing;
    m_whisperPreparingSince = preparing ? std::optional(QDateTime::currentDateTime()) : std::nullopt;
    emit modelsChanged();
}

// --- Setup ------------------------------------------------------------------------------------------------------

bool ModelSetup::batteryIsLow() const { return m_hooks.power && m_hooks.power->batteryIsLow(); }

qint64 ModelSetup::freeDiskBytes() const
{
    if (m_hooks.freeDiskBytes)
        return m_hooks.freeDiskBytes();
    // The volume that holds the models: that of the speech model's folder (or its nearest existing parent).
    QString folder = WhisperPool::modelFolder();
    // Climbs to the nearest folder that exists, as the model folder may not be there before the
    // first download. The root test ends the loop, since the root is its own parent.
    while (!folder.isEmpty() && !QFileInfo::exists(folder) && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    const QStorageInfo volume(folder.isEmpty() ? QDir::homePath() : folder);
    // An unreadable volume reports the largest number, so an unknown amount of space does not
    // block the setup.
    return volume.isValid() && volume.bytesAvailable() >= 0 ? volume.bytesAvailable() : std::numeric_limits<qint64>::max();
}

// Also true when nothing is requested, which callers use to mean that there is nothing left to
// wait for.
bool ModelSetup::allRequestedReady() const
{
    for (OnDeviceModel m : requestedModels())
        if (!isReady(m))
            return false;
    return true;
}

// The one entry for starting, resuming and retrying; it can be called repeatedly, since models
// already downloading are skipped. Low battery arms a timer and offline relies on the reconnect
// handler, but a wait for a call or for disk space arms neither here and needs another call.
void ModelSetup::continueModelSetup()
{
    if (m_hooks.previewMode)
        return;
    std::set<OnDeviceModel> requested = requestedModels();
    std::vector<OnDeviceModel> pending;
    bool dropped = false;
    for (OnDeviceModel m : OnDeviceModels::allCases) {
        if (!requested.count(m))
            continue;
        // Became ready by another route, so the request is dropped quietly, without the notice
        // that finished sends.
        if (isReady(m)) {
            requested.erase(m);
            dropped = true;
        } else {
            pending.push_back(m);
        }
    }
    if (dropped)
        setRequestedModels(requested);
    if (pending.empty()) {
        setModelWait(std::nullopt);
        return;
    }
    if ((m_hooks.captureBusy && m_hooks.captureBusy()) || (m_hooks.callDetected && m_hooks.callDetected())) {
        setModelWait(ModelWait::call());
        return;
    }
    if (batteryIsLow()) {
        setModelWait(ModelWait::battery());
        retryModelSetupLater();
        return;
    }
    // Set just once and not over a handler someone else installed. The network object may outlive
    // this one, hence the QPointer, and the handler acts only while the wait is for the network.
    if (!m_reconnectInstalled && !m_hooks.network->onReconnect) {
        QPointer<ModelSetup> self(this);
        m_hooks.network->onReconnect = [self] {
            if (!self || !self->m_modelWait || self->m_modelWait->kind != ModelWait::Kind::offline)
                return;
            qCInfo(lcModels).noquote() << QStringLiteral("back online, carrying on");
            self->continueModelSetup();
        };
        m_reconnectInstalled = true;
    }
    if (!m_hooks.network->isOnline()) {
        setModelWait(ModelWait::offline());
        return;
    }
    std::vector<OnDeviceModel> toStart;
    qint64 need = 0;
    for (OnDeviceModel m : pending) {
        if (isDownloading(m))
            continue;
        toStart.push_back(m);
        need += OnDeviceModels::neededBytes(m);
    }
    // The needs of all models about to start are added up, as they share the volume: 1.5 GB and
    // 0.5 GB require 4 GB free with the margin. With nothing to start, need is 0 and the test is
    // skipped.
    if (need > 0 && freeDiskBytes() < need + kDiskMargin) {
        setModelWait(ModelWait::disk(need + kDiskMargin));
        return;
    }
    // Cleared before the starts, because a start can fail at once and record a wait of its own,
    // which clearing afterwards would erase.
    setModelWait(std::nullopt);
    for (OnDeviceModel m : toStart)
        start(m);
}

void ModelSetup::start(OnDeviceModel model)
{
    qCInfo(lcModels).noquote() << QStringLiteral("downloading ") + OnDeviceModels::rawValue(model);
    switch (model) {
    case OnDeviceModel::speech:
    case OnDeviceModel::whisper: startLocal(model); break;
    case OnDeviceModel::summaries: startSummaries(); break;
    case OnDeviceModel::search: startSearch(); break;
    }
}

void ModelSetup::startLocal(OnDeviceModel model)
{
    const QString raw = OnDeviceModels::rawValue(model);
    auto running = std::make_shared<Running>();
    // Registered before the coroutine starts, which runs at once up to its first suspension and
    // looks for this entry at its end.
    m_modelTasks[raw] = running;
    setProgress(model, 0.0);
    QPointer<ModelSetup> self(this);
    // Called on the worker: each fraction reaches the map through the main thread. A stopped setup ends the
    // download through its cancel flag, which the download asks as bytes arrive.
    auto progress = [self, running, model](double fraction) {
        if (running->cancelled)
            return;
        // Posted to the application object, because the ModelSetup may be gone by then. The flag
        // is tested again on arrival: a fraction queued before a stop would otherwise put back a
        // progress entry, and the row would show a download with no task behind it.
        QMetaObject::invokeMethod(
            qApp, [self, running, model, fraction] {
                if (self && !running->cancelled)
                    self->setProgress(model, fraction);
            },
            Qt::QueuedConnection);
    };
    auto download = m_hooks.whisperDownload;
    auto prepare = m_hooks.whisperPrepare;
    // A lambda without captures: captures would die with the temporary lambda at the first
    // suspension, while parameters are kept in the coroutine frame. The hooks were copied above so
    // that the worker does not reach into this object.
    [](QPointer<ModelSetup> self, OnDeviceModel model, QString raw, std::shared_ptr<Running> running,
       std::function<void(double)> progress, decltype(Hooks::whisperDownload) download,
       std::function<void()> prepare) -> QCoro::Task<> {
        std::exception_ptr error;
        try {
            if (model == OnDeviceModel::speech)
                throw MivoError(QStringLiteral("This desktop has no speech model of its own."));
            std::function<void()> fetch = [download, progress, running] {
                download(progress, [running] { return running->cancelled.load(); });
            };
            const Outcome fetched = co_await onWorker(fetch);
            if (fetched.error)
                std::rethrow_exception(fetched.error);
            // The download may return normally although it was stopped meanwhile, so the flag is
            // read again before any state changes.
            if (running->cancelled || !self)
                throw SetupCancelled();
            self->m_whisperCopy.reset(); // the download put a copy in place
            // Ends the percentage but leaves the task in the map, so the row moves on to preparing
            // and no second setup can start.
            self->setProgress(model, std::nullopt);
            self->setWhisperPreparing(true);
            qCInfo(lcModels).noquote() << QStringLiteral("whisper setting up for ") + DesktopTexts::thisComputer();
            const Outcome readied = co_await onWorker(prepare);
            const std::exception_ptr prepareError = readied.error;
            // Done before the error is rethrown, so a failed preparation does not leave the row at
            // preparing.
            if (self)
                self->setWhisperPreparing(false);
            if (prepareError)
                std::rethrow_exception(prepareError);
            if (!self)
                co_return;
            self->m_hooks.defaults->setValue(self->m_hooks.whisperPreparedKey(), true);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        // A stopped setup was already taken out of the maps by `stop`; a later one may have replaced it.
        const auto at = self->m_modelTasks.find(raw);
        // Compares the shared pointers: after a stop and a new start, the entry under the same
        // name belongs to the newer setup and must stay.
        if (at != self->m_modelTasks.end() && at->second == running) {
            self->m_modelTasks.erase(at);
            self->setProgress(model, std::nullopt);
        }
        // A stopped download ends with the hub's error for an aborted transfer: it is the cancel, not a failure.
        if (running->cancelled)
            error = std::make_exception_ptr(SetupCancelled());
        if (error) {
            qCInfo(lcModels).noquote() << raw + QStringLiteral(" stopped — ") + description(error);
            if (!isCancellation(error))
                self->waitForConnection(error);
            co_return;
        }
        // finished runs after the status has been read again, so listeners find the new copy when
        // the model is announced as ready.
        self->refreshModelStatus([self, model] {
            if (self)
                self->finished(model);
        });
    }(self, model, raw, running, progress, download, prepare);
}

// Shared by the requested setup and the direct download. It takes a QPointer because the object
// can vanish during the await; setupGone then tells the caller to touch nothing. Summaries left
// waiting are resumed on success alone.
QCoro::Task<ModelSetup::SummaryReadied> ModelSetup::readySummaryModel(QPointer<ModelSetup> self)
{
    const Outcome prepared = co_await prepareWithDownload(self->m_hooks.summaries);
    if (!self)
        co_return SummaryReadied{true, nullptr};
    if (!prepared.error && self->m_hooks.resumePendingSummaries)
        self->m_hooks.resumePendingSummaries();
    co_return SummaryReadied{false, prepared.error};
}

void ModelSetup::startSummaries()
{
    QPointer<ModelSetup> self(this);
    [](QPointer<ModelSetup> self) -> QCoro::Task<> {
        const SummaryReadied readied = co_await readySummaryModel(self);
        if (readied.setupGone || !self)
            co_return;
        const std::exception_ptr error = readied.error;
        if (!error) {
            self->finished(OnDeviceModel::summaries);
        } else if (isCancellation(error)) {
            qCInfo(lcModels).noquote() << QStringLiteral("summaries paused");
        } else {
            qCInfo(lcModels).noquote() << QStringLiteral("summaries failed — ") + description(error);
            self->waitForConnection(error);
        }
    }(self);
}

void ModelSetup::startSearch()
{
    // Search work other than a download is paused before the refresh; a download already under way
    // is left running.
    if (m_hooks.searchBusy && m_hooks.searchBusy() && !(m_hooks.searchDownloading && m_hooks.searchDownloading()) &&
        m_hooks.pauseSearch)
        m_hooks.pauseSearch(false);
    if (m_hooks.refreshSearchWithDownload)
        m_hooks.refreshSearchWithDownload();
    // Polls for the model's arrival while the search controller downloads it; a download that fails reports
    // through `searchDownloadFailed`, one paused ends the poll and the model stays requested.
    m_searchPoll = std::make_unique<QTimer>();
    m_searchPoll->setInterval(m_hooks.searchPollMs);
    connect(m_searchPoll.get(), &QTimer::timeout, this, [this] {
        // Tested before the downloading state, because a completed download is no longer
        // downloading and would otherwise end the poll without finished being called.
        if (m_hooks.searchInstalled && m_hooks.searchInstalled()) {
            m_searchPoll.reset();
            finished(OnDeviceModel::search);
            return;
        }
        if (!(m_hooks.searchDownloading && m_hooks.searchDownloading()))
            m_searchPoll.reset();
    });
    m_searchPoll->start();
}

void ModelSetup::searchDownloadFailed(const std::exception_ptr& error)
{
    // An error that arrives after the user cancelled is ignored, so it cannot arm a retry.
    if (!requestedModels().count(OnDeviceModel::search))
        return;
    m_searchPoll.reset();
    qCInfo(lcModels).noquote() << QStringLiteral("search failed — ") + description(error);
    waitForConnection(error);
}

void ModelSetup::finished(OnDeviceModel model)
{
    std::set<OnDeviceModel> requested = requestedModels();
    requested.erase(model);
    setRequestedModels(requested);
    const Notice notice = noticeFor(model);
    if (m_hooks.notify)
        m_hooks.notify(notice.title, notice.body);
    qCInfo(lcModels).noquote() << OnDeviceModels::rawValue(model) + QStringLiteral(" ready");
    emit modelsChanged();
}

// A failure that is not about the connection, while online, arms the retry without showing a wait.
// Otherwise the offline wait is shown, and either the reconnect handler or the timer carries on,
// whichever comes first.
void ModelSetup::waitForConnection(const std::exception_ptr& error)
{
    if (allRequestedReady())
        return;
    if (!NetworkWatch::isConnectionError(error) && m_hooks.network->isOnline()) {
        retryModelSetupLater();
        return;
    }
    setModelWait(ModelWait::offline());
    retryModelSetupLater();
}

void ModelSetup::retryModelSetupLater()
{
    // One timer serves all models: a second failure while it runs neither adds a timer nor extends
    // the delay.
    if (m_retry)
        return;
    m_retry = std::make_unique<QTimer>();
    m_retry->setSingleShot(true);
    connect(m_retry.get(), &QTimer::timeout, this, [this] {
        // The timer is still emitting, so it is deleted later and not here. m_retry has to be
        // empty before the next line, which may need to arm a new retry.
        m_retry.release()->deleteLater();
        continueModelSetup();
    });
    m_retry->start(m_hooks.retryMs);
}

// Ends the running work but leaves the request list alone; the caller decides whether the model is
// paused or cancelled.
void ModelSetup::stop(OnDeviceModel model)
{
    switch (model) {
    case OnDeviceModel::speech:
    case OnDeviceModel::whisper: {
        const QString raw = OnDeviceModels::rawValue(model);
        if (auto at = m_modelTasks.find(raw); at != m_modelTasks.end()) {
            // The worker notices the flag in its own time. The entry goes at once, so a new setup
            // can start before the old one has ended.
            at->second->cancelled = true;
            m_modelTasks.erase(at);
        }
        m_whisperCopy.reset();
        setProgress(model, std::nullopt);
        break;
    }
    case OnDeviceModel::summaries:
        if (m_hooks.summaries->availability().kind == SummaryAvailability::Kind::downloading)
            m_hooks.summaries->cancelPreparing();
        break;
    case OnDeviceModel::search:
        if (m_hooks.searchDownloading && m_hooks.searchDownloading() && m_hooks.pauseSearch)
            m_hooks.pauseSearch(true);
        break;
    }
}

void ModelSetup::cancelDownload(OnDeviceModel model)
{
    std::set<OnDeviceModel> requested = requestedModels();
    // The request is removed before the stop, so a failure reported by the stopped download finds
    // nothing to retry.
    requested.erase(model);
    setRequestedModels(requested);
    stop(model);
    if (allRequestedReady())
        setModelWait(std::nullopt);
    qCInfo(lcModels).noquote() << OnDeviceModels::rawValue(model) + QStringLiteral(" cancelled");
    emit modelsChanged();
}

void ModelSetup::pauseModelDownloads()
{
    if (m_hooks.previewMode)
        return;
    const std::set<OnDeviceModel> requested = requestedModels();
    // Stops what is downloading but keeps the requests, which a later continueModelSetup picks up
    // again.
    for (OnDeviceModel m : OnDeviceModels::allCases)
        if (requested.count(m) && isDownloading(m))
            stop(m);
    if (!allRequestedReady())
        setModelWait(ModelWait::call());
}

// Asking again is harmless: a model that is ready has its request dropped at once, and one that is
// downloading is skipped.
void ModelSetup::download(OnDeviceModel model)
{
    std::set<OnDeviceModel> requested = requestedModels();
    requested.insert(model);
    setRequestedModels(requested);
    qCInfo(lcModels).noquote() << OnDeviceModels::rawValue(model) + QStringLiteral(" requested");
    continueModelSetup();
}

// `done` runs at once in preview mode, otherwise after the summary service has answered; it is not
// called if this object is gone by then.
void ModelSetup::refreshModelStatus(std::function<void()> done)
{
    m_whisperCopy.reset();
    if (m_hooks.previewMode) {
        if (done)
            done();
        return;
    }
    readSpeechAssets();
    QPointer<ModelSetup> self(this);
    [](QPointer<ModelSetup> self, std::function<void()> done) -> QCoro::Task<> {
        co_await self->m_hooks.summaries->refreshAvailability();
        if (self && done)
            done();
    }(self, std::move(done));
}

void ModelSetup::readSpeechAssets()
{
    if (m_hooks.previewMode)
        return;
    // No system speech assets on this platform.
    if (m_speechAssets != SpeechAssets::unsupported) {
        m_speechAssets = SpeechAssets::unsupported;
        emit modelsChanged();
    }
}

// Works outside the request list: a failure is shown in the status line and not retried, and
// success sends no notice from here.
void ModelSetup::downloadSummaryModel()
{
    QPointer<ModelSetup> self(this);
    [](QPointer<ModelSetup> self) -> QCoro::Task<> {
        const SummaryReadied readied = co_await readySummaryModel(self);
        if (!readied.setupGone && self && readied.error && self->m_hooks.setStatus)
            self->m_hooks.setStatus(StatusMessage::error(friendly(readied.error)));
    }(self);
}
