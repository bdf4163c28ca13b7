#pragma once
// The application's recording: the capture layer's service behind the model's capture interface, with the
// model-level operations around a take: starting it for the right meeting, filing it with its movie, transcript,
// speaking spans and pieces when it stops (asked, at quit, or when the system ended the stream), and transcript
// redos of stored takes with the large speech model. It owns the recording's session and changes it; what it reads
// of the application comes through its inputs (`attach`), and what the application should follow (the status
// line, the island's notices and arming, the library's recordings, a filed take) it reports by its signals.
//
// Thread rule: main thread only; the heavy work (joining, decoding, the speech engine) runs on other threads and
// reports back on the main thread.
#include "capture/CaptureService.h"
#include "services/CaptureServicing.h"

#include <QCoroTask>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

class WhisperPool;

class DesktopCapture final : public CaptureServicing {
    Q_OBJECT
public:
    struct Options {
        // The capture service's own options (the sound server, the screen, the live echo remover).
        CaptureService::Options service;
        // The one speech engine, shared by the takes' live transcription and the redos (which load the large
        // model into it). None: the service's own pool when its options name one, else a new pool on whisper.cpp.
        std::shared_ptr<WhisperPool> whisper;
        // Whether the large speech model is installed and prepared. None: asks the engine and the user defaults.
        std::function<bool()> whisperReady;
    };

    explicit DesktopCapture(QObject* parent = nullptr);
    explicit DesktopCapture(Options options, QObject* parent = nullptr);
    ~DesktopCapture() override;

    // CaptureServicing
    [[nodiscard]] CaptureState state() const override { return m_service->state(); }
    [[nodiscard]] bool lastFileFailed() const override { return m_service->lastFileFailed(); }
    [[nodiscard]] QImage takePicture() const override { return m_service->lastPicture(); }
    void startRecording(Meeting* meeting, bool notesOnly, bool force) override;
    void stopRecording() override;
    void pause() override { m_service->pause(); }
    void resume() override { m_service->resume(); }
    void flushRecordingForQuit(std::function<void()> done) override;
    [[nodiscard]] double elapsed() const override { return m_service->elapsedNow(); }
    [[nodiscard]] bool notesOnly() const override { return m_service->notesOnly(); }
    [[nodiscard]] std::vector<TranscriptLine> liveTranscript() const override { return m_service->transcript(); }
    [[nodiscard]] double micLevel() const override { return m_service->micLevel(); }
    [[nodiscard]] double systemLevel() const override { return m_service->systemLevel(); }
    [[nodiscard]] CaptureSession& session() override { return m_session; }
    void attach(Inputs inputs) override;
    [[nodiscard]] std::optional<QString> redoTranscriptBlocker(Meeting* meeting) const override;
    void redoTranscript(Meeting* meeting, const QString& language) override;
    void stopTranscriptRedo(Meeting* meeting) override;
    [[nodiscard]] std::map<QString, RedoProgress> redoingTranscripts() const override { return m_redoing; }
    [[nodiscard]] bool isRecordingNow(Meeting* meeting) const override;
    // Unloads the speech engine's model while no take and no redo uses it; whether one was loaded and let go.
    bool dropSpeechModel() override;
    void transcribeWaitingTakes() override;
    [[nodiscard]] bool transcriptWaits(const Meeting* meeting) const override;
    // The keys of the takes whose transcript waits for the speech model, oldest first (kept in the user defaults).
    [[nodiscard]] QStringList takesWaitingForTranscript() const;
    static inline const QString waitingTakesKey = QStringLiteral("capture.takesWaitingForTranscript");

    [[nodiscard]] CaptureService& service() { return *m_service; }
    [[nodiscard]] const std::shared_ptr<WhisperPool>& whisper() const { return m_options.whisper; }

    // The meeting a recording goes to when none is given (the given one first), or none.
    Meeting* recordingTarget(Meeting* explicitMeeting) override;
    // The title of a meeting made for an unplanned take: the calendar meeting under way (or starting within ten
    // minutes), else "Recording · d MMM, h:mm a".
    [[nodiscard]] QString adHocRecordingTitle() const;
    // The words handed to speech recognition: the account's name, the meeting's people, its title's long words.
    [[nodiscard]] QStringList vocabulary(Meeting* meeting) const;
    // Stops every running transcript redo (a take is starting).
    void stopTranscriptRedos();
    // "42s", "12 min", "1h", "1h 5m".
    [[nodiscard]] static QString durationLabel(double seconds);
    // Files what the stopped take produced under its meeting and tells the user what was kept. Called when a take
    // stops (asked, at quit, by the system, or because its call ended while it started); public for tests.
    void finishRecording(double duration, std::vector<TranscriptLine> transcript, bool fileIsGood, bool unexpected);
    // The model a redo loads.
    static inline const QString redoModel = QStringLiteral("openai_whisper-large-v3-v20240930_turbo");

private:
    struct PendingStart {
        std::optional<DetectedCall> call;
        Meeting* target = nullptr;
        bool notesOnly = false;
        Meeting* created = nullptr; // made for this take (an ad-hoc meeting or a new take), removed when it fails
        Meeting* meeting = nullptr;
        CaptureService::StartRequest request;
    };
    QCoro::Task<> runStart();
    // After the start's awaits: the steps that hold no suspension.
    bool prepareStart();
    void startFailed(const QString& message);
    void startWithdrawn();
    void started(const std::optional<QString>& file);
    QCoro::Task<> runStop(std::function<void()> done);
    void installCallbacks();
    // The session's ticker over this take's elapsed time and its louder side.
    void startTicker();
    void startSpeakingSpans();
    [[nodiscard]] bool callStillCurrent(const std::optional<DetectedCall>& call) const;
    [[nodiscard]] MeetingStore* library() const;
    [[nodiscard]] QString mediaPath(const QString& name) const;

    // Redo (DesktopCaptureRedo.cpp)
    struct Redo {
        std::stop_source stop;
    };
    QCoro::Task<> runRedo(QString key, QString language, QString file);
    void finishRedo(const QString& key, std::vector<TranscriptLine> lines, const QString& language);
    void setRedoProgress(const QString& key, double done);
    void endRedo(const QString& key);
    void setTakesWaitingForTranscript(const QStringList& keys);

    Options m_options;
    std::unique_ptr<CaptureService> m_service;
    CaptureSession m_session;
    Inputs m_inputs;
    // Whether `attach` gave the inputs: before it, a start does nothing.
    bool m_attached = false;
    // Whether this take started the model's speaking-span watcher (stopped when the take is filed).
    bool m_watchingSpeakers = false;
    PendingStart m_pending;
    std::map<QString, RedoProgress> m_redoing;
    std::map<QString, std::shared_ptr<Redo>> m_redoTasks;
};
