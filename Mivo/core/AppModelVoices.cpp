// The application model: naming voices and lines by hand, and the write-back helpers that speaker finding shares
// (label, learn, save). Everything here runs on the main thread, synchronously: each operation reads the stored
// transcript and voices afresh, changes them and writes them back before it returns.
#include "core/AppModel.h"

#include "base/Log.h"
#include "library/MeetingStore.h"
#include "speakers/SpeakerFloor.h"
#include "speakers/SpeakerNames.h"
#include "speakers/SpeakingSpan.h"
#include "summaries/FollowUp.h"

#include <QFileInfo>

namespace {

// The first word of a text (split at spaces, empty pieces dropped), or the text itself when it has none.
QString firstWord(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? text : pieces.front();
}

// Narrows the signed-in account to the address and name that FollowUp works with; signed out stays
// nullopt.
std::optional<MailAccount> mailAccount(const std::optional<GoogleAccount>& account)
{
    if (!account)
        return std::nullopt;
    return MailAccount{account->email, account->name};
}

} // namespace

// Reads a meeting's transcript through a cache keyed by meeting. An entry counts only while both
// the path and the file's modification time match, so a file changed on disk is read again.
// Callers get their own copy and may change it freely; a missing file name, store or file gives an
// empty list.
std::vector<TranscriptLine> AppModel::transcript(const Meeting& meeting)
{
    MeetingStore* store = this->store().meetingStore();
    if (!meeting.transcriptFilename() || !store)
        return {};
    const QString path = store->mediaDirectory() + QLatin1Char('/') + *meeting.transcriptFilename();
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QDateTime stamp = info.lastModified();
    if (auto it = m_transcripts.find(meeting.key());
        it != m_transcripts.end() && it->second.file == path && it->second.stamp == stamp) {
        // Fresh ids at every read, as for a file read anew.
        std::vector<TranscriptLine> lines = it->second.lines;
        for (TranscriptLine& line : lines)
            line.id = QUuid::createUuid();
        return lines;
    }
    std::vector<TranscriptLine> lines = TranscriptFile::read(path);
    // The stamp was taken before the read, so a file changed during the read shows a newer time at
    // the next call and is read once more.
    m_transcripts[meeting.key()] = {path, stamp, lines};
    return lines;
}

std::vector<Person*> AppModel::followUpRecipients(const Meeting& meeting) const
{
    return FollowUp::recipients(meeting, mailAccount(m_account));
}

std::optional<QString> AppModel::myFirstName() const
{
    return FollowUp::myFirstName(mailAccount(m_account));
}

bool AppModel::isYou(const QString& name, const std::optional<QString>& firstName)
{
    return FollowUp::isYou(name, firstName);
}

// False without a video, or once voices are stored. Otherwise only a single recipient rules out
// several speakers: none means the people are unknown and gives true, one gives false, three give
// true.
bool AppModel::mightHaveSeveralSpeakers(const Meeting& meeting) const
{
    if (!meeting.videoFilename() || meeting.voicesJSON())
        return false;
    return followUpRecipients(meeting).size() != 1;
}

// Offers the meeting's own recipients when there are any, and otherwise the first eight people of
// the directory, leaving out the signed-in account's address.
std::vector<Person*> AppModel::voiceCandidates(const Meeting& meeting) const
{
    std::vector<Person*> recipients = followUpRecipients(meeting);
    if (!recipients.empty())
        return recipients;
    std::vector<Person*> out;
    MeetingStore* store = this->store().meetingStore();
    if (!store)
        return out;
    std::optional<QString> excluding;
    if (m_account)
        excluding = m_account->email;
    for (const MeetingStore::PersonMeetings& entry : store->peopleDirectory(excluding)) {
        if (out.size() == 8)
            break;
        out.push_back(entry.person);
    }
    return out;
}

std::optional<std::vector<SpeakerNames::Voice>> AppModel::voices(const Meeting& meeting)
{
    if (!meeting.voicesJSON())
        return std::nullopt;
    return SpeakerNames::VoicesJSON::decode(meeting.voicesJSON()->toUtf8());
}

// Uses the first word of the display name, so "Anna Berg" becomes "Anna", together with the
// decoded voiceprint.
SpeakerNames::Candidate AppModel::candidate(const Person& person)
{
    return {person.email(), firstWord(person.displayName()), SpeakerNames::decode(person.voiceprint())};
}

