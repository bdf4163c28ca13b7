#include "search/SearchIndex.h"


#include "search/SearchError.h"
#include "search/SearchModelStore.h"
#include "summaries/LlamaModel.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <limits>
#include <unordered_map>
#include <set>

void throwIfStopped(const SearchIndex::StopFlag& stop)
{
    if (stop && stop->load())
        throw LlamaModel::Cancelled();
}

namespace {

// The first `count` user-perceived characters of a text.
QString prefix(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++taken;
    }
    return text.left(end);
}

// Skips one whole value of a CBOR stream.
bool readPassages(QCborStreamReader& reader, std::vector<SearchPassage>& passages)
{
    if (!reader.isArray() || !reader.enterContainer())
        return false;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        const QCborValue value = QCborValue::fromCbor(reader);
        auto passage = SearchCoding::decodePassage(value);
        if (!passage)
            return false;
        passages.push_back(std::move(*passage));
    }
    return reader.lastError() == QCborError::NoError && reader.leaveContainer();
}

std::optional<QString> readString(QCborStreamReader& reader)
{
    if (!reader.isString())
        return std::nullopt;
    QString text;
    auto chunk = reader.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        text += chunk.data;
        chunk = reader.readString();
    }
    if (chunk.status == QCborStreamReader::Error)
        return std::nullopt;
    return text;
}

std::optional<SearchIndex::IndexedSearchSource> readSource(QCborStreamReader& reader)
{
    if (!reader.isMap() || !reader.enterContainer())
        return std::nullopt;
    std::optional<QString> fingerprint;
    std::optional<std::vector<SearchPassage>> passages;
    std::optional<bool> warning;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        const auto key = readString(reader);
        if (!key)
            return std::nullopt;
        if (*key == QLatin1String("fingerprint")) {
            fingerprint = readString(reader);
            if (!fingerprint)
                return std::nullopt;
        } else if (*key == QLatin1String("passages")) {
            passages.emplace();
            if (!readPassages(reader, *passages))
                return std::nullopt;
        } else if (*key == QLatin1String("warning")) {
            if (!reader.isBool())
                return std::nullopt;
            warning = reader.toBool();
            reader.next();
        } else {
            QCborValue::fromCbor(reader); // an unknown member is passed over
        }
    }
    if (reader.lastError() != QCborError::NoError || !reader.leaveContainer() || !fingerprint || !passages || !warning)
        return std::nullopt;
    return SearchIndex::IndexedSearchSource{*fingerprint, PassageBlock::make(std::move(*passages)), *warning};
}

// The whole index file, or nothing when it does not read, is of another version or of another model.
std::optional<std::map<QString, SearchIndex::IndexedSearchSource>> readIndexFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCborStreamReader reader(&file);
    if (!reader.isMap() || !reader.enterContainer())
        return std::nullopt;
    std::optional<qint64> version;
    std::optional<QString> model;
    std::optional<std::map<QString, SearchIndex::IndexedSearchSource>> sources;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        const auto key = readString(reader);
        if (!key)
            return std::nullopt;
        if (*key == QLatin1String("version")) {
            if (!reader.isUnsignedInteger() && !reader.isNegativeInteger())
                return std::nullopt;
            version = reader.toInteger();
            reader.next();
            if (*version != SearchIndex::formatVersion)
                return std::nullopt;
        } else if (*key == QLatin1String("model")) {
            model = readString(reader);
            if (!model || *model != SearchModelStore::revision)
                return std::nullopt;
        } else if (*key == QLatin1String("sources")) {
            if (!reader.isMap() || !reader.enterContainer())
                return std::nullopt;
            sources.emplace();
            while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
                const auto id = readString(reader);
                if (!id)
                    return std::nullopt;
                auto entry = readSource(reader);
                if (!entry)
                    return std::nullopt;
                (*sources)[*id] = std::move(*entry);
            }
            if (reader.lastError() != QCborError::NoError || !reader.leaveContainer())
                return std::nullopt;
        } else {
            QCborValue::fromCbor(reader);
        }
    }
    if (reader.lastError() != QCborError::NoError || !version || !model || !sources)
        return std::nullopt;
    return sources;
}

} // namespace

