#pragma once
#include "library/TranscriptLine.h"
#include "capture/AudioFeed.h"
#include "capture/BlankScreen.h"
#include "capture/CaptureState.h"
#include "capture/CaptureStream.h"
#include "capture/EchoBox.h"
#include "capture/LiveEcho.h"
#include "capture/MovieWriterQueue.h"
#include "capture/WriterBox.h"
#include "base/MivoError.h"
#include "base/TimeSource.h"
#include "platform/AudioServer.h"
#include "platform/ScreenSource.h"
#include "speech/ChunkAccumulator.h"
#include "speech/LanguageTally.h"
#include "speech/WhisperPool.h"
#include "speech/WhisperSamples.h"

#include <QDateTime>
#include <QFuture>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QCoroTask>
#include <QThreadPool>
#include <functional>
#include <map>
#include <QImage>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The movie file of a take can no longer be written (a full disk): the take ends, it is not restarted.
class MovieFileFailure : public MivoError {
public:
    using MivoError::MivoError;
};

// The take was given up while it started (withdrawStart): nothing of it was kept, the state is idle again.
class CaptureStartWithdrawn : public MivoError {
public:
    using MivoError::MivoError;
};

// Records one take of a call: the chosen monitor, the call audio and the microphone through one capture stream
// into one movie file (or, listening only, no file), with levels, the take clock, pause and resume, restarts into
// "<take>-part<n>.mov" pieces after the stream stops on its own, and a microphone that follows the default input.
// The loudspeaker's echo is taken out of the microphone (LiveEcho), and both sides are transcribed as they speak
// by the service's own Whisper pool (LiveTranscription.cpp). There is at most one take at a time; a take belongs to
// the service until stop() returns or onUnexpectedStop ran.
//
// Basic usage (the application's recording, services/DesktopCapture.cpp):
//
//     CaptureService service(options);             // the sound server, the screen, the echo remover, the pool
//     service.onUnexpectedStop = ...;              // the callbacks first: the stream lost for good, a restart,
//     service.onMicChanged = ...;                  // the microphone moved or went quiet, a final line
//     CaptureService::StartRequest request;        // the movie's folder, the locale, the language, vocabulary
//     std::optional<QString> file = co_await service.start(request);   // throws MivoError with the user's sentence
//     ...                                          // state(), elapsedNow(), micLevel(), transcript() while it runs;
//     service.pause(); service.resume();           // pauses cut the take's timeline
//     CaptureService::StopResult result = co_await service.stop();     // never throws: the length and the lines
//     // then the take's pieces: takeFile(), segments(), unjoinedSegments(), lastFileFailed()
//
// Thread rule: main thread only. The sample handler runs on the sample queue ("example.mivo.mac.capture.samples")
// and reaches the service only through the writer box, the echo box and the audio feed (each behind its lock).
// Callbacks are always called on the main thread.
class CaptureService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(double micLevel READ micLevel NOTIFY micLevelChanged)
    Q_PROPERTY(double systemLevel READ systemLevel NOTIFY systemLevelChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(bool notesOnly READ notesOnly NOTIFY notesOnlyChanged)
    Q_PROPERTY(bool transcribesLive READ transcribesLive NOTIFY transcribesLiveChanged)

public:
    // What the service is built on; the defaults are the real sound server and window system.
    struct Options {
        AudioServer* audio = nullptr;   // not owned; nullptr: the PulseAudio server
        ScreenSource* screen = nullptr; // not owned; nullptr: the desktop's (the portal on Wayland, else X11)
        // Makes the live echo remover of a take; nullptr from it means "couldn't start" (the take goes on).
        std::function<std::shared_ptr<LiveEchoCanceller>()> makeEcho = [] { return LiveEcho::make(); };
        // Widest frame, in pixels.
        int maxFrameWidth = 3024;
        // The display name of a transcript language code, for the log ("jw" → "Javanese"); nullptr: the locale
        // data's English name, or the code itself when the locale data has none.
        std::function<QString(const QString&)> languageName;
        // The speech engine of the takes; nullptr: a new pool on whisper.cpp, made with the service.
        std::shared_ptr<WhisperPool> whisper;
    };

    struct StartRequest {
        QString folder;          // where the movie file goes
        QLocale locale;          // the user's
        std::optional<QString> language; // none: detect
        QStringList vocabulary;
        bool notesOnly = false;
        std::optional<DisplayID> display;
    };

    struct StopResult {
        double duration = 0;
        std::vector<TranscriptLine> transcript;
    };

    explicit CaptureService(QObject* parent = nullptr);
    explicit CaptureService(Options options, QObject* parent = nullptr);
    ~CaptureService() override;

    // ---- observable state ----
    [[nodiscard]] const CaptureState& state() const { return m_state; }
    [[nodiscard]] QString stateName() const { return QString::fromLatin1(m_state.name()); }
    [[nodiscard]] const std::vector<TranscriptLine>& transcript() const { return m_transcript; }
    [[nodiscard]] double micLevel() const { return m_micLevel; }
    [[nodiscard]] double systemLevel() const { return m_systemLevel; }
    [[nodiscard]] double elapsed() const { return m_elapsed; }
    [[nodiscard]] bool notesOnly() const { return m_notesOnly; }
    // Whether the running (or last) take is written down as it is said: false when it began without a speech
    // model on this computer; its words are then written from the movie once a model is ready.
    [[nodiscard]] bool transcribesLive() const { return m_transcribesLive; }

    // ---- read by the application model after a take ----
    [[nodiscard]] std::optional<QDateTime> recordingBegan() const { return m_recordingBegan; }
    [[nodiscard]] std::optional<QString> callLanguage() const { return m_callLanguage; }
    [[nodiscard]] bool lastFileFailed() const { return m_lastFileFailed; }
    [[nodiscard]] const QStringList& unjoinedSegments() const { return m_unjoinedSegments; }
    void clearUnjoinedSegments() { m_unjoinedSegments.clear(); }
    [[nodiscard]] std::optional<QString> takeFile() const { return m_takeFile; }
    [[nodiscard]] const QStringList& segments() const { return m_segments; }
    [[nodiscard]] int restarts() const { return m_restarts; }
    [[nodiscard]] std::optional<DisplayID> wantedDisplay() const { return m_wantedDisplay; }
    [[nodiscard]] std::optional<QString> currentMicUID() const { return m_currentMicUID; }
    // Whether the current piece records no microphone: there was no default input when it started, and none has
    // become the default since.
    [[nodiscard]] bool recordsWithoutMicrophone() const { return m_withoutMicrophone; }
    // Whether the current take records without the screen: the user refused to share it when it began (the
    // desktop's chooser dismissed), so the movie holds the call and the microphone over a blank picture.
    [[nodiscard]] bool screenRefused() const { return m_screenRefused; }
    // The newest picture of the screen the running take wrote (a copy); null between takes and without a screen.
    [[nodiscard]] QImage lastPicture() const;
    // The running stream (none between takes and between the pieces of a restart); for diagnostics and tests.
    [[nodiscard]] CaptureStream* stream() const { return m_stream.get(); }
    // Whether the current piece's file has taken its first screen frame (read on the sample queue); for tests.
    [[nodiscard]] bool pieceStarted() const;

    // ---- callbacks, set by the application model before each start ----
    // The stream was lost for good: the take's length, its lines (provisional ones included), whether the file is good.
    std::function<void(double, const std::vector<TranscriptLine>&, bool)> onUnexpectedStop;
    std::function<void()> onRestarted;
    std::function<void(const QString&)> onMicChanged;
    std::function<void()> onMicSilent;
    std::function<void(const TranscriptLine&)> onLine;
    // Every audio buffer a take captured while not paused, after metering (live transcription takes it as well);
    // the last ones may come while the take stops.
    std::function<void(const CapturedAudio&, AudioFeed::Source)> onAudio;

    // ---- operations ----
    // Starts a take; returns the movie file's name (none when listening only). Throws MivoError: "Already
    // recording." while busy (nothing changes), else the failure's friendly message after the half-built take
    // was torn down (state failed). A take records the screen once the screen source has shared it: the desktop
    // may ask the user first (its chooser), and the event loop runs meanwhile.
    QCoro::Task<std::optional<QString>> start(StartRequest request);
    // Gives up a start under way (the user stopped or quit while the model loaded or the desktop's chooser was
    // open): the chooser is closed, and start() throws CaptureStartWithdrawn with the state idle again.
    void withdrawStart();
    // Stops the take: the stream, the remaining audio, the movie, the pieces joined. Outside recording and paused it
    // returns (0, the transcript as it is) at once. Never throws.
    QCoro::Task<StopResult> stop();
    void pause();
    void resume();
    void acknowledgeFailure();
    void seedForPreview(const CaptureState& state, std::vector<TranscriptLine> transcript, double elapsed);

    // The take clock: time since the take began less pauses and restart gaps; 0 before a take, never below 0.
    [[nodiscard]] double elapsedNow() const;
    // The sentence the user reads for a failure of a take.
    [[nodiscard]] static QString friendlyMessage(const std::exception_ptr& error);
    // Whether a stream that stopped with `error` may be restarted: not when the user declined or stopped it.
    [[nodiscard]] static bool canRestart(const std::exception_ptr& error);
    // "<take>-part<n>.mov" beside the take's file.
    [[nodiscard]] static QString pieceFile(const QString& takeFile, int piece);

    // ---- the text echo filter (pure; any thread; EchoText.cpp) ----
    // Whether the microphone line `mic` repeats the call line `call` (the loudspeaker heard by the microphone).
    [[nodiscard]] static bool isEcho(const TranscriptLine& mic, const TranscriptLine& call);
    // `line` without the words that repeat call words heard at the same time: unchanged, trimmed, or nothing when
    // the whole line is an echo. Only microphone lines with words are changed.
    [[nodiscard]] static std::optional<TranscriptLine> withoutEcho(const TranscriptLine& line, const std::vector<TranscriptLine>& calls);
    // The lower-case runs of letters and digits of `text` ("That's fine" → that, s, fine).
    [[nodiscard]] static QStringList words(const QString& text);
    // Matches of `a`'s words in `b` (each word of b matched once) over the shorter count; 0 when either is empty.
    [[nodiscard]] static double similarity(const QStringList& a, const QStringList& b);

    // ---- microphone changes ----
    // The default input's unique id and name; none without one.
    [[nodiscard]] std::optional<AudioDevice> defaultInput() const;
    void watchDefaultInput();
    void unwatchDefaultInput();
    // Asks for a move to the default input after 0.4 s of quiet, replacing a move still waiting.
    void inputChanged(const QString& reason);
    void rebindMic(const QString& reason);

    // ---- the stream (internal; public for the stream's handlers and tests) ----
    // Handles one audio buffer on the main thread: levels, the silent-microphone check, the audio report.
    void handleAudio(const CapturedAudio& buffer, AudioFeed::Source type);
    // The meter level of a buffer: the root mean square of channel 0 × 6, at most 1; 0 without samples.
    [[nodiscard]] static double level(const CapturedAudio& buffer);
    // Below this level a microphone buffer counts as no sound at all (a muted or dead input still delivers
    // buffers, filled with zeros).
    static constexpr double kSilentLevel = 1e-4;
    // Frames dropped because the queue was full or the grab fell behind, over the take so far.
    [[nodiscard]] std::uint64_t framesDropped() const { return m_framesDropped; }

    // ---- live transcription (LiveTranscription.cpp) ----
    // Chooses and readies the speech engine of the coming take (the Whisper model loaded, with its progress in
    // `state`); throws when Whisper is needed and cannot be loaded. Without a model on this computer nothing is
    // loaded (a download would hold the take back) and the take is not transcribed live.
    QCoro::Task<> prepareEngine(QLocale locale);
    // Whether the Whisper engine is preferred: forced "whisper", or not forced "apple" and a model downloaded.
    [[nodiscard]] static bool prefersWhisper(bool downloaded, const std::optional<QString>& forced);
    // Loads the Whisper model unless one is loaded: the large model, else the base one; throws the last failure.
    QCoro::Task<> prepareModel();
    [[nodiscard]] const std::shared_ptr<WhisperPool>& whisper() const { return m_whisper; }
    // Whether a take started now can be written down live: a speech model is loaded or on this computer.
    [[nodiscard]] bool hasSpeechModel() const;
    // Queues the transcription of one 16 kHz chunk of a side that starts `start` seconds into the take.
    void transcribeChunk(std::vector<float> samples, double start, TranscriptLine::Speaker speaker);
    // One language detection's vote; the take's language is set once the vote is decided.
    void heard(const QString& code, double confidence, double seconds);
    // Places a new line into the transcript by its start, after the echo filter; final lines go to `onLine`.
    void insert(TranscriptLine line);
    // Places or replaces a side's provisional line.
    void upsertProvisional(TranscriptLine line);
    // `words` moved `offset` seconds later; none for an empty list.
    [[nodiscard]] static std::optional<std::vector<TranscriptWord>> placed(const std::vector<TranscriptWord>& words, double offset);
    [[nodiscard]] std::optional<QString> language() const { return m_language; }
    [[nodiscard]] const LanguageTally& tally() const { return m_tally; }
    [[nodiscard]] std::size_t pendingChunks() const { return m_pending.size(); }

signals:
    void stateChanged();
    void transcriptChanged();
    void micLevelChanged();
    void systemLevelChanged();
    void elapsedChanged();
    void notesOnlyChanged();
    void transcribesLiveChanged();

private:
    void setState(const CaptureState& state);
    void setElapsed(double value);
    void setMicLevel(double value);
    void setSystemLevel(double value);
    void setNotesOnly(bool value);
    void setTranscribesLive(bool value);

    // Builds and starts one stream (the take's first, or a restart's); throws.
    void startStream(const std::optional<QString>& file, bool resuming);
    void startTicker();
    void stopTicker();
    QCoro::Task<> teardown(bool finalize);
    void drainAudioFeed();
    void streamDidStop(std::exception_ptr error);
    // The current movie writer found its file failed (on the main thread, posted from the sample queue).
    void writerFailed(const std::weak_ptr<SampleWriter>& writer, const QString& description);
    // Whether the part of the failed piece written before the failure plays (finished off the main thread).
    [[nodiscard]] QFuture<bool> writtenPartPlays() const;
    // Time kept out of the take clock so far: pauses ended and the one running.
    [[nodiscard]] double pausedSoFar() const;
    QCoro::Task<> handleStreamStop(std::exception_ptr error);
    QCoro::Task<bool> restartStream(std::exception_ptr error);
    // The steps of start and restart that hold no suspension (see finishOffThread in the .cpp).
    bool beginTake(const StartRequest& request);
    bool tryRestart(int attempt);
    // Hands the lost piece's writer to be finished off the main thread (kept in `m_finishingPieces`).
    void finishLostPiece();
    void dropStream();
    void abandonWriter();
    // Every piece a restart left behind, finished (the list is emptied); the join begins with it.
    [[nodiscard]] QFuture<void> piecesFinished();
    [[nodiscard]] static QFuture<void> allDone(QList<QFuture<void>> futures);
    QCoro::Task<> joinSegments();
    void handleSample(CaptureOutput output, CapturedAudio&& audio);
    void handleFrame(ScreenFrame&& frame);
    // Live transcription's steps of a take (LiveTranscription.cpp): readying the engine before the stream starts
    // (false with `m_startFailure` set when it cannot), one buffer into its side's chunker, the chunkers flushed at
    // the tear-down, and the queued chunks awaited with the language settled.
    QCoro::Task<bool> readyEngine(const StartRequest& request);
    void transcribeAudio(const CapturedAudio& buffer, AudioFeed::Source type);
    void feed(const CapturedAudio& buffer, std::unique_ptr<WhisperSamples>& converter, ChunkAccumulator& chunks,
              TranscriptLine::Speaker speaker);
    void flushChunks();
    QCoro::Task<> settleTranscription();
    [[nodiscard]] QFuture<QString> loadOffThread(const QString& model);
    [[nodiscard]] QFuture<void> vocabularyOffThread(const QStringList& terms);
    [[nodiscard]] QFuture<void> pendingDone() const;
    [[nodiscard]] QDateTime now() const { return TimeSource::shared().now(); }

    Options m_options;
    std::unique_ptr<AudioServer> m_ownedAudio;
    std::unique_ptr<ScreenSource> m_ownedScreen;
    AudioServer* m_audio = nullptr;
    ScreenSource* m_screen = nullptr;

    CaptureState m_state;
    std::vector<TranscriptLine> m_transcript;
    double m_micLevel = 0;
    double m_systemLevel = 0;
    double m_elapsed = 0;
    bool m_notesOnly = false;
    bool m_transcribesLive = true;

    BlankScreenSource m_blankScreen;
    bool m_screenRefused = false;
    // The screen source is asked for the screen (share), and the start was given up meanwhile.
    bool m_sharing = false;
    bool m_startWithdrawn = false;
    std::unique_ptr<CaptureStream> m_stream;
    std::unique_ptr<MovieWriterQueue> m_sampleQueue;
    WriterBox m_writerBox;
    // The newest frame written, kept for a screenshot; set on the sample queue, read on the main thread.
    mutable std::mutex m_lastFrameLock;
    ScreenFrame m_lastFrame;
    AudioFeed m_audioFeed;
    // On the sample queue: the take is paused; what it captures then stays out of the feed, as out of the movie.
    bool m_feedPaused = false;
    EchoBox m_echoBox;
    std::shared_ptr<AudioFeed::Stream> m_audioConsumer;
    bool m_lastFileFailed = false;
    std::optional<QDateTime> m_recordingBegan;
    double m_pausedTotal = 0;
    std::optional<QDateTime> m_pauseWallStart;
    TimeSource::Token m_ticker = 0;
    std::optional<QString> m_language;
    std::optional<QString> m_callLanguage;
    std::optional<DisplayID> m_wantedDisplay;
    std::optional<QString> m_takeFile;
    QStringList m_segments;
    int m_restarts = 0;
    QStringList m_unjoinedSegments;
    std::optional<CaptureStreamConfig> m_streamConfig;
    std::optional<QString> m_currentMicUID;
    bool m_withoutMicrophone = false;
    std::unique_ptr<AudioServerWatch> m_inputListener;
    std::optional<QString> m_lastDefaultInput; // what the watch last saw, to tell a new default from other changes
    QDateTime m_lastMicBufferAt;
    bool m_micSilenceWarned = false;
    TimeSource::Token m_micRebind = 0;
    int m_micBuffers = 0;
    int m_systemBuffers = 0;
    double m_micPeak = 0;
    double m_systemPeak = 0;
    QDateTime m_lastAudioReport;
    QDateTime m_lastMicLevelPublish;
    QDateTime m_lastSystemLevelPublish;
    std::uint64_t m_framesDropped = 0;
    std::optional<QString> m_takeFileName;
    QString m_startFailure;
    QDateTime m_restartBegan;
    // pausedSoFar() when the restart began: a pause or resume during the restart's tries is counted as it is.
    double m_pausedBeforeRestart = 0;
    std::optional<QString> m_restartPiece;
    QStringList m_unjoinedScratch;
    // The pieces before restarts, still being finished off the main thread (each hops onto the sample queue).
    QList<QFuture<void>> m_finishingPieces;
    // A stream stop being handled (restart or end), so a second report of the same loss is not handled twice.
    bool m_handlingStop = false;

    // ---- live transcription ----
    std::shared_ptr<WhisperPool> m_whisper;
    // The one thread the speech engine's work of this service runs on, in the order it was queued.
    std::unique_ptr<QThreadPool> m_speechWork;
    ChunkAccumulator m_micChunks;
    ChunkAccumulator m_systemChunks;
    std::unique_ptr<WhisperSamples> m_micConverter;
    std::unique_ptr<WhisperSamples> m_systemConverter;
    std::map<QUuid, QFuture<void>> m_pending;
    LanguageTally m_tally;
    std::map<TranscriptLine::Speaker, QUuid> m_provisionalLineIDs;
    int m_whisperFeedLogs = 0;
    std::exception_ptr m_engineError;
    QString m_loadFailure;
};
