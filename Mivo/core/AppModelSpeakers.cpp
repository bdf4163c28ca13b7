// The application model: finding who of the other side said each line after a call (one person on the page, the
// floor, the floor with voice pitch, or the call track's voices), the speaking-span watcher and the label-list
// refresh. The run belongs to the main thread; diarisation and pitch reading run on the thread pool while it is
// suspended, and after each suspension the capture is tested again and the meeting fetched anew by key.
#include "core/AppModel.h"

#include "core/ProductService.h"
#include "base/Log.h"
#include "library/MeetingStore.h"
#include "speakers/ActiveSpeakerWatcher.h"
#include "speakers/MeetLabels.h"
#include "speakers/SpeakerFloor.h"
#include "speakers/SpeakerNames.h"
#include "speakers/SpeakingSpan.h"
#include "speakers/VoicePitch.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QPointer>
#include <QtConcurrent>
#include <set>
#include <unistd.h>

namespace {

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
    return QtConcurrent::run([work = std::move(work)]() {
        Outcome<T> o;
        try {
            o.value = work();
        } catch (const std::exception& e) {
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
                line.voice.reset();
            }
    return lines;
}

constexpr qint64 kSmallMemory = 12884901888LL;
constexpr qint64 kFirstLabelRefreshMs = 20'000;
constexpr qint64 kLabelRefreshMs = 10'800'000;

} // namespace

void AppModel::setFinding(const QString& key, bool finding)
{
    const bool changed = finding ? !m_findingSpeakers.contains(key) : m_findingSpeakers.contains(key);
    if (!changed)
        return;
    if (finding)
        m_findingSpeakers.insert(key);
    else
        m_findingSpeakers.remove(key);
    emit findingSpeakersChanged();
}

void AppModel::startFindingSpeakers(const QString& key)
{
    Meeting* meeting = store().fetch(key);
    if (!meeting)
        return;
    // Runs on by itself; the task object is not kept.
    [](AppModel* model, Meeting* m) -> QCoro::Task<> { co_await model->findSpeakers(m); }(this, meeting);
}

QCoro::Task<> AppModel::makeRoomForSpeakers()
{
    if (capture().state().isBusy())
        co_return;
    const qint64 memory = qint64(sysconf(_SC_PHYS_PAGES)) * qint64(sysconf(_SC_PAGESIZE));
    if (memory <= 0 || memory >= kSmallMemory)
        co_return;
    if (capture().dropSpeechModel())
        Log::write(QStringLiteral("speakers: let Whisper go first on a small Mac"));
}

QCoro::Task<> AppModel::findSpeakers(Meeting* given)
{
    // Step 1: guards.
    if (!given || !m_speakerModelsReady || capture().state().isBusy() || !given->videoFilename() ||
        !given->transcriptFilename() || m_findingSpeakers.contains(given->key()))
        co_return;
    std::vector<TranscriptLine> lines = transcript(*given);
    if (std::count_if(lines.begin(), lines.end(), [](const TranscriptLine& l) { return l.speaker == TranscriptLine::Speaker::them; }) < 4)
        co_return;
    MeetingStore* store = this->store().meetingStore();
    if (!store)
        co_return;
    QPointer<AppModel> self(this);
    const QString key = given->key();
    const QString movie = store->mediaDirectory() + QLatin1Char('/') + *given->videoFilename();
    Meeting* current = given;
    // After a suspension: the meeting again, or none when a take began or the meeting is gone.
    auto refetch = [&]() -> Meeting* {
        if (!self || capture().state().isBusy())
            return nullptr;
        return this->store().fetch(key);
    };
    const SpeakerTools tools{m_speakerTools.listen ? m_speakerTools.listen
                                                   : [](const QString& path, std::optional<int> expected) {
                                                         return SpeakerFinder::listen(path, expected);
                                                     },
                             m_speakerTools.read ? m_speakerTools.read : &VoicePitch::read};

    // Step 2: the meeting page.
    const int invitees = int(followUpRecipients(*given).size());
    std::vector<SpeakingSpan> spans;
    if (given->speakingJSON())
        spans = SpeakingSpans::decode(given->speakingJSON()->toUtf8()).value_or(std::vector<SpeakingSpan>{});
    double hidden = 0;
    for (const SpeakingSpan& span : SpeakingSpans::blind(spans))
        hidden += span.end - span.start;
    const std::optional<QString> first = myFirstName();
    std::vector<SpeakingSpan> pageSpans;
    for (const SpeakingSpan& span : SpeakingSpans::seen(spans))
        if (!isYou(span.name, first))
            pageSpans.push_back(span);
    pageSpans = SpeakerNames::withoutYou(pageSpans, lines);
    if (hidden > 0)
        Log::write(QString::asprintf("speakers: Meet's window was hidden for %.0f s of the call", hidden));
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
        given->setVoicesJSON(QStringLiteral("[]"));
        this->store().save();
        Log::write(QStringLiteral("speakers: one other person on screen — every line is ") + name + QStringLiteral("'s"));
        co_return;
    }

