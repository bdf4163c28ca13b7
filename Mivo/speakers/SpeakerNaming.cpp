// Speaker naming: finding who of the other side said each line after a call, naming voices and lines by hand, and
// the write-back both share. The finding run belongs to the main thread; diarisation and pitch reading run on the
// thread pool while it is suspended, and after each suspension the capture is asked again and the meeting fetched
// anew by key. The naming by hand runs synchronously: each operation reads the stored transcript and voices
// afresh, changes them and writes them back before it returns.
#include "speakers/SpeakerNaming.h"

#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "speakers/ActiveSpeakerWatcher.h"
#include "speakers/MeetLabels.h"
#include "speakers/SpeakerFloor.h"
#include "speakers/SpeakerNames.h"
#include "speakers/VoicePitch.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>
#include <set>
#include <unistd.h>

namespace {

// Carries the result of a pool job back as plain data: `value` is set on success, and on failure
// it stays empty and `error` holds the text. The caller tests `value` instead of catching
// anything.
template <typename T>
struct Outcome {
    std::optional<T> value;
    QString error;
};

// Runs `work` on the thread pool; its exception becomes the outcome's error text.
template <typename F>
auto offMain(F work) -> QFuture<Outcome<decltype(work())>>
{
    using T = decltype(work());
    // The job is moved into the task, so whatever it needs must be captured by value: the
    // coroutine that started it is suspended meanwhile and its object may be destroyed.
    return QtConcurrent::run([work = std::move(work)]() {
        Outcome<T> o;
        try {
            o.value = work();
        } catch (const std::exception& e) {
            // An exception that left the task would be rethrown where the result is taken, inside
            // the coroutine. Turning it into text here is what lets a failed job count as missing
            // evidence.
            o.error = QString::fromUtf8(e.what());
        } catch (...) {
            o.error = QStringLiteral("unknown error");
        }
        return o;
    });
}

// Whether `named` is at least 80 % of `total`.
bool enough(int named, int total) { return double(named) >= 0.8 * double(total); }

// The lines with the kept names on them (lines named by hand keep theirs) and no voice.
std::vector<TranscriptLine> withKept(std::vector<TranscriptLine> lines, const std::map<QUuid, QString>& kept)
{
    for (TranscriptLine& line : lines)
        if (line.byHand != true)
            if (auto it = kept.find(line.id); it != kept.end()) {
                line.who = it->second;
                // Both callers store an empty voice list right after, so a leftover voice id on
                // the line would refer to nothing.
                line.voice.reset();
            }
    return lines;
}

// The first word of a text (split at spaces, empty pieces dropped), or the text itself when it has none.
QString firstWordOrText(const QString& text)
{
    // "  Anna  Berg" gives "Anna"; a text of blanks only has no pieces and comes back unchanged.
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? text : pieces.front();
}

SpeakerNames::Candidate candidate(const Person& person)
{
    return {person.email(), firstWordOrText(person.displayName()), SpeakerNames::decode(person.voiceprint())};
}

// The speaking spans stored with the meeting; none when there are none or they do not decode.
std::vector<SpeakingSpan> spans(const Meeting& meeting)
{
    if (!meeting.speakingJSON())
        return {};
    return SpeakingSpans::decode(meeting.speakingJSON()->toUtf8()).value_or(std::vector<SpeakingSpan>{});
}

// 12 GiB: 12 × 1024 × 1024 × 1024 bytes. The comparison is strict, so a computer reporting exactly
// this much does not count as small.
constexpr qint64 kSmallMemory = 12884901888LL;
constexpr qint64 kFirstLabelRefreshMs = 20'000;
// Three hours: 3 × 3600 × 1000 ms.
constexpr qint64 kLabelRefreshMs = 10'800'000;

} // namespace

SpeakerNaming::Options::Options() = default;
SpeakerNaming::Options::Options(Options&&) noexcept = default;
SpeakerNaming::Options& SpeakerNaming::Options::operator=(Options&&) noexcept = default;
SpeakerNaming::Options::~Options() = default;

