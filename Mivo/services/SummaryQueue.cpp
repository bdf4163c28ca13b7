/*
 * Turns filed transcripts into stored summaries, one at a time, and opens the follow-up mail. Keys
 * of meetings awaiting a summary sit in a persisted list, so that work cut off by a quit can be
 * resumed; `summarize` checks the transcript and starts `run`, which waits for its turn, asks the
 * model, saves, names the meeting and reports by signals. Meetings cross the waits as keys and are
 * fetched again afterwards, and a QPointer tells whether the queue itself survived. The mail half
 * shares one background query for the desktop's mail handler and caches its answer. Nothing is
 * summarized before `attach`.
 */
#include "services/SummaryQueue.h"

#include "base/Log.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "library/MeetingStore.h"
#include "platform/UserDefaults.h"
#include "services/CaptureServicing.h"
#include "services/GoogleAccountState.h"
#include "services/LibraryServicing.h"
#include "services/StatusLine.h"
#include "speakers/MeetingPeople.h"

#include <QCoroTimer>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

namespace {

const QString kPendingKey = QStringLiteral("mivo.pendingSummaries");

// The desktop's handler of "mailto:" addresses from `xdg-mime` output: its desktop-entry id without ".desktop".
QString mailHandlerFrom(const QByteArray& output)
{
    // The program's output ends in a newline, which would hide the suffix: "firefox.desktop\n" is
    // trimmed, then cut to "firefox". Empty output stays empty and stands for no handler.
    QString id = QString::fromUtf8(output).trimmed();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

// The text shown of a transcript line, or none when it holds no letter or digit.
std::optional<QString> displayText(const TranscriptLine& line) { return TranscriptLine::displayText(line.text); }

// Joins the lines that have something to show and counts the words between whitespace. Lines
// "Hello there", "..." and "yes" give "Hello there yes" and 3, since the middle one has no letter
// or digit.
std::pair<QString, int> spokenText(const std::vector<TranscriptLine>& lines)
{
    QStringList texts;
    for (const TranscriptLine& line : lines) {
        if (auto t = displayText(line))
            texts << *t;
    }
    const QString text = texts.join(QLatin1Char(' '));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return {text, int(text.split(space, Qt::SkipEmptyParts).size())};
}

std::optional<std::vector<TranscriptLine>> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TranscriptFile::decode(file.readAll());
}

// The variable exists for the effect of its initializer, which declares the key during static
// initialization. It must stay below `kPendingKey`, because statics of one source file are
// initialized in order.
[[maybe_unused]] const bool summaryQueueKeysDeclared = StoredKeys::declare({kPendingKey});
} // namespace

SummaryQueue::SummaryQueue(QObject* parent) : SummaryQueue(Options{}, parent) {}

SummaryQueue::SummaryQueue(Options options, QObject* parent)
    : SummaryServicing(parent), m_options(std::move(options)), m_service(std::make_unique<SummaryService>(m_options.service, this))
{
    if (!m_options.openAddress)
        m_options.openAddress = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(m_service.get(), &SummaryService::availabilityChanged, this, &SummaryServicing::availabilityChanged);
    // Fires with an empty callback: nobody waits for this answer, it only fills the cache.
    m_mailAsk.setSingleShot(true);
    connect(&m_mailAsk, &QTimer::timeout, this, [this] { withMailHandler({}); });
}

std::optional<QString> SummaryQueue::summaryError(const QString& key) const
{
    const auto it = m_summaryErrors.find(key);
    return it == m_summaryErrors.end() ? std::nullopt : std::optional(it->second);
}

std::optional<QString> SummaryQueue::progressLabel(const QString& key) const
{
    const auto it = m_summaryProgress.find(key);
    return it == m_summaryProgress.end() ? std::nullopt : std::optional(it->second.label());
}

