// The application model: what the meeting page's Recording tab reads of the application (the stored transcript,
// the screen permission, starting a take, the movie's actions, speaker naming) and the changes after which it reads
// again.
#include "core/AppModel.h"

#include "services/DesktopCapture.h"
#include "library/MeetingStore.h"
#include "onboarding/Permissions.h"

RecordingInputs AppModel::recordingTabInputs()
{
    RecordingInputs in;
    in.transcript = [this](Meeting* m) { return m ? speakers().transcript(*m) : std::vector<TranscriptLine>{}; };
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
            p->request(Permissions::Kind::screenRecording);
    };
    in.relaunch = [this] {
        if (Permissions* p = permissions().watcher())
            p->restart();
    };
    in.actions = [this](Meeting* m, QObject* parent) { return recordingActions(m, parent); };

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
    // The model's capture changes land after what a call's start or end sets (the detected meeting, the recovery,
    // the stopped take): the tab reads again then too.
    for (auto signal : {&AppModel::transcriptRevisionChanged, &AppModel::captureChanged})
        connect(this, signal, w, again);
    connect(&speakers(), &SpeakerNaming::findingChanged, w, again);
    connect(&speakers(), &SpeakerNaming::transcriptWritten, w, again);
    connect(&speakers(), &SpeakerNaming::contentChanged, w, again);
    if (Permissions* p = permissions().watcher())
        connect(p, &Permissions::changed, w, again);
}
