/*
 * Runs the summary pipeline against whichever engine answers and keeps track of the local model's
 * state. summarize() prepares the engine, cuts the transcript into parts, gets a summary for each
 * through complete(), merges them in reduce() and cleans the result; if merging fails, the parts
 * are stitched together in code. Preparing, prompting and releasing share one engine, so a new
 * summary stops the release timer first and a release is skipped during a preparation. Whether the
 * system or the local model is in use also decides how much text goes into a prompt.
 */
#include "summaries/SummaryService.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>

#include <exception>

namespace {

// The type of a stored exception can only be seen by throwing it again. The pointer must not be
// null.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString describe(const std::exception_ptr& error) { return friendly(error); }

} // namespace

namespace AppleSummarizer {
bool isAvailable() { return false; }
QCoro::Task<QString> complete(const QString&, const QString&)
{
    throw MivoError(QStringLiteral("Apple Intelligence needs macOS 26."));
    // Never reached, but the keyword makes this function a coroutine, so the error arrives when
    // the task is awaited, as with a real engine.
    co_return QString();
}
} // namespace AppleSummarizer

SummaryService::SummaryService(QObject* parent) : SummaryService(Options{}, parent) {}

// The engine is built from m_options and not from the moved parameter; this works because
// m_options is declared before m_engine.
SummaryService::SummaryService(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_engine(std::make_unique<LocalLLMEngine>(m_options.engine))
{
    if (m_options.physicalMemory <= 0)
        m_options.physicalMemory = LocalLLMEngine::physicalMemory();
    m_localModelOnDisk = !m_options.previewMode && LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID);
    // Single shot, so starting it again restarts the one countdown instead of adding another
    // release.
    m_releaseTimer.setSingleShot(true);
    connect(&m_releaseTimer, &QTimer::timeout, this, &SummaryService::releaseNow);
}

SummaryService::~SummaryService() = default;

void SummaryService::setAvailability(const SummaryAvailability& value)
{
    // Unchanged values send no signal, so callers may set the same state repeatedly.
    if (value == m_availability)
        return;
    m_availability = value;
    emit availabilityChanged();
}

void SummaryService::setLocalModelOnDisk(bool value)
{
    if (value == m_localModelOnDisk)
        return;
    m_localModelOnDisk = value;
    emit localModelOnDiskChanged();
}

// A local model on disk takes precedence over the system one. The result can change when the
// on-disk flag does, and the text budgets follow it.
bool SummaryService::usesAppleModel() const
{
    return !forceLocalModel && AppleSummarizer::isAvailable() && !m_localModelOnDisk;
}

QCoro::Task<> SummaryService::refreshAvailability()
{
    // A running download reports its own progress, and a refresh must not overwrite that.
    if (m_availability.kind == SummaryAvailability::Kind::downloading)
        co_return;
    if (!m_options.previewMode)
        setLocalModelOnDisk(LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID));
    if (usesAppleModel()) {
        setAvailability(SummaryAvailability::ready());
        co_return;
    }
    const bool ready = m_engine->isLoaded() || LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID) ||
                       m_options.complete != nullptr;
    setAvailability(ready ? SummaryAvailability::ready() : SummaryAvailability::needsDownload());
}

QCoro::Task<> SummaryService::prepare(bool download)
{
    // One preparation at a time. A request like the running one shares its outcome; a different one (a
    // download asked while a load from disk runs) runs after it.
    while (m_preparing) {
        // Read before waiting: by the time this resumes, another waiter may have started a
        // preparation and changed the flag.
        const bool same = m_preparingDownload == download;
        co_await qCoro(this, &SummaryService::preparationEnded);
        if (same) {
            if (m_lastPreparation)
                std::rethrow_exception(m_lastPreparation);
            co_return;
        }
    }
    m_preparing = true;
    m_preparingDownload = download;
    std::exception_ptr error;
    try {
        co_await prepareOnce(download);
    } catch (...) {
        // The error is held back so that the state below is reset on failure too.
        error = std::current_exception();
    }
    // The flag and the outcome are set before the signal, because the waiting calls read both when
    // it wakes them. The throw below uses the local copy, so a preparation started by a listener
    // cannot change what this caller gets.
    m_preparing = false;
    m_lastPreparation = error;
    emit preparationEnded();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> SummaryService::prepareOnce(bool download)
{
    if (m_options.complete) { // a scripted engine needs no model
        setAvailability(SummaryAvailability::ready());
        co_return;
    }
    // With download set the caller wants the local model itself, so a usable system model does not
    // end the work here.
    if (usesAppleModel() && !download) {
        setAvailability(SummaryAvailability::ready());
        co_return;
    }
    if (m_engine->isLoaded()) {
        setAvailability(SummaryAvailability::ready());
        co_return;
    }
    // Decides whether the interface shows a download; loading a file that is already there leaves
    // the shown state alone until it ends.
    const bool onDisk = LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID);
    if (!onDisk)
        setAvailability(SummaryAvailability::downloading(0.0));
    // Progress may arrive after the service is gone; the guarded pointer then reads as null.
    QPointer<SummaryService> self(this);
    auto progress = [self, onDisk](double fraction) {
        if (onDisk)
            return;
        // Moves the report to the main thread. It can run after the load has finished, so
        // m_preparing is checked there; otherwise a late fraction would turn "ready" back into
        // "downloading".
        QMetaObject::invokeMethod(
            qApp, [self, fraction] {
                if (self && self->m_preparing)
                    self->setAvailability(SummaryAvailability::downloading(fraction));
            },
            Qt::QueuedConnection);
    };
    std::exception_ptr error;
    try {
        co_await m_engine->load(LocalLLMEngine::defaultModelID, progress);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) {
        setLocalModelOnDisk(true);
        setAvailability(SummaryAvailability::ready());
        co_return;
    }
    // A cancelled load is no fault to show: the state returns to offering the download, and the
    // caller gets Cancelled instead of an error text.
    if (isCancellation(error)) {
        setAvailability(SummaryAvailability::needsDownload());
        throw Cancelled();
    }
    const QString description = describe(error);
    setAvailability(SummaryAvailability::unavailable(description));
    // The load's own error stays nested under the one the user reads, so a caller can still tell a lost
    // connection from a broken model.
    try {
        // Thrown again because throw_with_nested attaches the exception being handled at that
        // moment.
        std::rethrow_exception(error);
    } catch (...) {
        std::throw_with_nested(MivoError(QStringLiteral("Couldn't load the summary model: ") + description));
    }
}