// Meant to be called once: Qt keeps duplicate connections, so a second call with the same status
// line or notifier would deliver each report twice.
void SummaryQueue::attach(Inputs inputs)
{
    m_inputs = std::move(inputs);
    if (m_inputs.status)
        connect(this, &SummaryServicing::statusReported, m_inputs.status, &StatusLine::setStatus);
    if (m_inputs.notifier)
        connect(this, &SummaryServicing::notificationReported, m_inputs.notifier, &Notifier::post);
    m_attached = true;
    attachModelSetup();
    // The desktop's mail handler is asked a few seconds on, after the launch: `xdg-mime` runs a chain of shell
    // scripts, which would compete with the launch's first frame, or with the first meeting page if it waited for
    // the follow-up button to need its title.
    if (!m_options.mailHandler && m_options.mailAheadMs >= 0)
        askMailHandlerIn(m_options.mailAheadMs);
}

// With 5000 ms left on the timer, a request for 100 ms restarts it at 100; with 50 ms left the
// same request changes nothing. While a query is running its answer is on the way, so no timer is
// needed.
void SummaryQueue::askMailHandlerIn(int ms)
{
    // A read that needs the answer sooner than the ask ahead brings it forward.
    if (m_mailQuery || (m_mailAsk.isActive() && m_mailAsk.remainingTime() <= ms))
        return;
    m_mailAsk.start(ms);
}

bool SummaryQueue::mailHandlerFresh() const
{
    // The minute runs from the arrival of the answer, not from the question. An empty answer is
    // cached like any other, so a failed query is not repeated on each read.
    return m_mailHandler && m_mailHandlerAsked.isValid() && m_mailHandlerAsked.elapsed() < 60000;
}

UserDefaults& SummaryQueue::defaults() const
{
    // Defaults given in the options win over the attached ones; the standard store is the last
    // resort, which also lets the pending list be read before `attach`.
    if (m_options.defaults)
        return *m_options.defaults;
    return m_inputs.defaults ? *m_inputs.defaults : UserDefaults::standard();
}

void SummaryQueue::refreshModelStatus(std::function<void()> done)
{
    if (m_models)
        m_models->refreshModelStatus(std::move(done));
    else
        refreshAvailability(std::move(done));
}

void SummaryQueue::refreshAvailability(std::function<void()> done)
{
    // The queue and the callback are passed as parameters because a coroutine keeps its parameters
    // in its own frame. Captures would live in the temporary lambda, which is gone at the end of
    // this statement while the coroutine may still be waiting. `done` is not called when the queue
    // goes away during the wait.
    [](SummaryQueue* self, std::function<void()> done) -> QCoro::Task<> {
        QPointer<SummaryQueue> guard(self);
        co_await self->m_service->refreshAvailability();
        if (guard && done)
            done();
    }(this, std::move(done));
}

std::optional<MailAccount> SummaryQueue::account() const
{
    // None before `attach`, without an account service, and when nobody is signed in.
    const std::optional<GoogleAccount> signedIn = m_attached && m_inputs.account ? m_inputs.account->account() : std::nullopt;
    if (!signedIn)
        return std::nullopt;
    return MailAccount{signedIn->email, signedIn->name};
}

bool SummaryQueue::captureBusy() const { return m_attached && m_inputs.capture && m_inputs.capture->state().isBusy(); }

// --- The pending list -------------------------------------------------------------------------------------------

QStringList SummaryQueue::pendingSummaries() const { return defaults().value(kPendingKey).toStringList(); }

void SummaryQueue::writePending(const QStringList& keys) { defaults().setValue(kPendingKey, keys); }

void SummaryQueue::queueSummary(const QString& key)
{
    // A key already listed keeps its place, so filing the same meeting twice leaves one entry.
    QStringList keys = pendingSummaries();
    if (!keys.contains(key))
        keys << key;
    writePending(keys);
}

void SummaryQueue::removePendingSummary(const QString& key)
{
    QStringList keys = pendingSummaries();
    keys.removeAll(key);
    writePending(keys);
}

void SummaryQueue::resumePendingSummaries()
{
    if (!m_attached || m_service->availability().kind != SummaryAvailability::Kind::ready)
        return;
    // The loop runs over its own copy of the list, so `removePendingSummary` can rewrite the
    // stored one meanwhile.
    for (const QString& key : pendingSummaries()) {
        Meeting* meeting = m_inputs.library->fetch(key);
        // These entries have nothing left to do: the meeting is gone, has no transcript, or
        // already holds a summary. The last happens when the application quit after the summary
        // was saved but before its key was removed.
        if (!meeting || !meeting->transcriptFilename() || meeting->summaryJSON())
            removePendingSummary(key);
        else
            summarize(meeting, false, true);
    }
}