namespace {

bool isAscii(const QString& text)
{
    const char16_t* c = reinterpret_cast<const char16_t*>(text.constData());
    char16_t any = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        any |= c[i];
    return any < 0x80;
}

// Sorted, distinct ids of words, appended to `out`.
void appendWords(const std::vector<QString>& words, bool skipStopWords, std::vector<SearchWords::Id>& out)
{
    std::vector<size_t> hashes;
    hashes.reserve(words.size());
    for (const QString& word : words) {
        if (!skipStopWords || !SearchIndex::isStopWord(word))
            hashes.push_back(qHash(word));
    }
    std::vector<SearchWords::Id> ids = SearchWords::intern(hashes);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out.insert(out.end(), ids.begin(), ids.end());
}

std::mutex wordsLock;
std::unordered_map<size_t, SearchWords::Id>& wordTable()
{
    static std::unordered_map<size_t, SearchWords::Id> table;
    return table;
}

// Moves the passages' vectors into one buffer, in passage order (text vector, then picture vector), so ranking
// reads a block's vectors as one run of memory.
void packVectors(std::vector<SearchPassage>& passages)
{
    size_t total = 0;
    for (const SearchPassage& passage : passages)
        total += passage.vector.size() + passage.imageVector.size();
    if (total == 0)
        return;
    std::shared_ptr<float[]> buffer(new float[total]);
    size_t at = 0;
    const auto move = [&](SearchVector& vector) {
        if (vector.empty())
            return;
        std::copy(vector.begin(), vector.end(), buffer.get() + at);
        vector = SearchVector(std::shared_ptr<const float>(buffer, buffer.get() + at), vector.size());
        at += vector.size();
    };
    for (SearchPassage& passage : passages) {
        move(passage.vector);
        move(passage.imageVector);
    }
}

} // namespace

std::vector<SearchWords::Id> SearchWords::intern(const std::vector<size_t>& hashes)
{
    std::vector<Id> ids;
    ids.reserve(hashes.size());
    std::lock_guard lock(wordsLock);
    auto& table = wordTable();
    for (const size_t hash : hashes)
        ids.push_back(table.try_emplace(hash, Id(table.size())).first->second);
    return ids;
}

SearchWords::Id SearchWords::find(size_t hash)
{
    std::lock_guard lock(wordsLock);
    const auto& table = wordTable();
    const auto found = table.find(hash);
    return found == table.end() ? none : found->second;
}