void SummaryService::cancelPreparing()
{
    // Loading from disk does not set this state, so only a download can be cancelled here.
    if (m_availability.kind != SummaryAvailability::Kind::downloading)
        return;
    m_engine->cancelLoading();
}

void SummaryService::releaseMemorySoon()
{
    if (usesAppleModel())
        return;
    // The limit is 16 × 1024³. A machine with more keeps the model loaded; one with exactly this
    // much still releases it.
    if (m_options.physicalMemory > 17179869184LL)
        return;
    m_releaseTimer.start(m_options.releaseDelayMs);
}

// Runs when the timer fires. The next summarize() loads the model again through prepare().
void SummaryService::releaseNow()
{
    if (m_preparing || !m_engine->isLoaded())
        return;
    m_engine->unload();
    qCInfo(lcSummary).noquote() << QStringLiteral("model out of memory until the next summary");
}

// Every prompt passes here: a scripted engine first, then the system model if in use, then the
// local one.
QCoro::Task<QString> SummaryService::complete(const QString& system, const QString& user)
{
    if (m_options.complete)
        co_return co_await m_options.complete(system, user);
    if (usesAppleModel()) {
        // C++ does not allow co_await inside a catch block, so the error is carried out of it
        // before the local model is loaded.
        std::exception_ptr error;
        try {
            co_return co_await AppleSummarizer::complete(system, user);
        } catch (...) {
            error = std::current_exception();
        }
        const bool local = LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID);
        qCInfo(lcSummary).noquote() << QStringLiteral("Apple model failed (") + describe(error) + QLatin1Char(')') +
                                           (local ? QStringLiteral(" — using the local model") : QString());
        if (!local)
            std::rethrow_exception(error);
        // Needed because prepare() returns early when the system model is in use, without loading
        // the local one.
        co_await m_engine->load(LocalLLMEngine::defaultModelID, [](double) {});
    }
    co_return co_await m_engine->complete(system, user, maxReplyTokens);
}

std::vector<QString> SummaryService::chunk(const std::vector<TranscriptLine>& lines, const SummaryContext& context) const
{
    // The budget is in user-perceived characters and covers the transcript part alone, not the
    // instructions around it.
    return chunk(lines, context, usesAppleModel() ? 3000 : 7000);
}

QCoro::Task<MeetingSummary> SummaryService::summarize(std::vector<TranscriptLine> lines, SummaryContext context, Progress progress)
{
    if (lines.empty())
        throw MivoError(QStringLiteral("Nothing was transcribed for this meeting."));
    // A release left over from an earlier summary must not unload the model in the middle of this
    // one.
    m_releaseTimer.stop();
    co_await prepare(false);
    // Cut only after prepare(), which can set the on-disk flag and with it the budget.
    const std::vector<QString> parts = chunk(lines, context);
    MeetingSummary summary = co_await summarizeChunks(parts, context, progress);
    co_return cleaned(std::move(summary), context);
}