    std::map<QUuid, QString> kept;
    std::optional<SpeakerFinder::Heard> heard;
    if (!pageNames.empty()) {
        // Step 5: the floor, cut where the voice or its pitch changes too.
        const std::vector<SpeakerFloor::Cut> cuts = SpeakerFloor::cuts(lines, floor);
        std::vector<double> splits;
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
            heard = diarised.value;
            if (heard)
                splits = SpeakerFloor::voiceChanges(heard->turns);
            auto pitchJob = [read = tools.read, movie, cuts] {
                return VoicePitch::confirmed(cuts, [&](double from, double to) { return read(movie, from, to); });
            };
            const Outcome<std::vector<double>> confirmed = co_await offMain(pitchJob);
            if (!self)
                co_return;
            if (confirmed.value)
                splits.insert(splits.end(), confirmed.value->begin(), confirmed.value->end());
            setFinding(key, false);
        }
        current = refetch();
        if (!current)
            co_return;
        SpeakerFloor::Attribution attributed = SpeakerFloor::attribute(lines, floor, SpeakerFloor::Splitting::atVoiceChanges(splits));
        for (const TranscriptLine& line : attributed.lines)
            if (line.speaker == TranscriptLine::Speaker::them && line.who)
                kept[line.id] = *line.who;
        const int open = int(std::count_if(attributed.lines.begin(), attributed.lines.end(), [](const TranscriptLine& l) {
            return l.speaker == TranscriptLine::Speaker::them && l.byHand != true;
        }));
        if (open > 0 && enough(attributed.named, attributed.total)) {
            label(*current, attributed.lines);
            current->setVoicesJSON(QStringLiteral("[]"));
            this->store().save();
            Log::write(QStringLiteral("speakers: named %1 of %2 lines from who Meet showed speaking")
                           .arg(attributed.named)
                           .arg(attributed.total));
            co_return;
        }