// Changes only named lines of the other side whose name isYou() accepts. It works on its own copy,
// so the caller's lines keep their names.
std::vector<TranscriptLine> AppModel::youNamed(std::vector<TranscriptLine> lines) const
{
    const std::optional<QString> first = myFirstName();
    for (TranscriptLine& line : lines)
        if (line.speaker == TranscriptLine::Speaker::them && line.who && *line.who != QLatin1String("You") &&
            isYou(*line.who, first))
            line.who = QStringLiteral("You");
    return lines;
}

// Replaces the transcript file and reports whether that worked. Callers go on to change voices or
// announce anything only after true.
bool AppModel::writeTranscript(Meeting& meeting, const std::vector<TranscriptLine>& lines)
{
    MeetingStore* store = this->store().meetingStore();
    if (!meeting.transcriptFilename() || !store)
        return false;
    const QString path = store->mediaDirectory() + QLatin1Char('/') + *meeting.transcriptFilename();
    const TranscriptFile::WriteResult written = TranscriptFile::write(path, youNamed(lines));
    if (!written.written) {
        Log::write(QStringLiteral("speakers: couldn't save the transcript — ") + written.error);
        return false;
    }
    // The cached lines predate this write. A rewrite within the file system's time resolution
    // could leave the stamp unchanged, so the entry is dropped rather than left to the stamp
    // check.
    m_transcripts.erase(meeting.key());
    return true;
}

// Saves changed lines without touching the stored voices; the revision, the recordings and the
// search follow only after a successful write.
bool AppModel::label(Meeting& meeting, const std::vector<TranscriptLine>& lines)
{
    if (!writeTranscript(meeting, lines))
        return false;
    raiseTranscriptRevision();
    reloadRecordings();
    refreshSearch(false);
    return true;
}

// Updates the person's voiceprint from the stored print and this voice's centroid. It does not
// save the store, which is left to the caller. A voice without an address or centroid, or with an
// address the store does not know, teaches nothing.
void AppModel::learn(const SpeakerNames::Voice& voice)
{
    if (!voice.email || voice.centroid.empty())
        return;
    MeetingStore* store = this->store().meetingStore();
    Person* person = store ? store->personWithEmail(*voice.email) : nullptr;
    if (!person)
        return;
    const std::vector<float> print = SpeakerNames::learned(SpeakerNames::decode(person->voiceprint()), voice.centroid);
    person->setVoiceprint(SpeakerNames::encode(print));
}

// Names the lines from the voices, puts back the names in keeping, fills the remaining gaps from
// the speaking spans, then writes the transcript and last the voices. The keys in keeping are line
// ids, and transcript() gives new ids at each read, so they must come from the same read as lines.
bool AppModel::save(const std::vector<SpeakerNames::Voice>& voices, const std::vector<TranscriptLine>& lines,
                    Meeting& meeting, const std::map<QUuid, QString>& keeping)
{
    MeetingStore* store = this->store().meetingStore();
    std::map<QString, QString> names;
    for (const SpeakerNames::Voice& voice : voices) {
        if (!voice.email)
            continue;
        Person* person = store ? store->personWithEmail(*voice.email) : nullptr;
        // An address with no known person stands in for the name, and comes through whole because
        // it has no spaces.
        names[*voice.email] = firstWord(person ? person->displayName() : *voice.email);
    }
    std::vector<TranscriptLine> labelled = SpeakerNames::label(lines, voices, names);
    // byHand is optional, and unset counts as not named by hand. Names the user gave to single
    // lines are not overwritten from keeping.
    for (TranscriptLine& line : labelled)
        if (line.byHand != true)
            if (auto kept = keeping.find(line.id); kept != keeping.end())
                line.who = kept->second;

    // Unnamed lines of the other side take the floor's holder over their time.
    std::vector<SpeakingSpan> spans;
    if (meeting.speakingJSON())
        spans = SpeakingSpans::decode(meeting.speakingJSON()->toUtf8()).value_or(std::vector<SpeakingSpan>{});
    const std::optional<QString> first = myFirstName();
    std::vector<SpeakingSpan> seen;
    // Spans that carry the user's own name are left out, so the user cannot become the holder for
    // a line of the other side.
    for (const SpeakingSpan& span : SpeakingSpans::seen(spans))
        if (!isYou(span.name, first))
            seen.push_back(span);
    const std::vector<SpeakerFloor::Stretch> holders = SpeakerFloor::holders(seen, SpeakerFloor::speech(lines));
    for (TranscriptLine& line : labelled) {
        if (line.speaker != TranscriptLine::Speaker::them || line.who || line.byHand == true)
            continue;
        const bool timed = line.words && !line.words->empty();
        // Word times give the exact stretch, from the start of the first word to the end of the
        // last. A line without words is taken to last 3: one starting at 12 is matched against 12
        // to 15.
        const double from = timed ? line.words->front().s : line.start;
        const double to = timed ? line.words->back().e : line.start + 3;
        if (const auto owner = SpeakerFloor::owner(from, to, holders))
            line.who = owner->name;
    }

    if (!meeting.transcriptFilename() || !store)
        return false;
    // Encoded before anything is written, so a failure here leaves the transcript file as it was.
    const std::optional<QByteArray> voicesJSON = SpeakerNames::VoicesJSON::encode(voices);
    if (!voicesJSON)
        return false;
    if (!writeTranscript(meeting, labelled))
        return false;
    // Set only after the transcript is on disk, so a failed write does not leave new voices beside
    // old line names.
    meeting.setVoicesJSON(QString::fromUtf8(*voicesJSON));
    this->store().save();
    reloadRecordings();
    refreshSearch(false);
    return true;
}