SpeakerNaming::SpeakerNaming(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_modelsReady(SpeakerFinder::isBundled())
{
    // The label refresh dereferences `defaults` without asking. Q_ASSERT is normally compiled out
    // of release builds, so the caller has to guarantee it.
    Q_ASSERT(m_options.defaults);
    // `watcher()` hands out a reference to the pointee, so the pointer must be set once
    // construction ends.
    if (!m_options.watcher)
        m_options.watcher = std::make_unique<ActiveSpeakerWatcher>(ActiveSpeakerWatcher::standardPlatform());
}

SpeakerNaming::~SpeakerNaming()
{
    // The token is that of the first timer or of the repeating one, whichever is live; zero means
    // nothing was scheduled.
    if (m_labelsToken)
        TimeSource::shared().cancel(m_labelsToken);
}

bool SpeakerNaming::captureBusy() const { return m_options.captureBusy && m_options.captureBusy(); }

std::optional<MailAccount> SpeakerNaming::account() const
{
    return m_options.account ? m_options.account() : std::nullopt;
}

// The pointer belongs to the library and holds only until control goes back to the event loop.
// Code that suspends must keep the key and ask here again.
Meeting* SpeakerNaming::meeting(const QString& key) const
{
    Meeting* meeting = m_options.store ? m_options.store->fetch(key) : nullptr;
    return meeting && !meeting->isDeleted() ? meeting : nullptr;
}

void SpeakerNaming::setFinding(const QString& key, bool finding)
{
    // Makes the call idempotent: a key is never listed twice, and the signal goes out only on a
    // real change. The finding run relies on this, as it may switch the state on, off and on
    // again.
    if (finding == m_finding.contains(key))
        return;
    if (finding)
        m_finding.append(key);
    else
        m_finding.removeAll(key);
    emit findingChanged();
}

// The object and the meeting go to the coroutine lambda as parameters, not captures: parameters
// are copied into the coroutine's frame, while the lambda object dies at the end of the statement.
void SpeakerNaming::startFinding(const QString& key)
{
    Meeting* stored = meeting(key);
    if (!stored)
        return;
    // Runs on by itself; the task object is not kept.
    [](SpeakerNaming* naming, Meeting* m) -> QCoro::Task<> { co_await naming->findSpeakers(m); }(this, stored);
}

QCoro::Task<> SpeakerNaming::makeRoomForSpeakers()
{
    if (captureBusy())
        co_return;
    // 2,097,152 pages of 4096 bytes make 8,589,934,592, which is below the limit, so the speech
    // model is let go. sysconf answers -1 on failure; an unknown page count thus gives a negative
    // product, and the check below then drops nothing.
    const qint64 memory = m_options.physicalMemory ? m_options.physicalMemory()
                                                   : qint64(sysconf(_SC_PHYS_PAGES)) * qint64(sysconf(_SC_PAGESIZE));
    if (memory <= 0 || memory >= kSmallMemory)
        co_return;
    if (m_options.dropSpeechModel && m_options.dropSpeechModel())
        qCInfo(lcSpeakers).noquote() << QStringLiteral("let Whisper go first on a small computer");
}

// To be called once: a second call would overwrite the token, and the first timer could no longer
// be cancelled.
void SpeakerNaming::scheduleLabelRefresh()
{
    QPointer<SpeakerNaming> self(this);
    auto refresh = [self] {
        // A refresh that falls into a take is skipped, not postponed; the next chance is the next
        // tick, three hours later.
        if (!self || self->captureBusy())
            return;
        MeetLabels::Options download;
        download.source = self->m_options.labelSource ? self->m_options.labelSource() : QUrl();
        download.network = self->m_options.network;
        MeetLabels::refreshIfDue(*self->m_options.defaults, download);
    };
    m_labelsToken = TimeSource::shared().schedule(kFirstLabelRefreshMs, [self, refresh] {
        if (!self)
            return;
        refresh();
        // The one-shot timer has fired, so its token is replaced by the repeating one, which the
        // destructor then cancels. Ticks come at 20 s, then at 3 h 20 s, and so on.
        self->m_labelsToken = TimeSource::shared().repeat(kLabelRefreshMs, refresh);
    });
}

// Tries the cheapest evidence first: a single name on the page, then the floor, then pitch, then
// diarised voices. The first stage that names enough lines writes its result and ends the run.
// After every `co_await` the object may be gone, so `self` is tested before any member is touched.
QCoro::Task<> SpeakerNaming::findSpeakers(Meeting* given)
{
    // Step 1: guards.
    if (!given || !m_modelsReady || captureBusy() || !given->videoFilename() || !given->transcriptFilename() ||
        m_finding.contains(given->key()))
        co_return;
    // This one read serves the whole run. `transcript` gives new ids at each read, so reading
    // again later would break every lookup in `kept`, which goes by line id.
    std::vector<TranscriptLine> lines = transcript(*given);
    // With three lines of the other side the run ends here; with four it goes on.
    if (std::count_if(lines.begin(), lines.end(), [](const TranscriptLine& l) { return l.speaker == TranscriptLine::Speaker::them; }) < 4)
        co_return;
    MeetingStore* store = m_options.store;
    if (!store)
        co_return;
    QPointer<SpeakerNaming> self(this);
    // The key and the path are copied now because `given` must not be used after a suspension.
    const QString key = given->key();
    const QString movie = store->mediaDirectory() + QLatin1Char('/') + *given->videoFilename();
    Meeting* current = given;
    // After a suspension: the meeting again, or none when a take began or the meeting is gone.
    auto refetch = [&]() -> Meeting* {
        // `self` comes first, since `captureBusy` is a member call. A null answer tells the caller
        // to leave without writing.
        if (!self || captureBusy())
            return nullptr;
        return meeting(key);
    };
    // Copied once on the main thread, so the pool jobs never read `m_tools` and a later `setTools`
    // does not change a run under way.
    const Tools tools{m_tools.listen ? m_tools.listen
                                     : [](const QString& path, std::optional<int> expected) {
                                           return SpeakerFinder::listen(path, expected);
                                       },
                      m_tools.read ? m_tools.read : &VoicePitch::read};

    // Step 2: the meeting page.
    const int invitees = int(recipients(*given).size());
    // Summed for the log only; blind spans take no part in the naming.
    double hidden = 0;
    for (const SpeakingSpan& span : SpeakingSpans::blind(spans(*given)))
        hidden += span.end - span.start;
    const std::vector<SpeakingSpan> pageSpans = SpeakerNames::withoutYou(spansOfOthers(*given), lines);
    if (hidden > 0)
        qCInfo(lcSpeakers).noquote() << QString::asprintf("Meet's window was hidden for %.0f s of the call", hidden);
    // A set, so someone who spoke in twenty spans still counts as one name.
    std::set<QString> pageNames;
    for (const SpeakingSpan& span : pageSpans)
        pageNames.insert(span.name);
    const std::vector<SpeakerFloor::Stretch> floor = SpeakerFloor::holders(pageSpans, SpeakerFloor::speech(lines));

    // Step 3: one person on the page. Lines named by hand keep their names.
    if (pageNames.size() == 1 && invitees < 2) {
        const QString name = *pageNames.begin();
        for (TranscriptLine& line : lines)
            if (line.speaker == TranscriptLine::Speaker::them && line.byHand != true)
                line.who = name;
        label(*given, lines);
        // An empty list is not the same as no value: it marks the meeting as worked through, and
        // `mightHaveSeveralSpeakers` then stops offering the search.
        given->setVoicesJSON(QStringLiteral("[]"));
        // Nothing has suspended up to here, so `given` is still valid and needs no fetching again.
        store->save();
        qCInfo(lcSpeakers).noquote() << QStringLiteral("one other person on screen — every line is ") + name + QStringLiteral("'s");
        co_return;
    }

    // Names by line id, gathered from the floor and then from pitch. Where these stages name too
    // few lines, the names are carried on and take precedence over the voice labels at the end.
    std::map<QUuid, QString> kept;
    // Outlives the floor stage so that a diarisation done there is reused for the voices instead
    // of running twice.
    std::optional<SpeakerFinder::Heard> heard;
    if (!pageNames.empty()) {
        // Step 5: the floor, cut where the voice or its pitch changes too.
        const std::vector<SpeakerFloor::Cut> cuts = SpeakerFloor::cuts(lines, floor);
        std::vector<double> splits;
        // Without cuts there is nothing to confirm, so neither slow job runs and the attribution
        // works with an empty list of splits.
        if (!cuts.empty()) {
            setFinding(key, true);
            co_await makeRoomForSpeakers();
            if (!self)
                co_return;
            const int expected = int(pageNames.size());
            auto listenJob = [listen = tools.listen, movie, expected] { return listen(movie, expected); };
            const Outcome<SpeakerFinder::Heard> diarised = co_await offMain(listenJob);
            if (!self)
                co_return;
            // A failed diarisation is tolerated here: `splits` may still get cuts confirmed by
            // pitch, and the voices stage listens again because `heard` stayed empty.
            heard = diarised.value;
            if (heard)
                splits = SpeakerFloor::voiceChanges(heard->turns);
            auto pitchJob = [read = tools.read, movie, cuts] {
                return VoicePitch::confirmed(cuts, [&](double from, double to) { return read(movie, from, to); });
            };
            const Outcome<std::vector<double>> confirmed = co_await offMain(pitchJob);
            if (!self)
                co_return;
            // Appended behind the voice changes, so the combined list is not in time order.
            if (confirmed.value)
                splits.insert(splits.end(), confirmed.value->begin(), confirmed.value->end());
            // Cleared before the refetch, so the early return below leaves no key behind in
            // `finding`.
            setFinding(key, false);
        }
        current = refetch();
        if (!current)
            co_return;
        SpeakerFloor::Attribution attributed = SpeakerFloor::attribute(lines, floor, SpeakerFloor::Splitting::atVoiceChanges(splits));
        for (const TranscriptLine& line : attributed.lines)
            if (line.speaker == TranscriptLine::Speaker::them && line.who)
                kept[line.id] = *line.who;
        // Counts the other side's lines that are not named by hand, whether or not the floor has
        // named them.
        const int open = int(std::count_if(attributed.lines.begin(), attributed.lines.end(), [](const TranscriptLine& l) {
            return l.speaker == TranscriptLine::Speaker::them && l.byHand != true;
        }));
        // `enough(0, 0)` is true because 0 >= 0, hence the separate test for open lines. Of 10
        // lines, 8 named suffice and 7 do not.
        if (open > 0 && enough(attributed.named, attributed.total)) {
            label(*current, attributed.lines);
            current->setVoicesJSON(QStringLiteral("[]"));
            store->save();
            qCInfo(lcSpeakers).noquote()
                << QStringLiteral("named %1 of %2 lines from who Meet showed speaking").arg(attributed.named).arg(attributed.total);
            co_return;
        }

        // Step 6: voice pitch names what the floor left open.
        qCInfo(lcSpeakers).noquote()
            << QStringLiteral("Meet named only %1 of %2 lines; listening for voices too").arg(attributed.named).arg(attributed.total);
        // Lines, names and floor are copied into the job, so the main thread can go on changing
        // its own without a data race.
        auto namesJob = [read = tools.read, movie, lines = attributed.lines, kept, floor] {
            const VoicePitch::Reader reader = [&](double from, double to) { return read(movie, from, to); };
            return VoicePitch::names(lines, kept, reader, floor);
        };
        const Outcome<std::map<QUuid, QString>> pitchNames = co_await offMain(namesJob);
        current = refetch();
        if (!current)
            co_return;
        // A failed pitch job counts as one that named nothing, and the run goes on.
        const std::map<QUuid, QString> byPitch = pitchNames.value.value_or(std::map<QUuid, QString>{});
        // `emplace` leaves an existing entry alone, which is what gives the floor its precedence;
        // assigning with `[]` would reverse it.
        for (const auto& [id, name] : byPitch)
            kept.emplace(id, name); // a floor name wins over a pitch name
        qCInfo(lcSpeakers).noquote() << QStringLiteral("%1 more line(s) named by how they sound").arg(byPitch.size());
        if (open > 0 && enough(int(kept.size()), open)) {
            label(*current, withKept(attributed.lines, kept));
            current->setVoicesJSON(QStringLiteral("[]"));
            store->save();
            qCInfo(lcSpeakers).noquote() << QStringLiteral("named %1 of %2 lines from Meet and their voices").arg(kept.size()).arg(open);
            co_return;
        }
        // The ids in `kept` were taken from these lines, so the voices stage must work on them and
        // not on the ones read at the start.
        lines = std::move(attributed.lines);
    }

    // Step 7: the call track's voices.
    if (invitees == 1 && pageNames.size() <= 1) {
        // One invitee and at most one name on the page leave nobody to tell apart, so the track is
        // not diarised.
        current->setVoicesJSON(QStringLiteral("[]"));
        store->save();
        co_return;
    }
    setFinding(key, true);
    const QDateTime stepStart = QDateTime::currentDateTime();
    co_await makeRoomForSpeakers();
    if (!self)
        co_return;
    if (!heard) {
        // Names on the page count before invitees: 3 names and 5 invitees expect 3 voices, 1 name
        // and 4 invitees expect 4. With neither at two or more, the number is left open.
        std::optional<int> expected;
        if (pageNames.size() >= 2)
            expected = int(pageNames.size());
        else if (invitees >= 2)
            expected = invitees;
        auto listenJob = [listen = tools.listen, movie, expected] { return listen(movie, expected); };
        const Outcome<SpeakerFinder::Heard> second = co_await offMain(listenJob);
        if (!self)
            co_return;
        if (!second.value) {
            qCWarning(lcSpeakers).noquote() << second.error;
            // Nothing is written on failure: transcript and stored voices stay as they were.
            setFinding(key, false);
            co_return;
        }
        heard = second.value;
    }
    current = refetch();
    if (!current) {
        // `refetch` also answers null when the object is gone, so `self` is asked before the state
        // is cleared.
        if (self)
            setFinding(key, false);
        co_return;
    }
    const std::vector<TranscriptLine> assigned = SpeakerNames::assign(lines, heard->turns);
    std::vector<SpeakerNames::Voice> voices = SpeakerNames::voices(assigned, heard->turns, heard->centroids);
    qCInfo(lcSpeakers).noquote() << QString::asprintf("%d voice(s) on the call's track in %.0f s", int(voices.size()),
                                                      double(stepStart.msecsTo(QDateTime::currentDateTime())) / 1000.0);
    // A single voice separates nobody, so only names already kept from floor and pitch are
    // written.
    if (voices.size() < 2) {
        if (!kept.empty())
            label(*current, withKept(lines, kept));
        current->setVoicesJSON(QStringLiteral("[]"));
        store->save();
        setFinding(key, false);
        co_return;
    }
    // `known` holds everyone in the library with a voiceprint, while `invited` holds this
    // meeting's people with or without one.
    std::vector<SpeakerNames::Candidate> known;
    for (Person* person : store->allPeople())
        if (person->voiceprint())
            known.push_back(candidate(*person));
    const std::vector<Person*> people = recipients(*current);
    std::vector<SpeakerNames::Candidate> invited;
    for (Person* person : people)
        invited.push_back(candidate(*person));
    std::vector<SpeakerNames::Voice> named = SpeakerNames::name(voices, assigned, invited, known);
    std::vector<SpeakingSpan> floorSpans;
    for (const SpeakerFloor::Stretch& stretch : floor)
        floorSpans.push_back({stretch.name, stretch.start, stretch.end});
    const auto lowerFirst = [](const QString& name) {
        const QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return pieces.isEmpty() ? name.toLower() : pieces.front().toLower();
    };
    // Runs after the naming by voice and overwrites it: where the page's floor points to a name
    // for a voice, that name replaces the earlier email, heard name and reason.
    for (const auto& [id, pageName] : SpeakerNames::fromMeetingApp(named, heard->turns, floorSpans)) {
        auto voice = std::find_if(named.begin(), named.end(), [id = id](const SpeakerNames::Voice& v) { return v.id == id; });
        if (voice == named.end())
            continue;
        const QString wanted = lowerFirst(pageName);
        Person* match = nullptr;
        for (Person* person : people) {
            const QStringList pieces = person->displayName().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Only first words are compared, in lower case: "Anna Berg" on the page matches an
            // invitee whose display name is "anna". If several match, the first in the list is
            // taken.
            if ((pieces.isEmpty() ? QString() : pieces.front().toLower()) == wanted) {
                match = person;
                break;
            }
        }
        // Exactly one of the two is set: the email when an invitee matched, otherwise the name as
        // the page showed it.
        voice->email = match ? std::optional<QString>(match->email()) : std::nullopt;
        voice->heardName = match ? std::nullopt : std::optional<QString>(pageName);
        voice->how = QStringLiteral("meeting");
    }
    // Voiceprints are learnt from introductions only once the transcript and the voices are written.
    if (save(named, assigned, *current, kept)) {
        bool learnt = false;
        for (const SpeakerNames::Voice& voice : named)
            if (voice.how == QLatin1String("introduction")) {
                learn(voice);
                learnt = true;
            }
        // `save` has already stored the library once; the voiceprints changed after that and need
        // a second save.
        if (learnt)
            store->save();
    }
    const auto withName = std::count_if(named.begin(), named.end(), [](const SpeakerNames::Voice& v) {
        return v.email.has_value() || v.heardName.has_value();
    });
    qCInfo(lcSpeakers).noquote() << QStringLiteral("named %1 of %2").arg(withName).arg(named.size());
    // Reached whether or not the write succeeded, so the meeting never stays listed as being
    // searched.
    setFinding(key, false);
}

std::vector<TranscriptLine> SpeakerNaming::transcript(const Meeting& meeting)
{
    MeetingStore* store = m_options.store;
    if (!meeting.transcriptFilename() || !store)
        return {};
    const QString path = store->mediaDirectory() + QLatin1Char('/') + *meeting.transcriptFilename();
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QDateTime stamp = info.lastModified();
    // A cached entry counts only if both path and modification time still match, so a transcript
    // replaced or edited on disk is read again.
    if (auto it = m_transcripts.find(meeting.key());
        it != m_transcripts.end() && it->second.file == path && it->second.stamp == stamp) {
        // Fresh ids at every read, as for a file read anew.
        std::vector<TranscriptLine> lines = it->second.lines;
        for (TranscriptLine& line : lines)
            line.id = QUuid::createUuid();
        return lines;
    }
    std::vector<TranscriptLine> lines = TranscriptFile::read(path);
    m_transcripts[meeting.key()] = {path, stamp, lines};
    return lines;
}

std::vector<Person*> SpeakerNaming::recipients(const Meeting& meeting) const
{
    return MeetingPeople::others(meeting, account());
}

std::vector<SpeakingSpan> SpeakerNaming::spansOfOthers(const Meeting& meeting) const
{
    const std::optional<QString> first = MeetingPeople::myFirstName(account());
    std::vector<SpeakingSpan> out;
    for (const SpeakingSpan& span : SpeakingSpans::seen(spans(meeting)))
        if (!MeetingPeople::isYou(span.name, first))
            out.push_back(span);
    return out;
}

bool SpeakerNaming::mightHaveSeveralSpeakers(const Meeting& meeting) const
{
    if (!meeting.videoFilename() || meeting.voicesJSON())
        return false;
    // No known people also answers true, as the number of speakers is then open: 0 gives true, 1
    // false, 2 true.
    return recipients(meeting).size() != 1;
}

std::vector<Person*> SpeakerNaming::voiceCandidates(const Meeting& meeting) const
{
    std::vector<Person*> invited = recipients(meeting);
    if (!invited.empty())
        return invited;
    std::vector<Person*> out;
    MeetingStore* store = m_options.store;
    if (!store)
        return out;
    std::optional<QString> excluding;
    if (const std::optional<MailAccount> signedIn = account())
        excluding = signedIn->email;
    for (const MeetingStore::PersonMeetings& entry : store->peopleDirectory(excluding)) {
        // Counted before adding, so the list ends at eight entries in the directory's order.
        if (out.size() == 8)
            break;
        out.push_back(entry.person);
    }
    return out;
}

std::optional<std::vector<SpeakerNames::Voice>> SpeakerNaming::voices(const Meeting& meeting)
{
    if (!meeting.voicesJSON())
        return std::nullopt;
    return SpeakerNames::VoicesJSON::decode(meeting.voicesJSON()->toUtf8());
}

std::vector<TranscriptLine> SpeakerNaming::youNamed(std::vector<TranscriptLine> lines) const
{
    const std::optional<QString> first = MeetingPeople::myFirstName(account());
    // Changes a copy on its way to the file: the caller's lines keep the original name until they
    // are read again.
    for (TranscriptLine& line : lines)
        if (line.speaker == TranscriptLine::Speaker::them && line.who && *line.who != QLatin1String("You") &&
            MeetingPeople::isYou(*line.who, first))
            line.who = QStringLiteral("You");
    return lines;
}

bool SpeakerNaming::writeTranscript(Meeting& meeting, const std::vector<TranscriptLine>& lines)
{
    MeetingStore* store = m_options.store;
    if (!meeting.transcriptFilename() || !store)
        return false;
    const QString path = store->mediaDirectory() + QLatin1Char('/') + *meeting.transcriptFilename();
    const TranscriptFile::WriteResult written = TranscriptFile::write(path, youNamed(lines));
    if (!written.written) {
        qCWarning(lcSpeakers).noquote() << QStringLiteral("couldn't save the transcript — ") + written.error;
        return false;
    }
    // Dropped explicitly, because two writes in quick succession can carry the same modification
    // time, and the stamp alone would then let old lines through.
    m_transcripts.erase(meeting.key());
    return true;
}

// The signals go out only after the file is written, so a view that reads at once gets the new
// names.
bool SpeakerNaming::label(Meeting& meeting, const std::vector<TranscriptLine>& lines)
{
    if (!writeTranscript(meeting, lines))
        return false;
    emit transcriptWritten(meeting.key());
    emit contentChanged(meeting.key());
    return true;
}

void SpeakerNaming::learn(const SpeakerNames::Voice& voice)
{
    // Only a voice tied to a person and with a centroid can teach. The change stays in memory, so
    // the caller has to save the library afterwards.
    if (!voice.email || voice.centroid.empty())
        return;
    MeetingStore* store = m_options.store;
    Person* person = store ? store->personWithEmail(*voice.email) : nullptr;
    if (!person)
        return;
    const std::vector<float> print = SpeakerNames::learned(SpeakerNames::decode(person->voiceprint()), voice.centroid);
    person->setVoiceprint(SpeakerNames::encode(print));
}

// Names are laid on in layers: first by voice, then the kept names over them, then the floor for
// lines still without one. Lines named by hand are skipped by the last two layers.
bool SpeakerNaming::save(const std::vector<SpeakerNames::Voice>& voices, const std::vector<TranscriptLine>& lines,
                         Meeting& meeting, const std::map<QUuid, QString>& keeping)
{
    MeetingStore* store = m_options.store;
    std::map<QString, QString> names;
    for (const SpeakerNames::Voice& voice : voices) {
        if (!voice.email)
            continue;
        Person* person = store ? store->personWithEmail(*voice.email) : nullptr;
        // Without a stored person the email itself serves as the name.
        names[*voice.email] = firstWordOrText(person ? person->displayName() : *voice.email);
    }
    std::vector<TranscriptLine> labelled = SpeakerNames::label(lines, voices, names);
    for (TranscriptLine& line : labelled)
        if (line.byHand != true)
            if (auto kept = keeping.find(line.id); kept != keeping.end())
                line.who = kept->second;

    // Unnamed lines of the other side take the floor's holder over their time.
    const std::vector<SpeakerFloor::Stretch> holders = SpeakerFloor::holders(spansOfOthers(meeting), SpeakerFloor::speech(lines));
    for (TranscriptLine& line : labelled) {
        if (line.speaker != TranscriptLine::Speaker::them || line.who || line.byHand == true)
            continue;
        const bool timed = line.words && !line.words->empty();
        // A line with word times spans from its first word's start to its last word's end. One
        // without is taken as three seconds long: a start of 12 gives 12 to 15.
        const double from = timed ? line.words->front().s : line.start;
        const double to = timed ? line.words->back().e : line.start + 3;
        if (const auto owner = SpeakerFloor::owner(from, to, holders))
            line.who = owner->name;
    }

    if (!meeting.transcriptFilename() || !store)
        return false;
    // Encoded before the file is touched, so a failure here leaves transcript and voices unchanged
    // and still matching.
    const std::optional<QByteArray> voicesJSON = SpeakerNames::VoicesJSON::encode(voices);
    if (!voicesJSON)
        return false;
    if (!writeTranscript(meeting, labelled))
        return false;
    // Set only after the transcript is written; the other order could leave new voices beside old
    // line names.
    meeting.setVoicesJSON(QString::fromUtf8(*voicesJSON));
    store->save();
    emit contentChanged(meeting.key());
    return true;
}

bool SpeakerNaming::nameVoice(Meeting& meeting, int voice, Person* person)
{
    // A decoded copy: the edits below reach the meeting only through `save`, so an early return
    // changes nothing.
    std::optional<std::vector<SpeakerNames::Voice>> stored = voices(meeting);
    if (!stored)
        return false;
    auto named = std::find_if(stored->begin(), stored->end(), [&](const SpeakerNames::Voice& v) { return v.id == voice; });
    if (named == stored->end())
        return false;
    if (person) {
        // A person holds at most one voice: if voice 1 was theirs and voice 2 is now given to
        // them, voice 1 loses its email.
        for (SpeakerNames::Voice& other : *stored)
            if (&other != &*named && other.email == person->email()) {
                other.email.reset();
                other.how.reset();
            }
        named->email = person->email();
        named->heardName.reset();
        named->how = QStringLiteral("you");
    } else {
        named->email.reset();
        named->how.reset();
        named->heardName.reset();
    }
    const std::vector<TranscriptLine> lines = transcript(meeting);
    // Learnt only once the transcript and the voices are written, so a failed save teaches nothing.
    const SpeakerNames::Voice learnt = *named;
    if (!save(*stored, lines, meeting, {}))
        return false;
    if (person) {
        learn(learnt);
        // `store` needs no check here, since `save` answers false without one.
        m_options.store->save();
    }
    return true;
}

bool SpeakerNaming::renameSpeaker(Meeting& meeting, const TranscriptLine& line, const QString& newName, bool allLines)
{
    const QString name = newName.trimmed();
    if (name.isEmpty() || line.speaker != TranscriptLine::Speaker::them)
        return false;
    std::vector<TranscriptLine> lines = transcript(meeting);
    // When the line's voice is in the stored list, the voice itself is renamed and its lines
    // follow through `save`. Without a voice, or with one no longer stored, the code falls through
    // to changing the lines directly.
    if (allLines && line.voice) {
        std::optional<std::vector<SpeakerNames::Voice>> stored = voices(meeting);
        auto voice = stored ? std::find_if(stored->begin(), stored->end(),
                                           [&](const SpeakerNames::Voice& v) { return v.id == *line.voice; })
                            : std::vector<SpeakerNames::Voice>::iterator{};
        // `stored` is tested first because `voice` is a default iterator without it and must not
        // be compared.
        if (stored && voice != stored->end()) {
            Person* person = nullptr;
            // The whole display name must match, ignoring case; "Priya" does not find "Priya Rao"
            // and is kept as a heard name.
            for (Person* p : voiceCandidates(meeting))
                if (p->displayName().compare(name, Qt::CaseInsensitive) == 0) {
                    person = p;
                    break;
                }
            voice->email = person ? std::optional<QString>(person->email()) : std::nullopt;
            voice->heardName = person ? std::nullopt : std::optional<QString>(name);
            voice->how = QStringLiteral("you");
            const SpeakerNames::Voice learnt = *voice;
            if (!save(*stored, lines, meeting, {}))
                return false;
            if (person) {
                learn(learnt);
                m_options.store->save();
            }
            // `save` emits only `contentChanged`, so the signal that makes views read the
            // transcript again is sent here.
            emit transcriptWritten(meeting.key());
            qCInfo(lcSpeakers).noquote() << QStringLiteral("renamed a voice by hand");
            return true;
        }
    }
    QString kind;
    if (allLines) {
        // Voice and old name must both match, and two empty values count as equal: renaming an
        // unnamed line without a voice renames all such lines not named by hand.
        for (TranscriptLine& l : lines)
            if (l.speaker == TranscriptLine::Speaker::them && l.byHand != true && l.voice == line.voice && l.who == line.who)
                l.who = name;
        kind = QStringLiteral("every line");
    } else {
        // Start and text identify the line, because its id was renewed by the read above. Only the
        // first match changes, and `byHand` then shields it from later finding runs.
        for (TranscriptLine& l : lines)
            if (l.speaker == TranscriptLine::Speaker::them && l.start == line.start && l.text == line.text) {
                l.who = name;
                l.byHand = true;
                break;
            }
        kind = QStringLiteral("one line");
    }
    if (!label(meeting, lines))
        return false;
    qCInfo(lcSpeakers).noquote() << QStringLiteral("renamed ") + kind + QStringLiteral(" by hand");
    return true;
}
