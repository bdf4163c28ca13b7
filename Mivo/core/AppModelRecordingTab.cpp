// The application model: what the meeting page's Recording tab reads of the application (the stored and live
// transcript, the capture's controls, the movie's actions, speaker naming, the transcript redo) and the changes
// after which it reads again.
#include "core/AppModel.h"

#include "core/CopyAndDrag.h"
#include "services/DesktopCapture.h"
#include "library/MeetingStore.h"
#include "onboarding/Permissions.h"
#include "platform/Clipboard.h"
#include "speakers/MeetingPeople.h"

namespace {

CopyAndDrag::Line copyLine(const TranscriptLine& line)
{
    return {line.start, line.speaker == TranscriptLine::Speaker::me, line.text, line.who.value_or(QString())};
}

} // namespace

RecordingInputs AppModel::recordingTabInputs()
{
    RecordingInputs in;
    in.transcript = [this](Meeting* m) { return m ? speakers().transcript(*m) : std::vector<TranscriptLine>{}; };
    in.otherName = [this](Meeting* m) -> std::optional<QString> {
        if (!m)
            return std::nullopt;
        const std::vector<Person*> others = MeetingPeople::others(*m, m_workspace->account());
        if (others.size() != 1)
            return std::nullopt;
        const QString first = others.front()->displayName().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        return first.isEmpty() ? std::nullopt : std::optional(first);
    };
    in.screenPermission = [this] {
        Permissions* p = permissions().watcher();
        return p ? Permissions::stateName(p->state(Permissions::Kind::screenRecording)) : QStringLiteral("granted");
    };
    in.screenNeedsRelaunch = [this] {
        Permissions* p = permissions().watcher();
        return p && p->screenRecordingNeedsRelaunch();
    };

    in.startRecording = [this](Meeting* m) { startRecording(m, false, false); };
    in.requestScreenPermission = [this] {
        if (Permissions* p = permissions().watcher())
            p->request(Permissions::Kind::screenRecording, {}, {});
    };
    in.relaunch = [this] {
        if (Permissions* p = permissions().watcher())
            p->restart();
    };
    in.actions = [this](Meeting* m, QObject* parent) { return recordingActions(m, parent); };

    in.copyTranscript = [this](const std::vector<TranscriptLine>& lines, const std::optional<QString>& them) {
        copyTranscript(lines, them);
    };
    in.copyLine = [this](const TranscriptLine& line, const std::optional<QString>& them) {
        const std::optional<QString> text = CopyAndDrag::text(copyLine(line), them);
        if (!text)
            return false;
        clipboard().setText(*text);
        return true;
    };
    in.transcriptFile = [](const std::vector<TranscriptLine>& lines, const std::optional<QString>& them,
                           const QString& name) {
        std::vector<CopyAndDrag::Line> copied;
        copied.reserve(lines.size());
        for (const TranscriptLine& line : lines)
            copied.push_back(copyLine(line));
        return CopyAndDrag::textFile(CopyAndDrag::text(copied, them), name);
    };

    in.voices = [](Meeting* m) { return m ? SpeakerNaming::voices(*m) : std::nullopt; };
    in.mightHaveSeveralSpeakers = [this](Meeting* m) { return m && speakers().mightHaveSeveralSpeakers(*m); };
    in.voiceCandidates = [this](Meeting* m) { return m ? speakers().voiceCandidates(*m) : std::vector<Person*>{}; };
    in.nameVoice = [this](Meeting* m, int voice, Person* person) {
        if (m)
            speakers().nameVoice(*m, voice, person);
    };
    in.renameSpeaker = [this](Meeting* m, const TranscriptLine& line, const QString& name, bool allLines) {
        return m && speakers().renameSpeaker(*m, line, name, allLines);
    };
    in.findSpeakers = [this](Meeting* m) {
        if (m)
            speakers().startFinding(m->key());
    };
    in.findingSpeakers = [this](const QString& key) { return speakers().isFinding(key); };
    in.speakerModelsReady = [this] { return speakers().modelsReady(); };

    return in;
}

void AppModel::followRecordingTab()
{
    Workspace* w = m_workspace;
    auto again = [w] { emit w->recordingChanged(); };
    connect(this, &AppModel::transcriptRevisionChanged, w, again);
    connect(&speakers(), &SpeakerNaming::findingChanged, w, again);
    connect(&speakers(), &SpeakerNaming::transcriptWritten, w, again);
    connect(&speakers(), &SpeakerNaming::contentChanged, w, again);
    if (Permissions* p = permissions().watcher())
        connect(p, &Permissions::changed, w, again);
}