// Gives a stored voice to a person, or clears its name when person is null, and relabels the
// transcript through save(). An unknown voice id changes nothing.
void AppModel::nameVoice(Meeting& meeting, int voice, Person* person)
{
    std::optional<std::vector<SpeakerNames::Voice>> stored = voices(meeting);
    if (!stored)
        return;
    auto named = std::find_if(stored->begin(), stored->end(), [&](const SpeakerNames::Voice& v) { return v.id == voice; });
    if (named == stored->end())
        return;
    if (person) {
        // The person moves to the chosen voice: if voice 1 had the address and voice 2 is named
        // now, voice 1 loses it. Comparing element addresses keeps the chosen voice itself out of
        // this.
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
    if (save(*stored, lines, meeting, {}) && person) {
        learn(learnt);
        store().save();
    }
}

// Takes one of three ways: a line with a stored voice renames that voice, other requests for all
// lines rename those sharing the line's voice and name, and the rest rename a single line. Blank
// names and lines of the user's own side are ignored.
void AppModel::renameSpeaker(Meeting& meeting, const TranscriptLine& line, const QString& newName, bool allLines)
{
    const QString name = newName.trimmed();
    if (name.isEmpty() || line.speaker != TranscriptLine::Speaker::them)
        return;
    std::vector<TranscriptLine> lines = transcript(meeting);
    if (allLines && line.voice) {
        std::optional<std::vector<SpeakerNames::Voice>> stored = voices(meeting);
        auto voice = stored ? std::find_if(stored->begin(), stored->end(),
                                           [&](const SpeakerNames::Voice& v) { return v.id == *line.voice; })
                            : std::vector<SpeakerNames::Voice>::iterator{};
        if (stored && voice != stored->end()) {
            Person* person = nullptr;
            // The whole display name must match apart from case, so "anna berg" finds "Anna Berg"
            // but "Anna" does not. The first match wins.
            for (Person* p : voiceCandidates(meeting))
                if (p->displayName().compare(name, Qt::CaseInsensitive) == 0) {
                    person = p;
                    break;
                }
            // Exactly one of address and heard name is set: a known person is held by address,
            // anyone else by the typed name.
            voice->email = person ? std::optional<QString>(person->email()) : std::nullopt;
            voice->heardName = person ? std::nullopt : std::optional<QString>(name);
            voice->how = QStringLiteral("you");
            const SpeakerNames::Voice learnt = *voice;
            if (save(*stored, lines, meeting, {})) {
                if (person) {
                    learn(learnt);
                    store().save();
                }
                raiseTranscriptRevision();
                Log::write(QStringLiteral("speakers: renamed a voice by hand"));
            }
            // Also reached when the save failed, so a voice that could not be saved is not renamed
            // line by line instead.
            return;
        }
    }
    QString kind;
    if (allLines) {
        // Voice and present name must both match, and two lines without a voice count as matching.
        // Lines named by hand keep their names.
        for (TranscriptLine& l : lines)
            if (l.speaker == TranscriptLine::Speaker::them && l.byHand != true && l.voice == line.voice && l.who == line.who)
                l.who = name;
        kind = QStringLiteral("every line");
    } else {
        // Ids differ between reads, so the line is found again by its start and text; only the
        // first match is changed.
        for (TranscriptLine& l : lines)
            if (l.speaker == TranscriptLine::Speaker::them && l.start == line.start && l.text == line.text) {
                l.who = name;
                // The mark keeps a later rename of every line, and the gap filling in save(), from
                // changing this line.
                l.byHand = true;
                break;
            }
        kind = QStringLiteral("one line");
    }
    if (label(meeting, lines))
        Log::write(QStringLiteral("speakers: renamed ") + kind + QStringLiteral(" by hand"));
}