std::shared_ptr<const PassageBlock> PassageBlock::make(std::vector<SearchPassage> passages)
{
    auto block = std::make_shared<PassageBlock>();
    const size_t n = passages.size();
    block->wordStart.reserve(n + 1);
    block->contentStart.reserve(n + 1);
    block->lengths.reserve(n);
    block->dates.reserve(n);
    block->kinds.reserve(n);
    block->times.reserve(n);
    block->flags.reserve(n);
    block->wordStart.push_back(0);
    block->contentStart.push_back(0);
    for (size_t index = 0; index < n; ++index) {
        SearchPassage& passage = passages[index];
        if (index > 0 && passage.source == passages[index - 1].source)
            passage.source = passages[index - 1].source; // one copy of the source's texts for the whole block
        block->lengths.push_back(int32_t(SearchIndex::characters(passage.text)));
        block->dates.push_back(passage.source.date.isValid() ? passage.source.date.toMSecsSinceEpoch()
                                                             : std::numeric_limits<qint64>::min());
        block->kinds.push_back(passage.source.kind);
        block->times.push_back(passage.seconds.value_or(0));
        const bool timed = passage.source.kind == SearchKind::transcript && passage.seconds;
        if (timed)
            appendWords(SearchIndex::tokens(passage.text), true, block->contentWords);
        const QString document = passage.source.meetingTitle + QLatin1Char(' ') + passage.source.people
                                 + QLatin1Char(' ') + passage.source.title + QLatin1Char(' ') + passage.text;
        appendWords(SearchIndex::tokens(document), false, block->words);
        block->flags.push_back(uint8_t((passage.visual ? visual : 0) | (isAscii(document) ? asciiDocument : 0)
                                       | (timed ? timedTranscript : 0)));
        block->wordStart.push_back(uint32_t(block->words.size()));
        block->contentStart.push_back(uint32_t(block->contentWords.size()));
    }
    block->words.shrink_to_fit();
    block->contentWords.shrink_to_fit();
    block->contentBits.resize(n, {0, 0});
    for (size_t index = 0; index < n; ++index) {
        const SearchWords::Id* words = block->contentWordsOf(index);
        for (size_t k = 0; k < block->contentWordCount(index); ++k)
            block->contentBits[index][(words[k] >> 6) & 1] |= uint64_t(1) << (words[k] & 63);
    }
    block->sourceOf.resize(n);
    std::unordered_map<QString, uint32_t> sourceNumbers; // the distinct source ids, numbered in order of appearance
    for (size_t index = 0; index < n; ++index) {
        const QString& id = passages[index].source.id;
        if (index > 0 && passages[index - 1].source.id == id)
            block->sourceOf[index] = block->sourceOf[index - 1];
        else
            block->sourceOf[index] = sourceNumbers.try_emplace(id, uint32_t(sourceNumbers.size())).first->second;
    }
    std::vector<uint32_t> byId(n);
    for (size_t index = 0; index < n; ++index)
        byId[index] = uint32_t(index);
    std::stable_sort(byId.begin(), byId.end(), [&](uint32_t a, uint32_t b) {
        return SearchIndex::codePointLess(passages[a].id, passages[b].id);
    });
    block->idRank.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const bool same = k > 0 && passages[byId[k]].id == passages[byId[k - 1]].id;
        block->idRank[byId[k]] = same ? block->idRank[byId[k - 1]] : uint32_t(k);
    }
    packVectors(passages);
    block->passages = std::move(passages);
    return block;
}

SearchIndex::SearchIndex(QString cache, QString modelDirectory)
    : m_cache(std::move(cache)), m_embedder(std::move(modelDirectory)), m_published(std::make_shared<const std::vector<PassageBlockRef>>())
{
}

SearchPassage SearchIndex::fallbackPassage(const SearchSource& source)
{
    SearchPassage passage;
    passage.id = source.id + QStringLiteral(":name");
    passage.source = source;
    passage.text = unavailableText;
    return passage;
}

SearchPassage SearchIndex::pendingPassage(const SearchSource& source)
{
    SearchPassage passage;
    passage.id = source.id + QStringLiteral(":pending");
    passage.source = source;
    passage.source.text.clear();
    return passage;
}

QString SearchIndex::embeddingText(const SearchPassage& passage)
{
    return prefix(passage.source.meetingTitle, 100) + QStringLiteral(" | ") + prefix(passage.source.people, 120)
           + QStringLiteral(" | ") + prefix(passage.source.title, 80) + QLatin1Char('\n') + passage.text;
}

std::vector<PassageBlockRef> SearchIndex::published() const
{
    std::lock_guard lock(m_publishedLock);
    return *m_published;
}

size_t SearchIndex::passageCount() const
{
    size_t count = 0;
    for (const PassageBlockRef& block : published())
        count += block->passages.size();
    return count;
}

void SearchIndex::setPublished(std::vector<PassageBlockRef> blocks)
{
    auto next = std::make_shared<const std::vector<PassageBlockRef>>(std::move(blocks));
    std::lock_guard lock(m_publishedLock);
    m_published = std::move(next);
}

void SearchIndex::publishAll()
{
    std::vector<PassageBlockRef> blocks;
    blocks.reserve(m_indexed.size());
    for (const auto& [id, entry] : m_indexed)
        blocks.push_back(entry.passages);
    setPublished(std::move(blocks));
}

