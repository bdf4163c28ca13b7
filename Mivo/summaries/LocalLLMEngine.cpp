#include "summaries/LocalLLMEngine.h"

#include "base/AppVariant.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "base/PrivateFiles.h"
#include "base/TimeSource.h"
#include "base/XdgFolders.h"
#include "platform/ModelHub.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cstdint>
#include <malloc.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

// The default model as GGUF: the same model (Apache-2.0, llama.cpp architecture "qwen35"), one 4-bit K-quant
// file at one commit. Its size and SHA-256 are checked after the download and the SHA-256 before every first load.
const LocalLLMEngine::ModelFile& builtInFile()
{
    static const LocalLLMEngine::ModelFile file{QStringLiteral("unsloth/Qwen3.5-4B-GGUF"),
                                                QStringLiteral("e87f176479d0855a907a41277aca2f8ee7a09523"),
                                                QStringLiteral("Qwen3.5-4B-Q4_K_M.gguf"),
                                                QStringLiteral("00fe7986ff5f6b463e62455821146049db6f9313603938a70800d1fb69ef11a4"),
                                                2'740'937'888};
    return file;
}

// The revision whose snapshot holds a repository's model: the pinned one for the default model's repository.
QString revisionOf(const QString& repo)
{
    const LocalLLMEngine::ModelFile& ours = LocalLLMEngine::defaultFile();
    return repo == ours.repository ? ours.revision : QStringLiteral("main");
}

std::atomic<const LocalLLMEngine::ModelFile*> g_fileOverride{nullptr};

std::mutex g_placesLock;
std::optional<LocalLLMEngine::Places> g_places;

LocalLLMEngine::Places places()
{
    std::lock_guard lock(g_placesLock);
    LocalLLMEngine::Places p = g_places.value_or(LocalLLMEngine::Places{});
    if (p.hubCache.isEmpty())
        p.hubCache = ModelHub::defaultCacheRoot();
    if (p.home.isEmpty())
        p.home = XdgFolders::home();
    if (p.physicalMemory <= 0)
        p.physicalMemory = LocalLLMEngine::physicalMemory();
    return p;
}

std::mutex g_foundLock;
std::optional<std::pair<QDateTime, std::optional<LocalLLMEngine::Found>>> g_foundCache;
// forgetFound's count: a rescan begun before the last forget keeps nothing of what it found.
std::uint64_t g_foundGeneration = 0;
bool g_rescanning = false;

ModelHub hubAt(const QString& cache, std::function<bool()> cancelled = {})
{
    ModelHub::Options o;
    o.cacheRoot = cache;
    o.cancelled = std::move(cancelled);
    return ModelHub(o);
}

bool isSplitPart(const QString& name, int* part, int* of)
{
    static const QRegularExpression split(QStringLiteral("-(\\d{5})-of-(\\d{5})\\.gguf$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = split.match(name);
    if (!m.hasMatch())
        return false;
    *part = m.captured(1).toInt();
    *of = m.captured(2).toInt();
    return true;
}

QStringList ggufNames(const QString& directory)
{
    QStringList names;
    for (const QString& name : QDir(directory).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.endsWith(QLatin1String(".gguf"), Qt::CaseInsensitive) && !name.contains(QLatin1String("mmproj"), Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

// Every file of the model that `first` starts (all parts of a split model, in order), or none when a part is
// missing.
std::optional<QStringList> partsOf(const QString& directory, const QString& first)
{
    int part = 0, of = 0;
    if (!isSplitPart(first, &part, &of))
        return QStringList{QDir(directory).filePath(first)};
    QStringList files;
    for (int i = 1; i <= of; ++i) {
        QString name = first;
        name.replace(QRegularExpression(QStringLiteral("-\\d{5}-of-")), QStringLiteral("-%1-of-").arg(i, 5, 10, QLatin1Char('0')));
        const QString path = QDir(directory).filePath(name);
        if (!QFileInfo::exists(path))
            return std::nullopt;
        files << path;
    }
    return files;
}

qint64 sizeOf(const QStringList& files)
{
    qint64 total = 0;
    for (const QString& file : files) {
        const QFileInfo info(QFileInfo(file).canonicalFilePath());
        if (info.exists())
            total += info.size();
    }
    return total;
}

bool isDefaultRepository(const std::optional<QString>& hubID)
{
    return hubID && *hubID == LocalLLMEngine::defaultFile().repository;
}

std::optional<LocalLLMEngine::Found> candidate(const QString& name, const QString& folder,
                                               const std::optional<QString>& hubID, bool usersOwn)
{
    const std::optional<double> b = LocalLLMEngine::billions(name);
    if (!b || !LocalLLMEngine::isComplete(folder))
        return std::nullopt;
    const std::optional<QString> file = LocalLLMEngine::modelFileIn(folder);
    if (!file)
        return std::nullopt;
    const auto files = partsOf(folder, QFileInfo(*file).fileName());
    return LocalLLMEngine::Found{name, folder, *b, files ? sizeOf(*files) : 0, hubID, *file, usersOwn};
}

std::optional<LocalLLMEngine::Found> scan()
{
    const LocalLLMEngine::Places p = places();
    std::vector<LocalLLMEngine::Found> candidates;
    const ModelHub hub = hubAt(p.hubCache);
    for (const QString& entry : QDir(p.hubCache).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (!entry.startsWith(QLatin1String("models--")))
            continue;
        const QStringList parts = entry.mid(8).split(QStringLiteral("--"));
        if (parts.size() != 2 || !LocalLLMEngine::billions(parts[1]))
            continue;
        const QString id = parts[0] + QLatin1Char('/') + parts[1];
        if (!ModelHub::isValidRepository(id))
            continue;
        const std::optional<QString> commit = hub.cachedCommit(id, revisionOf(id));
        if (!commit)
            continue;
        const QString folder = hub.repositoryFolder(id) + QStringLiteral("/snapshots/") + *commit;
        // Another program filled this cache entry unless it is the repository this build downloads.
        if (auto c = candidate(parts[1], folder, id, id != LocalLLMEngine::defaultFile().repository))
            candidates.push_back(*c);
    }
    for (const QString& root : {p.home + QStringLiteral("/.lmstudio/models"), p.home + QStringLiteral("/.cache/lm-studio/models")}) {
        for (const QString& publisher : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
            const QDir publisherDir(QDir(root).filePath(publisher));
            for (const QString& model : publisherDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
                if (auto c = candidate(model, publisherDir.filePath(model), std::nullopt, true))
                    candidates.push_back(*c);
            }
        }
    }
    const qint64 budget = qint64(double(p.physicalMemory) * 0.3);
    std::optional<LocalLLMEngine::Found> best;
    for (const LocalLLMEngine::Found& c : candidates) {
        if (c.bytes < 1 || (c.bytes > budget && !isDefaultRepository(c.hubID)))
            continue;
        if (!best || c.billions > best->billions ||
            (c.billions == best->billions && !isDefaultRepository(best->hubID) && isDefaultRepository(c.hubID)))
            best = c;
    }
    return best;
}

// --- Digests --------------------------------------------------------------------------------------------------

// "<data home>/<build>/Models/summary-pins.json": per repository and file, the commit and SHA-256 recorded when
// this build downloaded it.
QString pinsPath() { return XdgFolders::dataHome() + QLatin1Char('/') + AppVariant::name() + QStringLiteral("/Models/summary-pins.json"); }

std::mutex g_pinsLock;

QJsonObject readPins()
{
    QFile f(pinsPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void recordPin(const QString& repo, const QString& file, const QString& commit, const QString& sha256)
{
    std::lock_guard lock(g_pinsLock);
    QJsonObject pins = readPins();
    pins.insert(repo + QLatin1Char('/') + file, QJsonObject{{QStringLiteral("commit"), commit}, {QStringLiteral("sha256"), sha256}});
    PrivateFiles::makeFolder(QFileInfo(pinsPath()).absolutePath());
    QSaveFile out(pinsPath());
    if (PrivateFiles::open(out)) {
        out.write(QJsonDocument(pins).toJson(QJsonDocument::Compact));
        out.commit();
    }
}

QString pinnedSha256(const QString& repo, const QString& file)
{
    std::lock_guard lock(g_pinsLock);
    return readPins().value(repo + QLatin1Char('/') + file).toObject().value(QStringLiteral("sha256")).toString();
}

std::mutex g_checkedLock;
std::map<QString, std::pair<qint64, qint64>> g_checked; // canonical path -> size, mtime that passed

// Reads the whole file; a file that passed with the same size and modification time is not read again.
void verifySha256(const QString& path, const QString& expected, const std::atomic<bool>& stop)
{
    if (expected.size() != 64)
        throw MivoError(QStringLiteral("The summary model can't be checked: no checksum is known for it."));
    const QFileInfo info(QFileInfo(path).canonicalFilePath());
    const auto stamp = std::make_pair(info.size(), info.lastModified().toMSecsSinceEpoch());
    {
        std::lock_guard lock(g_checkedLock);
        const auto it = g_checked.find(info.absoluteFilePath() + expected);
        if (it != g_checked.end() && it->second == stamp)
            return;
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        throw MivoError(QStringLiteral("The summary model file can't be read."));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (;;) {
        if (stop.load())
            throw Cancelled();
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            throw MivoError(QStringLiteral("The summary model file can't be read."));
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    if (QString::fromLatin1(hash.result().toHex()) != expected.toLower()) {
        qCWarning(lcModels).noquote() << QStringLiteral("%1 failed its SHA-256 check").arg(info.fileName());
        throw MivoError(QStringLiteral("The summary model file is damaged or incomplete."));
    }
    std::lock_guard lock(g_checkedLock);
    g_checked[info.absoluteFilePath() + expected] = stamp;
}

// The digest a hub-cache file must have: the one pinned or recorded by this build, else the hub's own (the blob
// a large file links to is named by its SHA-256).
QString expectedDigest(const QString& repo, const QString& file)
{
    const LocalLLMEngine::ModelFile& ours = LocalLLMEngine::defaultFile();
    const QString name = QFileInfo(file).fileName();
    if (repo == ours.repository && name == QFileInfo(ours.file).fileName() && !ours.sha256.isEmpty())
        return ours.sha256;
    const QString recorded = pinnedSha256(repo, name);
    if (!recorded.isEmpty())
        return recorded;
    const QString blob = ModelHub::blobNameOf(file);
    return blob.size() == 64 ? blob : QString();
}

} // namespace

// Waits for work on the worker without blocking the calling thread: a future watcher made on this thread wakes
// the coroutine when the worker is done (at once when it already is), so nothing polls while a model loads or
// writes.
QCoro::Task<> finished(QFuture<LocalLLMEngine::Outcome> future)
{
    co_await future;
}

// --- Static: the default file and discovery --------------------------------------------------------------------

const LocalLLMEngine::ModelFile& LocalLLMEngine::defaultFile()
{
    const ModelFile* f = g_fileOverride.load();
    return f ? *f : builtInFile();
}

void LocalLLMEngine::setDefaultFileForTesting(const ModelFile* file)
{
    g_fileOverride.store(file);
    forgetFound();
}

void LocalLLMEngine::setPlacesForTesting(const std::optional<Places>& p)
{
    {
        std::lock_guard lock(g_placesLock);
        g_places = p;
    }
    forgetFound();
}

qint64 LocalLLMEngine::physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? qint64(pages) * qint64(size) : 0;
}

std::optional<LocalLLMEngine::Found> LocalLLMEngine::found()
{
    std::lock_guard lock(g_foundLock);
    const QDateTime now = TimeSource::shared().now();
    const qint64 age = g_foundCache ? g_foundCache->first.msecsTo(now) : -1;
    if (g_foundCache && age >= 0 && age < 30000)
        return g_foundCache->second;
    if (g_foundCache) {
        // An old scan answers now and the next runs on the pool: a scan walks other programs' model folders too,
        // and the interface asks for the model's name as it draws.
        if (!g_rescanning) {
            g_rescanning = true;
            QThreadPool::globalInstance()->start([generation = g_foundGeneration, now] {
                std::optional<Found> result = scan();
                std::lock_guard held(g_foundLock);
                g_rescanning = false;
                if (generation == g_foundGeneration)
                    g_foundCache = std::make_pair(now, std::move(result));
            });
        }
        return g_foundCache->second;
    }
    // The first ask, or the first after a forget (a download just ended): the answer needs a scan.
    std::optional<Found> result = scan();
    g_foundCache = std::make_pair(now, result);
    return result;
}

void LocalLLMEngine::forgetFound()
{
    std::lock_guard lock(g_foundLock);
    g_foundCache.reset();
    ++g_foundGeneration;
}

std::optional<double> LocalLLMEngine::billions(const QString& name)
{
    const QString lower = name.toLower();
    static const char* refused[] = {"base", "coder", "math", "vl", "embedding", "reranker", "guard", "thinking", "omni", "audio"};
    for (const char* word : refused) {
        if (lower.contains(QLatin1String(word)))
            return std::nullopt;
    }
    static const QRegularExpression family(QStringLiteral("qwen3(\\.5)?-[0-9]+(\\.[0-9]+)?b"));
    const auto match = family.match(lower);
    if (!match.hasMatch())
        return std::nullopt;
    QString last = match.captured(0).split(QLatin1Char('-'), Qt::SkipEmptyParts).last();
    last.chop(1);
    bool ok = false;
    const double value = last.toDouble(&ok);
    if (!ok || value < 4)
        return std::nullopt;
    return value;
}

std::optional<QString> LocalLLMEngine::modelFileIn(const QString& directory)
{
    const QStringList names = ggufNames(directory);
    QStringList firsts;
    for (const QString& name : names) {
        int part = 0, of = 0;
        if (!isSplitPart(name, &part, &of) || part == 1)
            firsts << name;
    }
    if (firsts.isEmpty())
        return std::nullopt;
    const QString ours = QFileInfo(defaultFile().file).fileName();
    QString pick = firsts.first();
    if (firsts.contains(ours))
        pick = ours;
    else if (auto it = std::find_if(firsts.begin(), firsts.end(), [](const QString& n) { return n.contains(QLatin1String("Q4_K_M"), Qt::CaseInsensitive); });
             it != firsts.end())
        pick = *it;
    return QDir(directory).filePath(pick);
}

bool LocalLLMEngine::isComplete(const QString& directory)
{
    const std::optional<QString> file = modelFileIn(directory);
    return file && partsOf(directory, QFileInfo(*file).fileName()).has_value();
}

std::optional<QString> LocalLLMEngine::directory(const QString& modelID)
{
    // The shown id of the default model stands for its GGUF repository.
    const QString repo = modelID == defaultModelID ? defaultFile().repository : modelID;
    if (!ModelHub::isValidRepository(repo))
        return std::nullopt;
    const ModelHub hub = hubAt(places().hubCache);
    const std::optional<QString> commit = hub.cachedCommit(repo, revisionOf(repo));
    if (!commit)
        return std::nullopt;
    return hub.repositoryFolder(repo) + QStringLiteral("/snapshots/") + *commit;
}

bool LocalLLMEngine::isDownloaded(const QString& modelID)
{
    if (modelID == defaultModelID && found())
        return true;
    const std::optional<QString> folder = directory(modelID);
    return folder && isComplete(*folder);
}

std::optional<QString> LocalLLMEngine::extractJSON(const QString& input)
{
    QString text = input;
    if (const qsizetype think = text.indexOf(QLatin1String("</think>")); think >= 0)
        text = text.mid(think + 8);
    qsizetype fence = text.indexOf(QLatin1String("```json"));
    qsizetype fenceLength = 7;
    if (fence < 0) {
        fence = text.indexOf(QLatin1String("```"));
        fenceLength = 3;
    }
    if (fence >= 0) {
        text = text.mid(fence + fenceLength);
        if (const qsizetype end = text.indexOf(QLatin1String("```")); end >= 0)
            text = text.left(end);
    }
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    if (open < 0)
        return std::nullopt;
    // The delimiters are all single code units outside any combining sequence, so scanning code units finds the
    // same object that scanning characters would.
    int depth = 0;
    bool inString = false, escaped = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (escaped) {
            escaped = false;
        } else if (c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char('"')) {
            inString = !inString;
        } else if (!inString) {
            if (c == QLatin1Char('{')) {
                ++depth;
            } else if (c == QLatin1Char('}') && --depth == 0) {
                return text.mid(open, i - open + 1);
            }
        }
    }
    return std::nullopt;
}

// --- The engine -----------------------------------------------------------------------------------------------

struct LocalLLMEngine::Loaded {
    QString id;
    std::unique_ptr<LlamaModel> model;
    std::optional<LlamaModel::Context> context;
};

int LocalLLMEngine::roundedContext(int tokens) { return (std::max(tokens, 1) + kContextStep - 1) / kContextStep * kContextStep; }

LlamaModel::ContextOptions LocalLLMEngine::contextFor(const LlamaModel& model, int tokens) const
{
    int cap = m_options.contextTokens > 0 ? m_options.contextTokens : model.trainingContext();
    if (cap <= 0)
        cap = roundedContext(tokens);
    LlamaModel::ContextOptions options;
    options.contextTokens = std::min(roundedContext(tokens), cap);
    options.threads = m_options.threads;
    return options;
}

LocalLLMEngine::LocalLLMEngine() : LocalLLMEngine(Options{}) {}

LocalLLMEngine::LocalLLMEngine(Options options) : m_options(options)
{
    // Half the cores: a decode waits at every step for its slowest thread, so one that shares its core with
    // another busy program (the transcriber, a call, a build) holds up all of them, and with every core in the
    // team generation slows a hundredfold on a busy machine. Memory speed bounds generation well before 8 threads.
    if (m_options.threads <= 0)
        m_options.threads = int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

LocalLLMEngine::~LocalLLMEngine()
{
    *m_stopLoading = true;
    m_stopGenerating = true;
    m_worker.waitForDone();
}

std::optional<QString> LocalLLMEngine::loadedID() const
{
    std::lock_guard lock(m_lock);
    return m_model ? std::optional(m_model->id) : std::nullopt;
}

QCoro::Task<> LocalLLMEngine::load(const QString& modelID, std::function<void(double)> progress)
{
    QString id = modelID;
    if (modelID == defaultModelID) {
        if (const std::optional<Found> f = found())
            id = f->hubID ? *f->hubID : f->file;
    }
    // Loaded already, unless an unload waits on the worker: the model would be gone right after this answered.
    if (m_unloadsWaiting.load() == 0 && loadedID() == id)
        co_return;
    QFuture<Outcome> future;
    int number = m_loadNumber;
    if (m_loading && m_loading->first == id && m_unloadsWaiting.load() == 0) {
        future = m_loading->second; // the same load: join it (not past an unload asked for since)
    } else {
        // Another id: the worker runs it after the load in flight (one operation at a time).
        if (m_stopLoading->load())
            m_stopLoading = std::make_shared<std::atomic<bool>>(false);
        future = QtConcurrent::run(&m_worker, [this, id, progress, stop = m_stopLoading] {
            Outcome o;
            try {
                loadNow(id, progress, *stop);
            } catch (...) {
                o.error = std::current_exception();
            }
            return o;
        });
        m_loading = std::make_pair(id, future);
        number = ++m_loadNumber;
    }
    co_await finished(future);
    const Outcome outcome = future.result();
    if (m_loading && m_loadNumber == number)
        m_loading.reset();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

void LocalLLMEngine::loadNow(const QString& modelID, const std::function<void(double)>& progress,
                             const std::atomic<bool>& stop)
{
    if (loadedID() == modelID)
        return;
    QString file;
    if (modelID.startsWith(QLatin1Char('/'))) {
        // A model file of another program's folder: the user's own, loaded as it is.
        file = modelID;
    } else {
        const ModelFile& ours = defaultFile();
        const QString repo = modelID == defaultModelID ? ours.repository : modelID;
        if (!ModelHub::isValidRepository(repo))
            throw MivoError(QStringLiteral("That isn't a model-hub repository: %1").arg(modelID));
        const ModelHub hub = hubAt(places().hubCache, [&stop] { return stop.load(); });
        std::optional<QString> folder = directory(repo);
        std::optional<QString> existing = folder ? modelFileIn(*folder) : std::nullopt;
        if (existing && !isComplete(*folder))
            existing.reset();
        if (existing) {
            file = *existing;
        } else {
            if (repo != ours.repository)
                throw MivoError(QStringLiteral("That model isn't on this computer."));
            try {
                const ModelHub::Revision revision = hub.revision(repo, ours.revision);
                const auto entry = std::find_if(revision.files.begin(), revision.files.end(),
                                                [&](const ModelHub::File& f) { return f.path == ours.file; });
                if (entry == revision.files.end() || !entry->path.endsWith(QLatin1String(".gguf")))
                    throw MivoError(QStringLiteral("The model hub has no GGUF file %1 for the summary model.").arg(ours.file));
                const std::optional<ModelHub::Pin> pin =
                    ours.sha256.isEmpty() ? std::nullopt : std::optional(ModelHub::Pin{ours.size, ours.sha256.toLower()});
                file = hub.download(repo, revision, ours.file, progress, pin);
                // The branch now names the commit that was downloaded, for the cache's other readers.
                const QString refs = hub.repositoryFolder(repo) + QStringLiteral("/refs");
                if (!ModelHub::isValidCommit(ours.revision) && XdgFolders::ensure(refs)) {
                    QSaveFile ref(refs + QLatin1Char('/') + ours.revision);
                    if (ref.open(QIODevice::WriteOnly)) {
                        ref.write(revision.commit.toLatin1());
                        ref.commit();
                    }
                }
                recordPin(repo, QFileInfo(ours.file).fileName(), revision.commit,
                          !ours.sha256.isEmpty() ? ours.sha256 : entry->sha256);
                qCInfo(lcModels).noquote() << QStringLiteral("downloaded %1 at %2").arg(ours.file, revision.commit);
                forgetFound();
            } catch (...) {
                if (stop.load())
                    throw Cancelled();
                throw;
            }
        }
        verifySha256(file, expectedDigest(repo, file), stop);
    }
    if (stop.load())
        throw Cancelled();
    auto loaded = std::make_shared<Loaded>();
    loaded->id = modelID;
    loaded->model = LlamaModel::load(file, {});
    // A first context of a typical request's size: a model that can't get that memory fails its load.
    loaded->context.emplace(loaded->model->newContext(contextFor(*loaded->model, kContextStep)));
    if (progress)
        progress(1.0);
    {
        std::lock_guard lock(m_lock);
        m_model = std::move(loaded);
    }
    m_loaded = true;
    qCInfo(lcModels).noquote() << QStringLiteral("Mivo: model ") + modelID + QStringLiteral(" loaded");
}

void LocalLLMEngine::cancelLoading()
{
    if (m_loading)
        *m_stopLoading = true;
}

void LocalLLMEngine::unload()
{
    // On the worker, so a running generation finishes with its model first.
    ++m_unloadsWaiting;
    m_worker.start([this] {
        std::shared_ptr<Loaded> old;
        {
            std::lock_guard lock(m_lock);
            old = std::move(m_model);
        }
        m_loaded = false;
        // Freed here: the worker runs one job at a time, so no generation holds the model any more.
        old.reset();
#ifdef __GLIBC__
        // The vocabulary and the smaller buffers came from this thread's malloc arena, which keeps what is freed
        // for the next allocation; without a trim each later load and release leaves tens of megabytes behind.
        malloc_trim(0);
#endif
        --m_unloadsWaiting;
    });
    m_loaded = false;
}

void LocalLLMEngine::cancelGeneration() { m_stopGenerating = true; }

LlamaModel::Stats LocalLLMEngine::lastStats() const
{
    std::lock_guard lock(m_lock);
    return m_stats;
}

QCoro::Task<QString> LocalLLMEngine::complete(const QString& system, const QString& user, int maxTokens)
{
    if (!isLoaded())
        throw MivoError(QStringLiteral("Summary model isn't loaded."));
    m_stopGenerating = false;
    const std::optional<uint32_t> seed = m_options.seed;
    QFuture<Outcome> future = QtConcurrent::run(&m_worker, [this, system, user, maxTokens, seed, grammar = m_options.replyGrammar] {
        Outcome o;
        try {
            std::shared_ptr<Loaded> loaded;
            {
                std::lock_guard lock(m_lock);
                loaded = m_model;
            }
            if (!loaded)
                throw MivoError(QStringLiteral("Summary model isn't loaded."));
            const QString prompt = loaded->model->chatPrompt({{QStringLiteral("system"), system}, {QStringLiteral("user"), user}}, false);
            LlamaModel::Sampling sampling;
            sampling.maxTokens = maxTokens;
            sampling.seed = seed;
            if (grammar)
                sampling.grammar = grammar(system, user);
            LlamaModel::Stats stats;
            const std::vector<int> tokens = loaded->model->tokenize(prompt, true);
            // Room for the prompt and the whole reply, in steps of kContextStep tokens; a context more than
            // twice that is replaced by a smaller one (it would hold memory the request never uses).
            const int need = int(tokens.size()) + maxTokens + 1;
            const int size = loaded->context ? loaded->context->contextTokens() : 0;
            if (size < need || size > 2 * roundedContext(need)) {
                const LlamaModel::ContextOptions options = contextFor(*loaded->model, need);
                if (int(tokens.size()) + 1 >= options.contextTokens) // no context of the model holds it
                    throw MivoError(QStringLiteral("The text is too long for the summary model."));
                if (options.contextTokens != size) {
                    loaded->context.reset();
                    loaded->context.emplace(loaded->model->newContext(options));
                }
            }
            o.text = loaded->context->generate(tokens, sampling, &m_stopGenerating, &stats);
            std::lock_guard lock(m_lock);
            m_stats = stats;
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
    co_await finished(future);
    const Outcome outcome = future.result();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.text;
}