void SummaryQueue::takeFiled(Meeting* meeting)
{
    if (!meeting || !meeting->transcriptFilename())
        return;
    // Listed before the model's readiness is checked: if setup is still needed, the key stays
    // behind for `resumePendingSummaries`.
    queueSummary(meeting->key());
    if (m_service->availability().kind == SummaryAvailability::Kind::ready)
        summarize(meeting, false, true);
    else if (m_attached)
        emit noticeReported(QStringLiteral("text.badge.plus"), QStringLiteral("Transcript saved \u00B7 Summary needs setup"), 8.0, meeting->key());
}

// --- The queue --------------------------------------------------------------------------------------------------

void SummaryQueue::summarize(Meeting* meeting, bool announce, bool recap)
{
    // `announce` puts a failure on the status line; `recap` does that too, and adds a notification
    // of failure or the recap notice on success. A call that stops at this check, or at an
    // unreadable transcript below, leaves the pending list as it was.
    if (!meeting || !m_attached || !meeting->transcriptFilename() || !m_inputs.library->meetingStore())
        return;
    const QString path = m_inputs.library->meetingStore()->mediaDirectory() + QLatin1Char('/') + *meeting->transcriptFilename();
    const std::optional<std::vector<TranscriptLine>> lines = readLines(path);
    if (!lines)
        return;
    const int words = spokenText(*lines).second;
    const QString key = meeting->key();
    // 40 words are skipped and 41 are summarized. The key leaves the list here, otherwise each
    // resume would read and reject the same short transcript.
    if (words <= 40) {
        removePendingSummary(key);
        qCInfo(lcSummary).noquote() << QStringLiteral("skipped — %1 word(s), summaries start above 40").arg(words);
        return;
    }
    // The key stays in this set until `run` ends, so a repeated request is dropped while the first
    // waits or works, together with its `announce` and `recap` flags.
    if (m_summarizingKeys.contains(key))
        return;
    m_summarizingKeys.insert(key);
    // The error of an earlier attempt goes before the signal, so listeners see a retry without the
    // old failure.
    m_summaryErrors.erase(key);
    emit summariesChanged();
    run(key, *lines, announce, recap);
}