void SearchIndex::publish(const std::vector<SearchSource>& sources, const std::vector<QString>& fingerprints)
{
    std::vector<PassageBlockRef> blocks;
    blocks.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        const auto found = m_indexed.find(sources[i].id);
        if (found != m_indexed.end() && found->second.fingerprint == fingerprints[i])
            blocks.push_back(found->second.passages);
        else {
            if (i >= m_pending.size())
                m_pending.resize(sources.size());
            if (!m_pending[i])
                m_pending[i] = PassageBlock::make({pendingPassage(sources[i])});
            blocks.push_back(m_pending[i]);
        }
    }
    setPublished(std::move(blocks));
}

void SearchIndex::load()
{
    auto stored = readIndexFile(m_cache);
    if (stored)
        m_indexed = std::move(*stored);
}

SearchIndexState SearchIndex::prepare(const std::vector<SearchSource>& sources, bool semantic, const Progress& progress,
                                      const StopFlag& stop)
{
    const int n = int(sources.size());
    // However prepare ends, the file holds the last snapshot handed to the writer when it returns.
    struct WaitForWriter {
        Writer& writer;
        ~WaitForWriter() { writer.wait(); }
    } waitForWriter{m_writer};
    try {
        m_writer.drain();
    } catch (...) {
        // A periodic write of a refresh that has already ended; this refresh writes the file anew.
    }
    if (m_indexed.empty())
        load();

    std::set<QString> wanted;
    for (const SearchSource& source : sources)
        wanted.insert(source.id);
    for (auto it = m_indexed.begin(); it != m_indexed.end();) {
        if (wanted.count(it->first) == 0)
            it = m_indexed.erase(it);
        else
            ++it;
    }
    publishAll();
    persist();

    if (semantic)
        m_embedder.load(stop);

    // The snapshot's fingerprints, read once: publishing compares them with what is stored.
    std::vector<QString> fingerprints(sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
        fingerprints[i] = sources[i].fingerprint();
    m_pending.assign(sources.size(), nullptr);
    publish(sources, fingerprints);
    if (progress)
        progress(0, n);

    m_lastCutCount = 0;
    for (int j = 0; j < n; ++j) {
        throwIfStopped(stop);
        if (m_writer.failed())
            m_writer.drain(); // a periodic write failed: its error ends the refresh
        const SearchSource& source = sources[size_t(j)];
        const QString& fingerprint = fingerprints[size_t(j)];

        const auto stored = m_indexed.find(source.id);
        if (stored != m_indexed.end() && stored->second.fingerprint == fingerprint && !stored->second.warning) {
            bool embedded = true;
            if (semantic) {
                for (const SearchPassage& passage : stored->second.passages->passages)
                    embedded = embedded && !passage.vector.empty();
            }
            if (embedded) {
                if (progress)
                    progress(j + 1, n);
                continue;
            }
        }

        std::vector<SearchPassage> passages;
        bool warning = false;
        ++m_lastCutCount;
        try {
            passages = extract(source, semantic, stop);
            if (semantic) {
                for (SearchPassage& passage : passages) {
                    throwIfStopped(stop);
                    passage.vector = m_embedder.text(embeddingText(passage), false, stop);
                }
            }
        } catch (const LlamaModel::Cancelled&) {
            throw LlamaModel::Cancelled();
        } catch (...) {
            throwIfStopped(stop);
            passages = {fallbackPassage(source)};
            warning = true;
        }
        m_indexed[source.id] = IndexedSearchSource{fingerprint, PassageBlock::make(std::move(passages)), warning};
        publish(sources, fingerprints);
        if (progress)
            progress(j + 1, n);
        if (j % 12 == 0)
            m_writer.submit(m_indexed); // a copy of the map; the blocks are shared
        // Lets a query waiting for the processor run between two sources.
        QThread::yieldCurrentThread();
    }

    publish(sources, fingerprints);
    m_pending.clear();
    m_writer.drain();
    persist();
#ifdef __GLIBC__
    // Cutting and reading the file leave much freed heap behind; it goes back to the system, so an idle app
    // holds the index and little more.
    malloc_trim(0);
#endif
    SearchIndexState state;
    for (const auto& [id, entry] : m_indexed) {
        state.passageCount += int(entry.passages->passages.size());
        state.warningCount += entry.warning ? 1 : 0;
    }
    return state;
}

SearchIndex::~SearchIndex() = default;

SearchIndex::Writer::~Writer()
{
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SearchIndex::Writer::submit(std::map<QString, IndexedSearchSource> snapshot)
{
    {
        std::lock_guard lock(m_lock);
        m_waiting = std::move(snapshot);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

void SearchIndex::Writer::run()
{
    std::unique_lock lock(m_lock);
    while (true) {
        m_changed.wait(lock, [this] { return m_quit || m_waiting; });
        if (!m_waiting)
            return; // quitting with nothing left to write
        std::map<QString, IndexedSearchSource> snapshot = std::move(*m_waiting);
        m_waiting.reset();
        m_writing = true;
        lock.unlock();
        std::exception_ptr error;
        try {
            write(m_cache, snapshot);
        } catch (...) {
            error = std::current_exception();
        }
        snapshot.clear();
        lock.lock();
        m_writing = false;
        if (error && !m_error) {
            m_error = error;
            m_failed = true;
        }
        m_changed.notify_all();
    }
}

void SearchIndex::Writer::wait()
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return !m_waiting && !m_writing; });
}

void SearchIndex::Writer::drain()
{
    wait();
    std::lock_guard lock(m_lock);
    if (m_error) {
        const std::exception_ptr error = m_error;
        m_error = nullptr;
        m_failed = false;
        std::rethrow_exception(error);
    }
}

void SearchIndex::persist() { write(m_cache, m_indexed); }

void SearchIndex::write(const QString& cache, const std::map<QString, IndexedSearchSource>& sources)
{
    SearchModelStore::makePrivate(QFileInfo(cache).absolutePath());
    QSaveFile file(cache);
    if (!file.open(QIODevice::WriteOnly))
        throw MivoError(QStringLiteral("The search index could not be saved: %1.").arg(file.errorString()));
    {
        QCborStreamWriter writer(&file);
        writer.startMap(3);
        writer.append(QLatin1StringView("version"));
        writer.append(qint64(formatVersion));
        writer.append(QLatin1StringView("model"));
        writer.append(SearchModelStore::revision);
        writer.append(QLatin1StringView("sources"));
        writer.startMap(quint64(sources.size()));
        for (const auto& [id, entry] : sources) {
            writer.append(id);
            writer.startMap(3);
            writer.append(QLatin1StringView("fingerprint"));
            writer.append(entry.fingerprint);
            writer.append(QLatin1StringView("passages"));
            writer.startArray(quint64(entry.passages->passages.size()));
            for (const SearchPassage& passage : entry.passages->passages)
                SearchCoding::write(writer, passage);
            writer.endArray();
            writer.append(QLatin1StringView("warning"));
            writer.append(entry.warning);
            writer.endMap();
        }
        writer.endMap();
        writer.endMap();
    }
    if (!file.commit())
        throw MivoError(QStringLiteral("The search index could not be saved: %1.").arg(file.errorString()));
    if (!QFile::setPermissions(cache, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw MivoError(QStringLiteral("The search index could not be made private."));
}

std::vector<SearchHit> SearchIndex::search(const QString& query, SearchKind kind, bool semantic, const StopFlag& stop)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return {};
    const std::vector<PassageBlockRef> blocks = published();
    const std::vector<RankCandidate> candidates = SearchIndex::candidates(blocks, kind);
    bool embed = semantic;
    if (embed && !trimmed.contains(QRegularExpression(QStringLiteral("\\s")))) {
        bool number = false;
        bool letter = false;
        for (const QChar c : trimmed) {
            number = number || c.isNumber();
            letter = letter || c.isLetter();
        }
        if (number && letter)
            embed = false; // one code-like word (Q3, AB-12) is matched by keywords only
    }
    std::vector<float> vector;
    if (embed)
        vector = m_embedder.text(trimmed, true, stop);
    throwIfStopped(stop);
    return rank(trimmed, candidates, vector);
}
