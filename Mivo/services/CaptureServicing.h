#pragma once
// The capture's interface as the application drives it: the one capture service and the recording operations
// built on it (DesktopCapture; a stand-in until capture is built, a fake in tests).
//
// Thread rule: main thread only; every callback runs on the main thread.
#include <QImage>
#include "calendar/CalendarMeeting.h"
#include "capture/CaptureSession.h"
#include "capture/CaptureState.h"
#include "google/GoogleAccount.h"
#include "library/Models.h"
#include "library/TranscriptLine.h"
#include "preferences/Settings.h"
#include "services/StatusMessage.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class ActiveSpeakerWatcher;
class CallDetecting;
class LibraryServicing;
class Notifier;
class PermissionsWatching;
class UserDefaults;

// The one capture service and the model-level recording operations built on it. It changes its own session and
// reports what the rest of the application should follow through its signals; it never writes the model.
class CaptureServicing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // What the recording reads of the rest of the application: the services it uses (not owned; they outlive it)
    // and the few facts of the application's state it asks for, each read when needed.
    struct Inputs {
        CallDetecting* calls = nullptr;
        PermissionsWatching* permissions = nullptr;
        LibraryServicing* library = nullptr;
        Notifier* notifier = nullptr;
        // The meeting page's speaking-span watcher, started for a take of a call with a meeting address.
        ActiveSpeakerWatcher* speakingSpans = nullptr;
        UserDefaults* defaults = nullptr;
        std::function<const Settings&()> settings;
        std::function<std::optional<GoogleAccount>()> account;
        std::function<std::optional<CalendarMeeting>()> nextMeeting;
        // The facts that pick a take's meeting when none is given.
        std::function<Meeting*()> detectedMeeting;
        std::function<Meeting*()> islandMeeting;
        std::function<bool()> islandArmedByCall;
        // The setup tour's pretend call is on the island.
        std::function<bool()> tourCallOn;
        std::function<std::optional<QString>()> lastQuickLink;
        std::function<Meeting*()> openMeeting;
        std::function<QString()> lastWorkspace;
    };

    [[nodiscard]] virtual CaptureState state() const = 0;
    [[nodiscard]] virtual bool lastFileFailed() const = 0;
    // The running take's newest picture of the screen (null without a take recording one): the screenshot of a
    // desktop that shows its windows to no other still.
    [[nodiscard]] virtual QImage takePicture() const { return {}; }
    // Starts a take filed under `meeting` (none: the capture code picks one); reports its own failures.
    virtual void startRecording(Meeting* meeting, bool notesOnly, bool force) = 0;
    // The meeting a recording would be filed under now (the given one first), or none.
    [[nodiscard]] virtual Meeting* recordingTarget(Meeting* explicitMeeting) { return explicitMeeting; }
    // Stops the running take and files it.
    virtual void stopRecording() = 0;
    // Pauses the running take (its timeline is cut) and resumes it; nothing without a take.
    virtual void pause() {}
    virtual void resume() {}
    // Quitting: only while recording or paused, stops the take and files it, then `done`; otherwise `done` at
    // once. Never fails towards the caller.
    virtual void flushRecordingForQuit(std::function<void()> done) = 0;
    // The running take's seconds and its last microphone and call-audio levels (0…1), read by the capture ticker;
    // 0 without a take.
    [[nodiscard]] virtual double elapsed() const { return 0; }
    // True while the running take keeps live notes only (no movie).
    [[nodiscard]] virtual bool notesOnly() const { return false; }
    // The running take's live lines, newest last (lines still being heard are not final; the island and the
    // Recording tab show them); none without a take.
    [[nodiscard]] virtual std::vector<TranscriptLine> liveTranscript() const { return {}; }
    [[nodiscard]] virtual double micLevel() const { return 0; }
    [[nodiscard]] virtual double systemLevel() const { return 0; }
    // The recording's state the views read, owned and changed by the service.
    [[nodiscard]] virtual CaptureSession& session() = 0;
    // Once, when the model starts: what the recording reads from then on.
    virtual void attach(Inputs inputs) { (void)inputs; }

    // Transcript redos of stored takes (a running take stops them; none starts while a capture is busy).
    struct RedoProgress {
        QString language; // the chosen code ("auto": detect)
        double done = 0;  // 0…1
        bool operator==(const RedoProgress&) const = default;
    };
    // Why a redo of this meeting can't start now, or none.
    [[nodiscard]] virtual std::optional<QString> redoTranscriptBlocker(Meeting* meeting) const
    {
        return QStringLiteral("Needs More accurate transcripts.");
    }
    virtual void redoTranscript(Meeting* meeting, const QString& language) {}
    virtual void stopTranscriptRedo(Meeting* meeting) {}
    [[nodiscard]] virtual std::map<QString, RedoProgress> redoingTranscripts() const { return {}; }
    // Whether `meeting` is the meeting of the take being recorded.
    [[nodiscard]] virtual bool isRecordingNow(Meeting* meeting) const { return false; }
    // Unloads the capture's speech model to free memory for speaker finding; whether one was loaded.
    virtual bool dropSpeechModel() { return false; }
    // Writes the transcripts of the takes recorded without a speech model, now that one may be ready (each kept
    // in the waiting list until it is written, across launches).
    virtual void transcribeWaitingTakes() {}
    // Whether a stored take of `meeting` waits for the speech model to have its transcript written.
    [[nodiscard]] virtual bool transcriptWaits(const Meeting* meeting) const
    {
        (void)meeting;
        return false;
    }
signals:
    void stateChanged();
    void liveTranscriptChanged();
    void redoingTranscriptsChanged();
    // A finished take was filed under the meeting with this key (its transcript saved when it has one).
    void takeFiled(const QString& key);
    // What the user should read on the status line.
    void statusReported(const StatusMessage& message);
    // A notice for the island: its symbol, its text, how many seconds it shows, and the theme colour token of its
    // tint ("red", "green", "amber", "island.link").
    void noticeReported(const QString& symbol, const QString& text, double seconds, const QString& tint);
    // A take runs for `meeting` (null: none could be made), with live notes only or not; sent before the take's
    // own status and notice.
    void takeStarted(Meeting* meeting, bool notesOnly);
    // Meetings of the library were added, removed or changed their recordings.
    void recordingsChanged();
    // A stored take's transcript was redone (and its old one binned).
    void transcriptRedone(const QString& key);
    // A take records without a speech model on this computer: its transcript waits for one.
    void speechModelWanted();
    // A take joined or left the takes whose transcript waits for the speech model.
    void waitingTakesChanged();
};