// Key and lines are taken by value on purpose: the coroutine outlives the call to `summarize`,
// whose local transcript is destroyed on return.
QCoro::Task<> SummaryQueue::run(QString key, std::vector<TranscriptLine> lines, bool announce, bool recap)
{
    QPointer<SummaryQueue> self(this);
    // Queued work: it starts on the next turn of the event loop, so the caller (a take being filed, a relaunch
    // resuming its list) finishes before the summary stores, renames or announces anything, even when the engine
    // answers at once.
    {
        QTimer next;
        next.setSingleShot(true);
        next.start(0);
        co_await next;
        if (!self)
            co_return;
    }
    // Waiting runs poll, each on its own timer, so which of them goes next depends on whose timer
    // fires first and not on the order of the requests.
    while (m_summaryRunning || captureBusy()) {
        // The set tells a wait for the capture apart from a wait for another summary, and is
        // brought up to date on each round, as one wait can turn into the other.
        if (captureBusy())
            m_summaryWaitsForCall.insert(key);
        else
            m_summaryWaitsForCall.remove(key);
        emit summariesChanged();
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(m_options.pollMs);
        co_await wait;
        if (!self)
            co_return;
    }
    m_summaryWaitsForCall.remove(key);
    // The flag works as the lock on the model. No wait lies between the loop's last check and this
    // line, so on the one main thread two runs cannot both find it clear; a `co_await` put in
    // between would break that.
    m_summaryRunning = true;
    makeRoomForSummaryModel();

    std::exception_ptr error;
    std::optional<MeetingSummary> summary;
    // This pointer serves only to build the context and must not be used after the wait below. If
    // the meeting is already gone the context is empty, and a result is discarded at the second
    // lookup.
    Meeting* held = m_attached ? m_inputs.library->fetch(key) : nullptr;
    const SummaryContext context = held ? FollowUp::summaryContext(*held, account()) : SummaryContext{};
    // Named, never written inside the co_await: g++ 12 destroys the captures of a lambda temporary in a
    // co_await expression twice (here the QPointer, which then corrupts the queue's guard count).
    const SummaryService::Progress progress = [self, key](int part, int parts) {
        if (!self)
            return;
        self->m_summaryProgress[key] = SummaryProgress{part, parts};
        emit self->summariesChanged();
    };
    try {
        summary = co_await m_service->summarize(lines, context, progress);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;

    if (summary) {
        // Looked up again: the meeting may have been deleted while the model worked.
        Meeting* meeting = m_attached ? m_inputs.library->fetch(key) : nullptr;
        if (!meeting || meeting->isDeleted()) {
            // The key goes too, so a deleted meeting is not taken up again by the next resume.
            removePendingSummary(key);
        } else {
            meeting->setSummaryJSON(QString::fromUtf8(summary->encode()));
            // Saved before the naming step, which waits on the model again: a quit or failure
            // there costs the title but not the summary.
            m_inputs.library->save();
            emit summarySaved(key);
            // A slot connected to `summarySaved` may have destroyed the queue, so members are out
            // of reach until this is checked.
            if (!self)
                co_return;
            // Naming comes before the announcements so that the recap notification carries the new
            // title.
            co_await nameFromSummary(key, *summary);
            if (!self)
                co_return;
            removePendingSummary(key);
            emit summaryStored(key);
            emit statusReported(StatusMessage::ok(QStringLiteral("Summary ready")));
            if (recap) {
                // Fetched afresh, because the naming step may have waited and the earlier pointer
                // could be stale.
                if (Meeting* again = m_inputs.library->fetch(key))
                    announceRecap(again);
            }
        }
    } else {
        // The key is deliberately still in the pending list on this path, so a later resume tries
        // again. The text is also kept for `summaryError` until the next attempt clears it.
        const QString text = friendly(error);
        m_summaryErrors[key] = text;
        if (m_attached && (announce || recap))
            emit statusReported(StatusMessage::error(text));
        if (m_attached && recap)
            emit notificationReported(QStringLiteral("Summary couldn't finish"),
                                      QStringLiteral("Your transcript is saved. Retry from the meeting's Summary tab."),
                                      std::nullopt, Notifier::Destination::summary, true);
        // "summary failed — …" has no "summary: " prefix (lcSummary would give one), so it is written directly.
        Log::write(QStringLiteral("summary failed — ") + text);
    }
    // Lets the next waiting run pass at its next poll. The early returns above skip this cleanup
    // only when the queue, and the flag with it, no longer exists.
    m_summaryRunning = false;
    m_service->releaseMemorySoon();
    m_summarizingKeys.remove(key);
    m_summaryProgress.erase(key);
    m_summaryWaitsForCall.remove(key);
    emit summariesChanged();
}

void SummaryQueue::makeRoomForSummaryModel()
{
    // Nothing to unload for when the summary does not use the local engine, nothing may be
    // unloaded during a capture, and without a hook or an attached capture there is nobody to ask.
    if (m_service->usesAppleModel() || captureBusy() || (!m_options.unloadWhisper && !(m_attached && m_inputs.capture)))
        return;
    // A redo in progress keeps the speech model loaded.
    if (m_options.redoRunning && m_options.redoRunning())
        return;
    const qint64 memory = m_options.physicalMemory > 0 ? m_options.physicalMemory : LocalLLMEngine::physicalMemory();
    // The limit is 12 x 2^30 bytes, or 12 GiB, from which on both models may stay in memory. A
    // computer with 8589934592 bytes falls below it and is logged as 8 GB, since the shift by 30
    // divides by 2^30.
    if (memory >= 12884901888LL)
        return;
    if (m_options.unloadWhisper ? m_options.unloadWhisper() : m_inputs.capture->dropSpeechModel())
        qCInfo(lcSummary).noquote() << QStringLiteral("let Whisper go first — %1 GB computer").arg(memory >> 30);
}

void SummaryQueue::announceRecap(Meeting* meeting)
{
    const std::vector<Person*> people = MeetingPeople::others(*meeting, account());
    // Nobody else in the meeting gets a wording of its own, as the plural form would read "for 0
    // people".
    const QString text = people.empty()       ? QStringLiteral("Recap ready")
                         : people.size() == 1 ? QStringLiteral("Recap ready for ") + people.front()->displayName()
                                              : QStringLiteral("Recap ready for %1 people").arg(people.size());
    // The notice's button opens the meeting on its Summary tab.
    emit noticeReported(QStringLiteral("sparkles"), text, 8.0, meeting->key());
    emit notificationReported(QStringLiteral("Recap ready \u00B7 ") + meeting->title(),
                              QStringLiteral("Your summary and follow-up are ready. Open to review them."), meeting->key(),
                              Notifier::Destination::summary, true);
}

// --- Transcript text and naming -----------------------------------------------------------------------------------

std::optional<MeetingSummary> SummaryQueue::summary(const Meeting& meeting)
{
    return meeting.summaryJSON() ? MeetingSummary::decode(meeting.summaryJSON()->toUtf8()) : std::nullopt;
}

std::optional<std::pair<QString, int>> SummaryQueue::spoken(const Meeting& meeting)
{
    if (!meeting.transcriptFilename() || !m_attached || !m_inputs.library->meetingStore())
        return std::nullopt;
    const QString name = *meeting.transcriptFilename();
    const QString path = m_inputs.library->meetingStore()->mediaDirectory() + QLatin1Char('/') + name;
    // Keyed by name and modification time: a transcript rewritten under its name is read again.
    const QDateTime stamp = QFileInfo(path).lastModified();
    // Name and time must both match: a newer take may bring another file name, while a rewrite
    // keeps the name and changes only the time.
    if (auto it = m_spokenCache.find(meeting.key()); it != m_spokenCache.end() && it->second.file == name && it->second.stamp == stamp)
        return std::make_pair(it->second.text, it->second.words);
    const std::optional<std::vector<TranscriptLine>> lines = readLines(path);
    if (!lines)
        return std::nullopt;
    const auto [text, words] = spokenText(*lines);
    // One entry per meeting, replaced when stale. An unreadable file returned earlier and stored
    // nothing, so the next call tries it again.
    m_spokenCache[meeting.key()] = {name, stamp, text, words};
    return std::make_pair(text, words);
}

QCoro::Task<> SummaryQueue::nameFromSummary(QString key, MeetingSummary summary)
{
    QPointer<SummaryQueue> self(this);
    // The meeting is looked up by key around every wait: it may be gone, or the user may have named it.
    auto current = [self, key]() -> Meeting* {
        if (!self || !self->m_attached)
            return nullptr;
        Meeting* m = self->m_inputs.library->fetch(key);
        return m && !m->isDeleted() ? m : nullptr;
    };
    // Only an automatic title may be replaced, not a locked one or the sample meeting's. The test
    // runs once before the model is asked, to spare a useless request, and again on its answer, so
    // a title typed during the wait wins.
    auto renamable = [&](Meeting* m) {
        return m && !m->titleLocked() && m->key() != SampleMeeting::key && FollowUp::isAutoNamed(m->title());
    };
    if (!renamable(current()))
        co_return;
    std::optional<QString> topic;
    try {
        topic = co_await m_service->topic(summary);
    } catch (...) {
        // A failed topic request just leaves the old title; the summary itself is already saved.
        co_return;
    }
    Meeting* meeting = current();
    if (!topic || !renamable(meeting))
        co_return;
    const QString title = meeting->title();
    // Keeps the take number across the rename: in "Call · take 2" the mark is at 4, so " · take 2"
    // is cut out and put behind the new name. A title without the mark gets no suffix.
    const qsizetype mark = title.indexOf(QStringLiteral(" \u00B7 take "));
    const QString suffix = mark >= 0 ? title.mid(mark) : QString();
    const QString named = FollowUp::summaryName(*topic, FollowUp::summaryContext(*meeting, account()).others) + suffix;
    meeting->setTitle(named);
    m_inputs.library->save();
    emit meetingRenamed(key);
    qCInfo(lcSummary).noquote() << QStringLiteral("named the call \"") + named + QLatin1Char('"');
}

// --- Mail -------------------------------------------------------------------------------------------------------

namespace {

// True when the "mailto:" handler is a web browser (then the mail is composed in web mail).
bool isKnownBrowser(const QString& handler)
{
    static const QStringList browsers{QStringLiteral("firefox"),       QStringLiteral("firefox-esr"),    QStringLiteral("google-chrome"),
                                      QStringLiteral("chromium"),      QStringLiteral("brave-browser"),  QStringLiteral("microsoft-edge"),
                                      QStringLiteral("vivaldi-stable"), QStringLiteral("opera"),         QStringLiteral("epiphany"),
                                      QStringLiteral("org.gnome.Epiphany")};
    return browsers.contains(handler);
}

// The "mailto:" handler as its desktop entry describes it: the name it shows and whether it is a web browser
// ("WebBrowser" among its categories). Without an entry to read, the id stands for the name and a few well-known
// browser ids count as browsers.
struct MailHandler {
    QString name;
    bool browser = false;
};

MailHandler describeHandler(const QString& id)
{
    // Starts from the fallback, which the early returns hand back unchanged. A Categories line in
    // the entry then overrides the built-in list either way, so a listed id whose entry lacks
    // "WebBrowser" does not count as a browser.
    MailHandler handler{id, isKnownBrowser(id)};
    if (id.isEmpty())
        return handler;
    // `locate` gives an empty path when there is no such entry, and opening that fails, which
    // leads to the fallback.
    QFile file(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id + QStringLiteral(".desktop")));
    if (!file.open(QIODevice::ReadOnly))
        return handler;
    bool inEntry = false;
    // At most 256 KiB are read, which bounds the work on an oversized file.
    for (const QByteArray& raw : file.read(256 * 1024).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as "[Desktop Action new-window]", carry Name lines of their own
            // that would otherwise replace the application's name.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        // Matches the plain name only: a translated "Name[de]=" has a bracket where the equals
        // sign is expected.
        if (line.startsWith(QLatin1String("Name="))) {
            const QString name = line.mid(5).trimmed();
            if (!name.isEmpty())
                handler.name = name;
        } else if (line.startsWith(QLatin1String("Categories="))) {
            // "Network;WebBrowser;" splits into two entries and matches; whole entries are
            // compared, so a longer word containing "WebBrowser" does not.
            handler.browser = line.mid(11).split(QLatin1Char(';'), Qt::SkipEmptyParts).contains(QLatin1String("WebBrowser"));
        }
    }
    return handler;
}

} // namespace