        // Step 6: voice pitch names what the floor left open.
        Log::write(QStringLiteral("speakers: Meet named only %1 of %2 lines; listening for voices too")
                       .arg(attributed.named)
                       .arg(attributed.total));
        auto namesJob = [read = tools.read, movie, lines = attributed.lines, kept, floor] {
            const VoicePitch::Reader reader = [&](double from, double to) { return read(movie, from, to); };
            return VoicePitch::names(lines, kept, reader, floor);
        };
        const Outcome<std::map<QUuid, QString>> pitchNames = co_await offMain(namesJob);
        current = refetch();
        if (!current)
            co_return;
        const std::map<QUuid, QString> byPitch = pitchNames.value.value_or(std::map<QUuid, QString>{});
        for (const auto& [id, name] : byPitch)
            kept.emplace(id, name); // a floor name wins over a pitch name
        Log::write(QStringLiteral("speakers: %1 more line(s) named by how they sound").arg(byPitch.size()));
        if (open > 0 && enough(int(kept.size()), open)) {
            label(*current, withKept(attributed.lines, kept));
            current->setVoicesJSON(QStringLiteral("[]"));
            this->store().save();
            Log::write(QStringLiteral("speakers: named %1 of %2 lines from Meet and their voices").arg(kept.size()).arg(open));
            co_return;
        }
        lines = std::move(attributed.lines);
    }

    // Step 7: the call track's voices.
    if (invitees == 1 && pageNames.size() <= 1) {
        current->setVoicesJSON(QStringLiteral("[]"));
        this->store().save();
        co_return;
    }
    setFinding(key, true);
    const QDateTime stepStart = QDateTime::currentDateTime();
    co_await makeRoomForSpeakers();
    if (!self)
        co_return;
    if (!heard) {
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
            Log::write(QStringLiteral("speakers: ") + second.error);
            setFinding(key, false);
            co_return;
        }
        heard = second.value;
    }
    current = refetch();
    if (!current) {
        if (self)
            setFinding(key, false);
        co_return;
    }
    const std::vector<TranscriptLine> assigned = SpeakerNames::assign(lines, heard->turns);
    std::vector<SpeakerNames::Voice> voices = SpeakerNames::voices(assigned, heard->turns, heard->centroids);
    Log::write(QString::asprintf("speakers: %d voice(s) on the call's track in %.0f s", int(voices.size()),
                                 double(stepStart.msecsTo(QDateTime::currentDateTime())) / 1000.0));
    if (voices.size() < 2) {
        if (!kept.empty())
            label(*current, withKept(lines, kept));
        current->setVoicesJSON(QStringLiteral("[]"));
        this->store().save();
        setFinding(key, false);
        co_return;
    }
    std::vector<SpeakerNames::Candidate> known;
    for (Person* person : store->allPeople())
        if (person->voiceprint())
            known.push_back(candidate(*person));
    const std::vector<Person*> recipients = followUpRecipients(*current);
    std::vector<SpeakerNames::Candidate> invited;
    for (Person* person : recipients)
        invited.push_back(candidate(*person));
    std::vector<SpeakerNames::Voice> named = SpeakerNames::name(voices, assigned, invited, known);
    std::vector<SpeakingSpan> floorSpans;
    for (const SpeakerFloor::Stretch& stretch : floor)
        floorSpans.push_back({stretch.name, stretch.start, stretch.end});
    const auto lowerFirst = [](const QString& name) {
        const QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return pieces.isEmpty() ? name.toLower() : pieces.front().toLower();
    };
    for (const auto& [id, pageName] : SpeakerNames::fromMeetingApp(named, heard->turns, floorSpans)) {
        auto voice = std::find_if(named.begin(), named.end(), [id = id](const SpeakerNames::Voice& v) { return v.id == id; });
        if (voice == named.end())
            continue;
        const QString wanted = lowerFirst(pageName);
        Person* match = nullptr;
        for (Person* person : recipients) {
            const QStringList pieces = person->displayName().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if ((pieces.isEmpty() ? QString() : pieces.front().toLower()) == wanted) {
                match = person;
                break;
            }
        }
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
        if (learnt)
            this->store().save();
    }
    const auto withName = std::count_if(named.begin(), named.end(), [](const SpeakerNames::Voice& v) {
        return v.email.has_value() || v.heardName.has_value();
    });
    Log::write(QStringLiteral("speakers: named %1 of %2").arg(withName).arg(named.size()));
    setFinding(key, false);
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
        co_await findSpeakers(meeting);
    } catch (const std::exception& e) {
        Log::write(QStringLiteral("speakers: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Log::write(QStringLiteral("speakers: unknown error"));
    }
    if (!self)
        co_return;
    summaries().refreshAvailability([self, key] {
        if (self)
            self->summaries().takeFiled(self->store().fetch(key));
    });
}

void AppModel::scheduleLabelRefresh()
{
    QPointer<AppModel> self(this);
    auto refresh = [self] {
        if (!self || self->capture().state().isBusy())
            return;
        MeetLabels::refreshIfDue(self->defaults(),
                                 {.source = ProductService::endpoint(self->defaults(), QStringLiteral("/meet-labels.json")),
                                  .network = self->m_network.get()});
    };
    m_labelsToken = TimeSource::shared().schedule(kFirstLabelRefreshMs, [self, refresh] {
        if (!self)
            return;
        refresh();
        self->m_labelsToken = TimeSource::shared().repeat(kLabelRefreshMs, refresh);
    });
}