QCoro::Task<MeetingSummary> SummaryService::summarizeChunks(std::vector<QString> parts, SummaryContext context, Progress progress)
{
    const int n = int(parts.size());
    if (n == 0)
        throw MivoError(QStringLiteral("Could not summarise this meeting."));
    // A single part needs no merge, and its error goes straight to the caller.
    if (n == 1) {
        if (progress)
            progress(1, 1);
        co_return co_await summarizeChunk(parts[0], context, std::nullopt);
    }
    std::vector<MeetingSummary> done;
    int failures = 0;
    // Parts run one after another, so the finished summaries stay in meeting order, which merging
    // and stitching rely on.
    for (int i = 1; i <= n; ++i) {
        if (progress)
            progress(i, n);
        std::exception_ptr error;
        try {
            done.push_back(co_await summarizeChunk(parts[size_t(i - 1)], context, std::make_pair(i, n)));
        } catch (...) {
            error = std::current_exception();
        }
        if (!error)
            continue;
        // Cancelling ends the whole run; other errors cost only this part.
        if (isCancellation(error))
            std::rethrow_exception(error);
        qCInfo(lcSummary).noquote() << QStringLiteral("a part failed — ") + describe(error);
        ++failures;
    }
    if (done.empty())
        throw MivoError(QStringLiteral("Could not summarise this meeting."));
    // Up to a third of the parts may fail. One of 3 passes (3 > 3 is false), one of 2 does not (3
    // > 2).
    if (3 * failures > n)
        throw MivoError(QStringLiteral("Only part of the meeting could be summarised — try again."));
    // Gathered from the parts before merging, because reduce() clears them and the merge prompt
    // asks for none.
    const QStringList keyPoints = mergedKeyPoints(done, 24);
    // A part number above the total tells the listener that merging has begun.
    if (progress)
        progress(n + 1, n);
    std::exception_ptr error;
    try {
        MeetingSummary merged = co_await reduce(done, context);
        merged.keyPoints = keyPoints;
        co_return merged;
    } catch (...) {
        error = std::current_exception();
    }
    qCInfo(lcSummary).noquote() << QStringLiteral("merge failed (") + describe(error) + QStringLiteral(") — stitching parts");
    co_return stitch(done);
}

QCoro::Task<MeetingSummary> SummaryService::summarizeChunk(QString part, SummaryContext context, std::optional<std::pair<int, int>> pair)
{
    // The prompts are temporaries passed by reference. They live until the end of this full
    // expression, so they outlast the wait.
    const QString reply = co_await complete(instructions(context), partPrompt(part, pair));
    co_return decode(reply);
}

// Merges in rounds until one group holds everything. With a budget of 8000, five summaries of 3000
// form groups of 2, 2 and 1, and the three results enter the next round.
QCoro::Task<MeetingSummary> SummaryService::reduce(std::vector<MeetingSummary> summaries, SummaryContext context)
{
    const int budget = usesAppleModel() ? 3000 : 8000;
    std::vector<MeetingSummary> level = summaries;
    for (MeetingSummary& s : level)
        s.keyPoints.clear();
    for (;;) {
        if (level.size() < 2)
            co_return level.empty() ? MeetingSummary{} : level.front();
        const auto cut = groups(level, budget);
        // Everything fits into one prompt, so this is the final merge. Its error is left to
        // summarizeChunks(), which stitches the original parts.
        if (cut.size() == 1)
            co_return co_await merge(cut.front(), context);
        std::vector<MeetingSummary> next;
        for (const std::vector<MeetingSummary>& group : cut) {
            // Nothing to merge with, so it moves to the next round without a prompt.
            if (group.size() == 1) {
                next.push_back(group.front());
                continue;
            }
            std::exception_ptr error;
            try {
                next.push_back(co_await merge(group, context));
            } catch (...) {
                error = std::current_exception();
            }
            if (!error)
                continue;
            if (isCancellation(error))
                std::rethrow_exception(error);
            qCInfo(lcSummary).noquote() << QStringLiteral("a merge group failed (") + describe(error) + QStringLiteral(") — stitching it");
            // One failed group does not lose the others' merges; it goes on in stitched form.
            next.push_back(stitch(group));
        }
        // Without progress the loop would not end: three summaries of 5000 each get their own
        // group under a budget of 8000, and the next round would look the same.
        if (next.size() >= level.size())
            co_return stitch(next);
        level = std::move(next);
    }
}

QCoro::Task<MeetingSummary> SummaryService::merge(std::vector<MeetingSummary> group, SummaryContext context)
{
    const QString reply = co_await complete(reduceInstructions(context), mergePrompt(group));
    co_return decode(reply);
}

// Asks for a topic from the overview and the first four key points. It does not prepare the engine
// itself, so it belongs after summarize(), as in the header's usage.
QCoro::Task<std::optional<QString>> SummaryService::topic(MeetingSummary summary)
{
    QStringList pieces{summary.overview};
    pieces += summary.keyPoints.mid(0, 4);
    const QString text = pieces.join(QLatin1Char('\n'));
    // With no text to name, no prompt is spent.
    if (text.trimmed().isEmpty())
        co_return std::nullopt;
    const QString reply = co_await complete(
        QStringLiteral("You name meetings. Read the summary and reply with the topic in one to three English words: no "
                       "people's names, no quotes, no punctuation, no sentence. Lower case except proper nouns. Examples: "
                       "budget, Farrowby pricing, hiring plan."),
        text);
    co_return cleanedTopic(reply);
}