void SummaryQueue::withMailHandler(std::function<void(const QString&)> then)
{
    // `then` runs before this method returns when the option or a fresh cache answers, and later
    // from the event loop otherwise, so callers must cope with both. An empty `then` just
    // refreshes the cache.
    if (m_options.mailHandler) {
        if (then)
            then(m_options.mailHandler());
        return;
    }
    if (mailHandlerFresh()) {
        if (then)
            then(*m_mailHandler);
        return;
    }
    if (then)
        m_mailWaiters.push_back(std::move(then));
    // Callers arriving during a query join its waiters, so one process answers them all.
    if (m_mailQuery)
        return;
    // Asked of the desktop without waiting on the main thread: `xdg-mime` runs shell scripts that may take
    // seconds; the answer comes back through the event loop, and a query that hangs is ended after 2 s.
    auto* query = new QProcess(this);
    m_mailQuery = query;
    // A query still running when the queue goes (the application quits) is ended and waited for: a QProcess
    // destroyed with its program running leaves it behind.
    connect(this, &QObject::destroyed, query, [query] {
        // `destroyed` is emitted before QObject deletes its children, so the process object still
        // exists here.
        if (query->state() != QProcess::NotRunning) {
            query->kill();
            query->waitForFinished(1000);
        }
    });
    QPointer<SummaryQueue> self(this);
    auto finish = [self, query](bool answered) {
        // Lets one answer through per query: the pointer is cleared right below, so a further
        // signal from the same process ends here.
        if (!self || self->m_mailQuery != query)
            return;
        self->m_mailQuery = nullptr;
        // A query killed after its time limit ends as a crash exit and so yields an empty handler,
        // the same as a program that failed.
        const bool ok = answered && query->exitStatus() == QProcess::NormalExit && query->exitCode() == 0;
        const QString handler = ok ? mailHandlerFrom(query->readAllStandardOutput()) : QString();
        // Deletion is deferred because this code runs inside a signal of the process being
        // deleted.
        query->deleteLater();
        // The first answer counts as a change even when it is empty, since an unset optional
        // differs from an empty string.
        const bool changed = self->m_mailHandler != handler;
        self->m_mailHandler = handler;
        self->m_mailHandlerAsked.start();
        // The list is moved out and the cache filled before the callbacks run. A waiter that asks
        // again is then served from the cache and cannot alter the list being walked.
        std::vector<std::function<void(const QString&)>> waiters = std::move(self->m_mailWaiters);
        self->m_mailWaiters.clear();
        for (auto& waiter : waiters)
            waiter(handler);
        // Checked once more, as a waiter may have destroyed the queue.
        if (self && changed)
            emit self->mailHandlerChanged();
    };
    connect(query, &QProcess::finished, this, [finish] { finish(true); });
    connect(query, &QProcess::errorOccurred, this, [finish, query](QProcess::ProcessError error) {
        // A program that could not be started emits no `finished`, so its waiters must be answered
        // from here. After a crash `finished` still follows and gives the answer.
        if (error == QProcess::FailedToStart) {
            finish(false);
        } else if (error == QProcess::Timedout || error == QProcess::Crashed) {
            query->kill();
        }
    });
    // With the query as its context the timer is dropped when the process object is deleted, so a
    // quick answer leaves no late call behind.
    QTimer::singleShot(2000, query, [query] {
        if (query->state() != QProcess::NotRunning)
            query->kill(); // then `finished` reports it as no handler
    });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
}

