// The application's recording: transcript redos of stored takes with the large speech model.
#include "services/DesktopCapture.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "library/MeetingStore.h"
#include "platform/UserDefaults.h"
#include "services/LibraryServicing.h"
#include "speech/TranscriptLanguage.h"
#include "speech/WhisperPool.h"
#include "transcription/TranscriptRedo.h"

#include <QCoroFuture>
#include <QDir>
#include <QtConcurrent>

namespace {

// The redo's unmerged lines and language, or its failure, from the worker.
struct RedoOutcome {
    // Holds a transcript only when cancelled is false and error is null, so runRedo tests those
    // two before reading it.
    TranscriptRedo::Result result;
    std::exception_ptr error;
    bool cancelled = false;
};

// Does the slow work on a thread pool thread with its own copies of the arguments, so it needs no
// DesktopCapture member. Every way out, stop and failure included, becomes a field of RedoOutcome,
// so awaiting the future does not throw.
QFuture<RedoOutcome> redoOffThread(std::shared_ptr<WhisperPool> pool, QString file, std::optional<QString> language,
                                   std::stop_token stop, std::function<void(double)> progress)
{
    return QtConcurrent::run([pool = std::move(pool), file = std::move(file), language = std::move(language), stop,
                              progress = std::move(progress)] {
        RedoOutcome outcome;
        try {
            pool->load(DesktopCapture::redoModel, [](double) {});
            // The load is given no stop token, so a stop asked for meanwhile is noticed here.
            // Throwing the same exception as transcribeTracks sends both kinds of stop to one
            // catch.
            if (stop.stop_requested())
                throw TranscriptRedo::Cancelled();
            TranscriptRedo::Options options;
            options.stop = stop;
            outcome.result = TranscriptRedo::transcribeTracks(file, language, *pool, progress, options);
        } catch (const TranscriptRedo::Cancelled&) {
            outcome.cancelled = true;
        } catch (...) {
            // Keeps the exception alive past this thread; runRedo turns it into words for the
            // user.
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

// The constant exists for its initialiser, which declares the key while the program's statics are
// set up.
[[maybe_unused]] const bool captureRedoKeysDeclared = StoredKeys::declare({DesktopCapture::waitingTakesKey});
} // namespace

// Returns the reason a redo can't start, worded for the user, or nothing when it can.
// redoTranscript refuses on it, and transcribeWaitingTakes ends its pass on it.
std::optional<QString> DesktopCapture::redoTranscriptBlocker(Meeting* meeting) const
{
    if (!meeting || !meeting->videoFilename())
        return QStringLiteral("Needs the recording, and this one has no video file.");
    if (state().isBusy() || m_session.isStarting())
        return QStringLiteral("Available after the call.");
    bool ready = false;
    // An injected check wins. Otherwise the model must be both installed and marked as prepared in
    // the defaults; with neither source the answer stays no.
    if (m_options.whisperReady)
        ready = m_options.whisperReady();
    else if (m_inputs.defaults)
        ready = WhisperPool::installed().has_value() && m_inputs.defaults->value(WhisperPool::preparedKey()).toBool();
    if (!ready)
        return QStringLiteral("Needs More accurate transcripts.");
    return std::nullopt;
}

void DesktopCapture::redoTranscript(Meeting* meeting, const QString& language)
{
    // The m_redoing test keeps a take to one redo at a time, since two would share the same map
    // entries.
    if (!meeting || !m_attached || m_redoing.count(meeting->key()) || redoTranscriptBlocker(meeting) || !meeting->videoFilename())
        return;
    const QString key = meeting->key();
    m_redoing[key] = RedoProgress{language, 0};
    emit redoingTranscriptsChanged();
    qCInfo(lcRedo).noquote() << meeting->title() + QStringLiteral(" → ") + language;
    // Must be in place before runRedo starts, because that looks the entry up with at(), which
    // throws on a missing key.
    m_redoTasks[key] = std::make_shared<Redo>();
    runRedo(key, language, mediaPath(*meeting->videoFilename()));
}

QStringList DesktopCapture::takesWaitingForTranscript() const
{
    return m_inputs.defaults ? m_inputs.defaults->value(waitingTakesKey).toStringList() : QStringList();
}

bool DesktopCapture::transcriptWaits(const Meeting* meeting) const
{
    return meeting && takesWaitingForTranscript().contains(meeting->key());
}

void DesktopCapture::setTakesWaitingForTranscript(const QStringList& keys)
{
    // Writes and signals only on a real change, so callers may pass the list they already have.
    if (!m_inputs.defaults || keys == takesWaitingForTranscript())
        return;
    if (keys.isEmpty())
        m_inputs.defaults->remove(waitingTakesKey);
    else
        m_inputs.defaults->setValue(waitingTakesKey, keys);
    emit waitingTakesChanged();
}

// Starts a redo for each stored key that can have one and drops the keys whose recording is gone.
// A started take stays on the list until runRedo sees it through, so a stop or failure leaves it
// for another pass.
void DesktopCapture::transcribeWaitingTakes()
{
    if (!m_attached)
        return;
    QStringList waiting = takesWaitingForTranscript();
    const QStringList before = waiting;
    // Walks the untouched copy because waiting shrinks on the way. With A, B and C stored and B
    // deleted, redos start for A and C, and the list saved at the end is A, C.
    for (const QString& key : before) {
        Meeting* meeting = m_inputs.library->fetch(key);
        if (!meeting || meeting->isDeleted() || !meeting->videoFilename()) {
            waiting.removeAll(key); // nothing left to write down
            continue;
        }
        if (m_redoing.count(key))
            continue;
        if (const auto blocker = redoTranscriptBlocker(meeting)) {
            qCInfo(lcRedo).noquote() << QStringLiteral("%1 take(s) wait for a transcript — %2").arg(waiting.size()).arg(*blocker);
            break; // the model is not ready or a take runs: every take waits alike
        }
        const QString language = m_inputs.settings().transcriptLanguage;
        redoTranscript(meeting, language.isEmpty() ? QStringLiteral("auto") : language);
    }
    // Also reached after the break, so keys dropped before a blocker was met are still saved.
    if (waiting != before)
        setTakesWaitingForTranscript(waiting);
}

// Only asks for the stop. The take counts as being redone until the worker notices and runRedo
// reaches endRedo.
void DesktopCapture::stopTranscriptRedo(Meeting* meeting)
{
    if (!meeting)
        return;
    if (auto it = m_redoTasks.find(meeting->key()); it != m_redoTasks.end())
        it->second->stop.request_stop();
}

void DesktopCapture::setRedoProgress(const QString& key, double done)
{
    auto it = m_redoing.find(key);
    if (it == m_redoing.end() || it->second.done == done)
        return; // a late report after the end is dropped
    it->second.done = done;
    emit redoingTranscriptsChanged();
}

// Forgets the task and its progress together, which lets redoTranscript accept the take again.
void DesktopCapture::endRedo(const QString& key)
{
    m_redoTasks.erase(key);
    if (m_redoing.erase(key))
        emit redoingTranscriptsChanged();
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references would dangle after the first suspension.
QCoro::Task<> DesktopCapture::runRedo(QString key, QString language, QString file)
{
    QPointer<DesktopCapture> self(this);
    // "Auto-detect" is detection: the engine is given no language, and the detected one is stored.
    const std::optional<QString> asked = language == QLatin1String("auto") ? std::nullopt : std::optional<QString>(language);
    // The token shares ownership of the stop state, so the worker can go on testing it whatever
    // happens to the map entry.
    const std::stop_token stop = m_redoTasks.at(key)->stop.get_token();
    // Called on the worker; the queued call moves the report to this object's thread, where
    // m_redoing may be changed. The inner test covers an object destroyed before the queued call
    // runs.
    const auto progress = [self, key](double done) {
        QMetaObject::invokeMethod(
            self.data(), [self, key, done] { if (self) self->setRedoProgress(key, done); }, Qt::QueuedConnection);
    };
    // The future is made before it is awaited: no temporaries live inside the co_await (a g++ 12 trap).
    QFuture<RedoOutcome> running = redoOffThread(whisper(), file, asked, stop, progress);
    const RedoOutcome outcome = co_await running;
    // The object may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    if (outcome.cancelled) {
        qCInfo(lcRedo).noquote() << QStringLiteral("stopped");
    } else if (outcome.error) {
        const QString description = friendly(outcome.error);
        qCInfo(lcRedo).noquote() << QStringLiteral("failed — ") + description;
        emit statusReported(StatusMessage::error(QStringLiteral("Couldn't redo the transcript: ") + description));
    } else {
        // A language asked for is stored as it is. Under "auto" the detected one is stored, or
        // "auto" itself when none was detected.
        const QString stored = asked ? *asked : outcome.result.language.value_or(language);
        // Has to come before the key leaves the waiting list, because finishRedo reads that list
        // to choose its wording.
        finishRedo(key, TranscriptRedo::merged(outcome.result.lines), stored);
        // A take that waited for the speech model is done with once it was written down (or had nothing to
        // write); a failure keeps it waiting for the next chance.
        if (QStringList waiting = takesWaitingForTranscript(); waiting.removeAll(key) > 0)
            setTakesWaitingForTranscript(waiting);
    }
    // Reached after a stop, a failure and a success alike; otherwise the take would count as being
    // redone for good.
    endRedo(key);
}

// Writes the lines to a new file, points the meeting at it, and only then discards the old
// transcript. A failed write therefore leaves the meeting with the transcript it had.
void DesktopCapture::finishRedo(const QString& key, std::vector<TranscriptLine> lines, const QString& language)
{
    MeetingStore* store = library();
    // Fetched again by key, since the meeting may have gone while the redo ran.
    Meeting* meeting = m_inputs.library->fetch(key);
    if (!meeting || !store)
        return;
    const QString name = TranscriptLanguage::name(language);
    if (lines.empty()) {
        emit statusReported(StatusMessage::error(QStringLiteral("Nothing could be written down in ") + name +
                                         QStringLiteral(". The transcript is unchanged.")));
        return;
    }
    const QString file = TranscriptFile::newFileName();
    const TranscriptFile::WriteResult written = TranscriptFile::write(mediaPath(file), lines);
    if (!written.written) {
        emit statusReported(StatusMessage::error(QStringLiteral("Couldn't save the transcript: ") + written.error));
        return;
    }
    // Read before the setters below overwrite them; both are needed to discard and label the old
    // transcript.
    const std::optional<QString> oldFile = meeting->transcriptFilename();
    const std::optional<QString> oldLanguage = meeting->transcriptLanguage();
    meeting->setTranscriptFilename(file);
    meeting->setTranscriptLanguage(language);
    m_inputs.library->save();
    // Comes after the save, so the stored meeting no longer names the file being discarded. The
    // label has the form "Standup · transcript (English)", without the brackets when the old
    // language is unknown.
    if (oldFile) {
        QString binned = meeting->title() + QStringLiteral(" · transcript");
        if (oldLanguage)
            binned += QStringLiteral(" (") + TranscriptLanguage::name(*oldLanguage) + QLatin1Char(')');
        store->discard(oldFile, true, binned);
    }
    emit recordingsChanged();
    const bool waited = takesWaitingForTranscript().contains(key);
    emit statusReported(StatusMessage::ok((waited ? QStringLiteral("Transcript written in ") : QStringLiteral("Transcript redone in ")) + name));
    qCInfo(lcRedo).noquote() << QStringLiteral("saved %1 line(s) in %2").arg(lines.size()).arg(language);
    emit transcriptRedone(key);
}