QString SummaryQueue::followUpButtonTitle()
{
    // The last answer of the desktop; a stale one is asked again in the background (mailHandlerChanged).
    QString handler;
    if (m_options.mailHandler)
        handler = m_options.mailHandler();
    else {
        handler = m_mailHandler.value_or(QString());
        if (!mailHandlerFresh())
            askMailHandlerIn(m_options.mailLaterMs);
    }
    // Empty before the first answer as well as when the desktop names no handler; both get the
    // general title.
    if (handler.isEmpty())
        return QStringLiteral("Open in Mail");
    // Looks up and reads the desktop entry on each call, as only the handler's id is cached.
    const MailHandler described = describeHandler(handler);
    return described.browser ? QStringLiteral("Compose in Gmail") : QStringLiteral("Open in ") + described.name;
}

void SummaryQueue::openMailComposer(const QString& to, const QString& subject, const QString& body)
{
    QPointer<SummaryQueue> self(this);
    withMailHandler([self, to, subject, body](const QString& handler) {
        if (!self)
            return;
        // The same browser test as in `followUpButtonTitle`, so the button's promise and the
        // composer opened agree. An empty handler is no browser and gives no web host.
        const std::optional<QString> web = describeHandler(handler).browser ? std::optional(QStringLiteral("mail.google.com")) : std::nullopt;
        const std::optional<QUrl> address = FollowUp::composeAddress(to, subject, body, web);
        if (!address) {
            qCInfo(lcSummary).noquote() << QStringLiteral("mail: refused an address list that could add headers");
            return;
        }
        // Callable without a check, because the constructor fills in the desktop's opener when the
        // options have none.
        self->m_options.openAddress(*address);
    });
}

void SummaryQueue::openFollowUpInMail(Meeting* meeting)
{
    if (!meeting || !m_attached)
        return;
    const std::optional<FollowUp::Mail> mail = FollowUp::mail(*meeting, summary(*meeting), account());
    if (!mail)
        return;
    QStringList to;
    for (Person* p : mail->recipients)
        to << p->email();
    // Commas separate the recipients in one address list; if `composeAddress` refuses that list,
    // nothing is opened.
    openMailComposer(to.join(QLatin1Char(',')), mail->subject, mail->body);
    emit statusReported(StatusMessage::ok(QStringLiteral("Recap drafted — read it, then send")));
}
