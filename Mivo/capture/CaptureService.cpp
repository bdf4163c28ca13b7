#include "capture/CaptureService.h"
#include "capture/MovieJoiner.h"
#include "capture/MovieWriter.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "platform/FfmpegMovieReader.h"
#include "platform/PulseAudio.h"
#include "platform/PortalScreen.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>
#include <cmath>
#include <coroutine>

namespace {

// Sleeps on the clock seam (virtual time in tests). The coroutine is not resumed once `owner` is gone: a service
// destroyed between two restart tries leaves its suspended frame behind instead of running it on freed memory.
// (Only plain members here: the awaiter lives across the suspension, see finishOffThread.)
struct ClockSleep {
    qint64 ms;
    QObject* owner;
    [[nodiscard]] bool await_ready() const noexcept { return ms <= 0; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        TimeSource::shared().schedule(ms, [handle, alive = QPointer<QObject>(owner)] {
            if (alive)
                handle.resume();
        });
    }
    void await_resume() const noexcept {}
};

// Waits for the screen source's answer to a share (the desktop may show its chooser meanwhile). The waiting
// coroutine goes on on a later turn of the event loop, never inside the source's call, and only while `owner`
// lives.
struct ShareWait {
    ScreenSource& screen;
    ScreenGrabOptions options;
    QObject* owner;
    struct State {
        bool suspended = false;
        bool answered = false;
        ScreenShare answer;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    [[nodiscard]] bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        screen.share(options, [state = state, handle, alive = QPointer<QObject>(owner)](const ScreenShare& answer) {
            state->answer = answer;
            state->answered = true;
            if (state->suspended && alive)
                QTimer::singleShot(0, alive.data(), [handle] { handle.resume(); });
        });
        if (state->answered)
            return false; // answered at once: no wait
        state->suspended = true;
        return true;
    }
    [[nodiscard]] ScreenShare await_resume() const { return state->answer; }
};

double secondsBetween(const QDateTime& from, const QDateTime& to) { return double(from.msecsTo(to)) / 1000.0; }

// Milliseconds since `moment`; an unset moment is the distant past.
qint64 msSince(const QDateTime& moment, const QDateTime& now)
{
    return moment.isValid() ? moment.msecsTo(now) : std::numeric_limits<qint64>::max();
}

bool isTakeRunning(const CaptureState& state)
{
    return state.kind() == CaptureState::Kind::recording || state.kind() == CaptureState::Kind::paused;
}

bool isFileFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MovieFileFailure&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString errorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CaptureStreamError& e) {
        return e.description();
    } catch (const MivoError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Finishes a movie writer off the main thread; the future says whether finishing failed.
// (The capture's coroutines keep no smart pointers or strings in locals across a suspension: g++ 12 can destroy
// such locals twice. Work that needs them lives in plain functions like this one.)
QFuture<bool> finishOffThread(std::shared_ptr<SampleWriter> writer)
{
    return QtConcurrent::run([writer = std::move(writer)] { return writer->finish().has_value(); });
}

// Whether `path` holds video that plays: the complete fragments a failed write left behind.
QFuture<bool> playsOffThread(QString path)
{
    return QtConcurrent::run([path = std::move(path)] {
        try {
            for (const auto& track : ffmpegMovieTracks(path, true))
                if (track.kind == FfmpegTrackInfo::Kind::video && track.packets > 0)
                    return true;
        } catch (const std::exception& e) {
            qCInfo(lcCapture).noquote() << QStringLiteral("could not read the failed piece %1, so it counts as not playing — %2")
                                               .arg(QFileInfo(path).fileName(), friendly(e));
        }
        return false;
    });
}

QFuture<QStringList> joinOffThread(QString take, QStringList segments)
{
    return QtConcurrent::run([take = std::move(take), segments = std::move(segments)]() mutable {
        return MovieJoiner::joinSegments(take, segments);
    });
}

} // namespace

CaptureService::CaptureService(QObject* parent) : CaptureService(Options{}, parent) {}

CaptureService::CaptureService(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    if (!m_options.audio)
        m_ownedAudio = std::make_unique<PulseAudioServer>();
    if (!m_options.screen)
        m_ownedScreen = makeDesktopScreenSource();
    m_audio = m_options.audio ? m_options.audio : m_ownedAudio.get();
    m_screen = m_options.screen ? m_options.screen : m_ownedScreen.get();
    m_sampleQueue = std::make_unique<MovieWriterQueue>(QStringLiteral("example.mivo.mac.capture.samples"));
    m_lastMicBufferAt = now();
    m_lastAudioReport = now();
    m_whisper = m_options.whisper ? m_options.whisper : std::make_shared<WhisperPool>();
    m_speechWork = std::make_unique<QThreadPool>();
    m_speechWork->setMaxThreadCount(1);
}

CaptureService::~CaptureService()
{
    TimeSource::shared().cancel(m_ticker);
    TimeSource::shared().cancel(m_micRebind);
    m_inputListener.reset();
    if (m_stream)
        m_stream->stopCapture();
    m_stream.reset();
    m_audioFeed.close();
    // A take still running when the service goes: keep what was recorded. Pieces still being finished hop onto
    // the sample queue, so they end before it does.
    if (auto writer = m_writerBox.replace(nullptr))
        (void)writer->finish();
    for (QFuture<void>& piece : m_finishingPieces)
        piece.waitForFinished();
    m_sampleQueue.reset();
    m_speechWork->clear(); // chunks not begun are dropped; one being decoded ends first
}

// ---- observable setters: readers are told only of a real change ----

void CaptureService::setState(const CaptureState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void CaptureService::setElapsed(double value)
{
    if (m_elapsed == value)
        return;
    m_elapsed = value;
    emit elapsedChanged();
}

void CaptureService::setMicLevel(double value)
{
    if (m_micLevel == value)
        return;
    m_micLevel = value;
    emit micLevelChanged();
}

void CaptureService::setSystemLevel(double value)
{
    if (m_systemLevel == value)
        return;
    m_systemLevel = value;
    emit systemLevelChanged();
}

void CaptureService::setNotesOnly(bool value)
{
    if (m_notesOnly == value)
        return;
    m_notesOnly = value;
    emit notesOnlyChanged();
}

void CaptureService::setTranscribesLive(bool value)
{
    if (m_transcribesLive == value)
        return;
    m_transcribesLive = value;
    emit transcribesLiveChanged();
}

// ---- operations ----

QCoro::Task<std::optional<QString>> CaptureService::start(StartRequest request)
{
    if (m_state.isBusy())
        throw MivoError(QStringLiteral("Already recording."));
    m_startWithdrawn = false;
    if (!co_await readyEngine(request)) {
        co_await teardown(false);
        setState(CaptureState::failed(m_startFailure));
        throw MivoError(m_startFailure);
    }
    if (!request.notesOnly && !m_startWithdrawn) {
        setState(CaptureState::preparing());
        ScreenGrabOptions asked;
        asked.monitor = request.display.value_or(0);
        m_sharing = true;
        // Whatever the desktop answered reaches the stream's grab (startStream): a refusal records without the
        // screen, a failure fails the start.
        (void)co_await ShareWait{*m_screen, asked, this};
        m_sharing = false;
    }
    if (m_startWithdrawn) {
        qCInfo(lcCapture).noquote() << QStringLiteral("start given up before the take began");
        m_screen->withdrawShare(); // a share answered after the stop is not kept
        co_await teardown(false);
        setState(CaptureState::idle());
        throw CaptureStartWithdrawn(QStringLiteral("The recording was stopped before it began."));
    }
    const bool began = beginTake(request);
    if (!began) {
        co_await teardown(false);
        setState(CaptureState::failed(m_startFailure));
        throw MivoError(m_startFailure);
    }
    co_return m_takeFileName;
}

bool CaptureService::beginTake(const StartRequest& request)
{
    setNotesOnly(request.notesOnly);
    m_wantedDisplay = request.display;

    setState(CaptureState::preparing());
    if (!m_transcript.empty()) {
        m_transcript.clear();
        emit transcriptChanged();
    }

    m_echoBox.replace(m_options.makeEcho ? m_options.makeEcho() : nullptr);
    if (!m_echoBox.echo())
        qCWarning(lcEcho).noquote() << QStringLiteral("couldn't start — the mic is kept as it is");
    else if (!m_echoBox.echo()->removesEcho())
        qCInfo(lcEcho).noquote() << QStringLiteral("no canceller — the mic is recorded once, without a raw track");

    m_language = request.language;
    if (m_language) {
        QString name;
        if (m_options.languageName)
            name = m_options.languageName(*m_language);
        else if (const auto language = QLocale(*m_language).language(); language != QLocale::C)
            name = QLocale::languageToString(language);
        else
            name = *m_language;
        qCInfo(lcCapture).noquote() << QStringLiteral("language %1 (set in Settings)").arg(name);
    } else {
        qCInfo(lcCapture).noquote() << QStringLiteral("language auto-detect");
    }
    m_callLanguage = m_language;
    m_pausedTotal = 0;
    m_pauseWallStart.reset();
    setElapsed(0);

    m_takeFileName.reset();
    if (!request.notesOnly)
        m_takeFileName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mov");
    m_takeFile = m_takeFileName ? std::optional<QString>(QDir(request.folder).filePath(*m_takeFileName)) : std::nullopt;
    m_segments.clear();
    m_restarts = 0;
    m_framesDropped = 0;
    m_screenRefused = false;

    try {
        startStream(m_takeFile, false);
    } catch (...) {
        m_startFailure = friendlyMessage(std::current_exception());
        qCWarning(lcCapture).noquote() << QStringLiteral("FAILED — ") + m_startFailure;
        m_screen->withdrawShare(); // a share the failed start did not reach is closed
        return false;
    }
    startTicker();
    qCInfo(lcCapture).noquote() << QStringLiteral("started → ") + (m_takeFileName ? *m_takeFileName : QStringLiteral("listening only, no file"));
    return true;
}

void CaptureService::withdrawStart()
{
    m_startWithdrawn = true;
    if (m_sharing)
        m_screen->withdrawShare();
}

QCoro::Task<CaptureService::StopResult> CaptureService::stop()
{
    if (m_sharing)
        m_screen->withdrawShare(); // a restart waiting for the screen goes no further
    if (!isTakeRunning(m_state))
        co_return StopResult{0, m_transcript};
    if (m_state.kind() == CaptureState::Kind::paused)
        resume();
    setState(CaptureState::stopping());
    stopTicker();
    const double duration = m_elapsed;
    setState(CaptureState::processing());

    co_await teardown(true);
    co_await joinSegments();

    const auto before = m_transcript.size();
    std::erase_if(m_transcript, [](const TranscriptLine& line) { return !line.isFinal; });
    if (m_transcript.size() != before)
        emit transcriptChanged();
    setState(CaptureState::idle());
    qCInfo(lcCapture).noquote() << QStringLiteral("stopped after %1s, %2 lines").arg(qint64(duration)).arg(m_transcript.size());
    co_return StopResult{duration, m_transcript};
}

void CaptureService::pause()
{
    if (m_state.kind() != CaptureState::Kind::recording)
        return;
    if (auto writer = m_writerBox.writer())
        writer->setPaused(true);
    m_sampleQueue->async([this] { m_feedPaused = true; });
    m_pauseWallStart = now();
    setState(CaptureState::paused());
    qCInfo(lcCapture).noquote() << QStringLiteral("paused at %1s").arg(qint64(m_elapsed));
}

void CaptureService::resume()
{
    if (m_state.kind() != CaptureState::Kind::paused)
        return;
    if (m_pauseWallStart) {
        m_pausedTotal += secondsBetween(*m_pauseWallStart, now());
        m_pauseWallStart.reset();
    }
    if (auto writer = m_writerBox.writer())
        writer->setPaused(false);
    m_sampleQueue->async([this] { m_feedPaused = false; });
    setState(CaptureState::recording());
    qCInfo(lcCapture).noquote() << QStringLiteral("resumed");
}

void CaptureService::acknowledgeFailure()
{
    if (m_state.isFailed())
        setState(CaptureState::idle());
}

void CaptureService::seedForPreview(const CaptureState& state, std::vector<TranscriptLine> transcript, double elapsed)
{
    setState(state);
    if (m_transcript != transcript) {
        m_transcript = std::move(transcript);
        emit transcriptChanged();
    }
    setElapsed(elapsed);
}

double CaptureService::elapsedNow() const
{
    if (!m_recordingBegan)
        return 0;
    return std::max(0.0, secondsBetween(*m_recordingBegan, now()) - pausedSoFar());
}

QString CaptureService::friendlyMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MivoError& e) {
        return e.message();
    } catch (const CaptureStreamError& e) {
        // X11 has no screen-recording permission; only a refusal by the user reads as one.
        if (e.code() == CaptureStreamError::Code::userDeclined)
            return QStringLiteral("Screen Recording permission is needed to record the call.");
        return e.description();
    } catch (...) {
        return friendly(std::current_exception());
    }
}

bool CaptureService::canRestart(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MovieFileFailure&) {
        return false; // a new piece would meet the same disk
    } catch (const CaptureStreamError& e) {
        return e.code() != CaptureStreamError::Code::userDeclined && e.code() != CaptureStreamError::Code::userStopped;
    } catch (...) {
        return true;
    }
}

QString CaptureService::pieceFile(const QString& takeFile, int piece)
{
    const QFileInfo info(takeFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-part%1.mov").arg(piece));
}

// ---- the stream ----

void CaptureService::startStream(const std::optional<QString>& file, bool resuming)
{
    qCInfo(lcCapture).noquote() << QStringLiteral("querying shareable content…");
    const auto monitors = m_screen->monitors();
    qCInfo(lcCapture).noquote() << QStringLiteral("%1 display(s) available").arg(monitors.size());
    const auto main = m_screen->mainMonitor();
    const ScreenMonitor* chosen = nullptr;
    for (const auto& monitor : monitors)
        if (m_wantedDisplay && monitor.id == *m_wantedDisplay)
            chosen = &monitor;
    for (const auto& monitor : monitors)
        if (!chosen && main && monitor.id == *main)
            chosen = &monitor;
    if (!chosen && !monitors.empty())
        chosen = &monitors.front();
    if (!chosen)
        throw MivoError(QStringLiteral("No display available to record."));
    m_wantedDisplay = chosen->id;
    if (!resuming)
        qCInfo(lcCapture).noquote() << QStringLiteral("recording display %1%2").arg(chosen->id).arg(main && *main == chosen->id ? QStringLiteral(" (main)") : QString());

    // X11 monitors are measured in pixels: one pixel per point.
    const CaptureSize size = captureSize(chosen->width, chosen->height, 1.0, m_options.maxFrameWidth);
    CaptureStreamConfig config;
    config.display = chosen->id;
    config.width = size.width;
    config.height = size.height;
    // No default input (none plugged in, or the desktop gives Mivo none): the screen and the call are recorded
    // without the user's voice, and the microphone's track stays empty.
    const auto input = defaultInput();
    config.captureMicrophone = input.has_value();
    if (!input && !resuming)
        qCInfo(lcCapture).noquote() << QStringLiteral("no microphone — recording the screen and the call without it");

    if (file) {
        // A failed try's writer is ended (and its file removed) before this try opens the same name.
        abandonWriter();
        MovieFileSettings settings = SampleWriter::takeSettings(size.width, size.height);
        const auto echo = m_echoBox.echo();
        settings.rawMicrophone = echo && echo->removesEcho();
        auto writer = SampleWriter::create(*file, settings, m_sampleQueue->hop());
        QPointer<CaptureService> self(this);
        std::weak_ptr<SampleWriter> which = writer;
        writer->setOnFailure([self, which](const QString& description) {
            if (auto* service = self.data())
                QMetaObject::invokeMethod(
                    service, [self, which, description] { if (self) self->writerFailed(which, description); }, Qt::QueuedConnection);
        });
        // A pause asked for while the stream was away holds from the piece's first sample.
        if (m_state.kind() == CaptureState::Kind::paused)
            writer->setPaused(true);
        m_writerBox.replace(std::move(writer));
    }

    const auto makeStream = [this, &config, &file](ScreenSource& screen) {
        CaptureStream::Handlers handlers;
        handlers.audio = [this](CaptureOutput output, CapturedAudio&& audio) { handleSample(output, std::move(audio)); };
        handlers.screen = [this](ScreenFrame&& frame) { handleFrame(std::move(frame)); };
        handlers.didStop = [this](const CaptureStreamError& error) { streamDidStop(std::make_exception_ptr(error)); };
        return std::make_unique<CaptureStream>(*m_audio, screen, *m_sampleQueue, config, file.has_value(), std::move(handlers));
    };
    if (m_stream) {
        m_stream->stopCapture();
        m_framesDropped += m_stream->framesDropped() + m_stream->framesLate();
    }
    // A take whose screen was refused keeps to its blank picture through restarts: the user is not asked again.
    m_stream = makeStream(m_screenRefused ? static_cast<ScreenSource&>(m_blankScreen) : *m_screen);

    if (!resuming) {
        m_sampleQueue->async([this] { m_feedPaused = false; }); // a take that ended paused left it set
        m_audioConsumer = m_audioFeed.open();
        auto posted = std::make_shared<std::atomic<bool>>(false);
        QPointer<CaptureService> self(this);
        m_audioConsumer->setWakeUp([self, posted] {
            if (posted->exchange(true))
                return; // one drain in flight takes everything pending
            QMetaObject::invokeMethod(
                self.data(),
                [self, posted] {
                    posted->store(false);
                    if (self)
                        self->drainAudioFeed();
                },
                Qt::QueuedConnection);
        });
    }

    m_streamConfig = config;
    m_withoutMicrophone = !input;
    m_currentMicUID = input ? std::optional<QString>(input->uid) : std::nullopt;
    m_lastMicBufferAt = now();
    m_micSilenceWarned = false;
    watchDefaultInput();

    qCInfo(lcCapture).noquote() << QStringLiteral("starting SCStream %1×%2…").arg(size.width).arg(size.height);
    if (!resuming)
        setState(CaptureState::recording());
    try {
        m_stream->startCapture();
    } catch (const CaptureStreamError& error) {
        if (error.code() != CaptureStreamError::Code::userDeclined || !file || m_screenRefused)
            throw;
        // The user did not share the screen (the desktop's chooser was dismissed): the take records the call and
        // the microphone all the same, over a blank picture, and says so.
        qCWarning(lcCapture).noquote() << QStringLiteral("the screen was not shared (%1) — recording the call and the microphone without it")
                                              .arg(error.description());
        m_screenRefused = true;
        m_stream = makeStream(m_blankScreen);
        m_stream->startCapture();
    }
    // The take clock begins once the outputs run, as it goes on after a restart's gap (tryRestart): starting them
    // can take a second on a busy machine, and the movie holds none of that time.
    if (!resuming)
        m_recordingBegan = now();
    qCInfo(lcCapture).noquote() << QStringLiteral("SCStream running");
}

void CaptureService::drainAudioFeed()
{
    if (!m_audioConsumer)
        return;
    while (auto pair = m_audioConsumer->tryNext())
        handleAudio(pair->buffer, pair->type);
}

// On the sample queue.
void CaptureService::handleSample(CaptureOutput output, CapturedAudio&& audio)
{
    const CaptureAudioFormat format{true, audio.channels, audio.channels * int(sizeof(float)), 32, double(audio.rate)};
    if (!CaptureStream::isUsablePCM(format, audio.frames()))
        return;
    const auto writer = m_writerBox.writer();
    const auto echo = m_echoBox.echo();
    // Audio captured while the take is paused never reaches transcription, however late the main thread takes
    // the feed: the pause is marked here, in the order of the samples, as the writer marks it.
    const bool feeds = !m_feedPaused;
    if (output == CaptureOutput::microphone) {
        if (!echo) {
            if (writer)
                writer->append(audio.view(), SampleWriter::Track::mic);
            if (feeds)
                m_audioFeed.push({std::move(audio), AudioFeed::Source::microphone});
            return;
        }
        if (writer && echo->removesEcho())
            writer->append(audio.view(), SampleWriter::Track::micRaw);
        for (auto& cleaned : echo->cleaned(audio.view())) {
            if (writer)
                writer->append(cleaned.view(), SampleWriter::Track::mic);
            if (feeds)
                m_audioFeed.push({std::move(cleaned), AudioFeed::Source::microphone});
        }
        return;
    }
    if (writer)
        writer->append(audio.view(), SampleWriter::Track::systemAudio);
    if (echo)
        echo->heard(audio.view());
    if (feeds)
        m_audioFeed.push({std::move(audio), AudioFeed::Source::audio});
}

// On the sample queue. Every grabbed X11 picture is complete: there are no idle or blank frames to leave out.
void CaptureService::handleFrame(ScreenFrame&& frame)
{
    if (const auto writer = m_writerBox.writer())
        writer->append(MovieVideoFrame{frame.pixels.data(), frame.width, frame.height, frame.stride, frame.ptsNs});
    // Kept by a move (each frame is a buffer of its own): holding the newest costs no copy per frame.
    std::lock_guard lock(m_lastFrameLock);
    m_lastFrame = std::move(frame);
}

QImage CaptureService::lastPicture() const
{
    std::lock_guard lock(m_lastFrameLock);
    if (m_lastFrame.pixels.empty() || m_lastFrame.width <= 0 || m_lastFrame.height <= 0)
        return {};
    return QImage(m_lastFrame.pixels.data(), m_lastFrame.width, m_lastFrame.height, m_lastFrame.stride, QImage::Format_ARGB32).copy();
}

void CaptureService::handleAudio(const CapturedAudio& buffer, AudioFeed::Source type)
{
    // Every buffer of the feed was captured while the take ran unpaused (handleSample feeds nothing else), so each
    // belongs to the transcript, also one taken after a pause began or in the stop's last drain, once the stream
    // has stopped (the movie holds it too). The meters and the microphone's checks follow only a take recording now.
    if (m_state.kind() != CaptureState::Kind::recording) {
        if (onAudio)
            onAudio(buffer, type);
        transcribeAudio(buffer, type);
        return;
    }
    const QDateTime moment = now();
    const double level = CaptureService::level(buffer);
    if (type == AudioFeed::Source::audio) {
        if (msSince(m_lastSystemLevelPublish, moment) >= 100) {
            setSystemLevel(level);
            m_lastSystemLevelPublish = moment;
        }
        ++m_systemBuffers;
        m_systemPeak = std::max(m_systemPeak, level);
    } else {
        // Only sound re-arms the silent-microphone check: a dead input keeps delivering buffers of zeros.
        if (level >= kSilentLevel) {
            m_lastMicBufferAt = moment;
            m_micSilenceWarned = false;
        }
        if (msSince(m_lastMicLevelPublish, moment) >= 100) {
            setMicLevel(level);
            m_lastMicLevelPublish = moment;
        }
        ++m_micBuffers;
        m_micPeak = std::max(m_micPeak, level);
    }
    if (onAudio)
        onAudio(buffer, type);
    transcribeAudio(buffer, type);

    if (!m_withoutMicrophone && !m_micSilenceWarned && msSince(m_lastMicBufferAt, moment) > 8000) {
        m_micSilenceWarned = true;
        qCInfo(lcCapture).noquote() << QStringLiteral("no sound at all from the mic for 8 s");
        if (onMicSilent)
            onMicSilent();
        inputChanged(QStringLiteral("the mic went silent"));
    }
    if (msSince(m_lastAudioReport, moment) >= 5000) {
        qCInfo(lcAudio).noquote() << QString::asprintf("mic %d buf peak %.3f · system %d buf peak %.3f · %d line(s)", m_micBuffers, m_micPeak,
                                                       m_systemBuffers, m_systemPeak, int(m_transcript.size()));
        m_micBuffers = 0;
        m_systemBuffers = 0;
        m_micPeak = 0;
        m_systemPeak = 0;
        m_lastAudioReport = moment;
    }
}

double CaptureService::level(const CapturedAudio& buffer)
{
    const int frames = buffer.frames();
    if (frames <= 0)
        return 0;
    double sum = 0;
    for (int i = 0; i < frames; ++i) {
        const double s = buffer.samples[std::size_t(i) * std::size_t(buffer.channels)];
        sum += s * s;
    }
    return std::min(1.0, std::sqrt(sum / double(frames)) * 6.0);
}

void CaptureService::startTicker()
{
    stopTicker();
    m_ticker = TimeSource::shared().repeat(250, [this] {
        if (m_recordingBegan && m_state.kind() == CaptureState::Kind::recording)
            setElapsed(secondsBetween(*m_recordingBegan, now()) - m_pausedTotal);
    });
}

void CaptureService::stopTicker()
{
    if (m_ticker)
        TimeSource::shared().cancel(m_ticker);
    m_ticker = 0;
}

QCoro::Task<> CaptureService::teardown(bool finalize)
{
    unwatchDefaultInput();
    TimeSource::shared().cancel(m_micRebind);
    m_micRebind = 0;
    dropStream(); // after this every sample the stream delivered has been handled
    {
        std::lock_guard lock(m_lastFrameLock);
        m_lastFrame = ScreenFrame{};
    }
    m_audioFeed.close();
    if (m_audioConsumer) {
        drainAudioFeed();
        m_audioConsumer.reset();
    }
    m_echoBox.replace(nullptr);
    flushChunks();

    m_lastFileFailed = false;
    if (m_writerBox.writer()) {
        if (finalize)
            m_lastFileFailed = co_await finishOffThread(m_writerBox.replace(nullptr));
        else
            abandonWriter();
    }
    co_await settleTranscription();
    setMicLevel(0);
    setSystemLevel(0);
    stopTicker();
}

void CaptureService::streamDidStop(std::exception_ptr error)
{
    // Runs to its end on the main thread; nothing awaits it.
    [](CaptureService* self, std::exception_ptr error) -> QCoro::Task<> { co_await self->handleStreamStop(error); }(this, error);
}

QCoro::Task<> CaptureService::handleStreamStop(std::exception_ptr error)
{
    const auto kind = m_state.kind();
    if (kind != CaptureState::Kind::recording && kind != CaptureState::Kind::paused && kind != CaptureState::Kind::preparing)
        co_return;
    if (m_handlingStop)
        co_return;
    m_handlingStop = true;
    const double length = elapsedNow();
    qCInfo(lcCapture).noquote() << QStringLiteral("stream stopped on its own after %1s — %2").arg(qint64(length)).arg(errorDescription(error));
    bool restarted = false;
    if (isTakeRunning(m_state))
        restarted = co_await restartStream(error);
    if (!restarted) {
        stopTicker();
        co_await teardown(true);
        // A file that failed while writing keeps its complete fragments: when they play, the take is filed with
        // them rather than thrown away as a file that could not be finished.
        if (m_lastFileFailed && isFileFailure(error))
            m_lastFileFailed = !co_await writtenPartPlays();
        co_await joinSegments();
        setState(CaptureState::failed(friendlyMessage(error)));
    }
    m_handlingStop = false;
    if (!restarted && onUnexpectedStop)
        onUnexpectedStop(length, m_transcript, !m_lastFileFailed);
}

QCoro::Task<bool> CaptureService::restartStream(std::exception_ptr error)
{
    if (m_restarts > 2 || !canRestart(error))
        co_return false;
    ++m_restarts;
    m_restartBegan = now();
    m_pausedBeforeRestart = pausedSoFar();
    dropStream(); // the lost stream; what of it still runs (the other outputs) stops with it
    m_restartPiece = m_takeFile ? std::optional<QString>(pieceFile(*m_takeFile, m_restarts + 1)) : std::nullopt;
    finishLostPiece();
    bool restarted = false;
    for (int attempt = 1; attempt <= 3 && !restarted; ++attempt) {
        if (!isTakeRunning(m_state)) {
            restarted = true; // stopped meanwhile: the stop finishes the take
            break;
        }
        if (m_restartPiece && !m_screenRefused) {
            // The new piece's picture is asked for again (a desktop that keeps the choice asks nothing); the
            // answer reaches the grab, which reports it as the try's outcome.
            ScreenGrabOptions asked;
            asked.monitor = m_wantedDisplay.value_or(0);
            m_sharing = true;
            (void)co_await ShareWait{*m_screen, asked, this};
            m_sharing = false;
            if (!isTakeRunning(m_state)) {
                m_screen->withdrawShare();
                restarted = true;
                break;
            }
        }
        restarted = tryRestart(attempt);
        if (!restarted)
            co_await ClockSleep{1000, this};
    }
    if (!restarted)
        abandonWriter(); // the last failed try's empty piece
    co_return restarted;
}

void CaptureService::finishLostPiece()
{
    // Finished beside the next piece, not before it: the encoder's backlog can take seconds on a busy machine, and
    // the call would go unrecorded all that time. The join waits for it (piecesFinished).
    if (auto lost = m_writerBox.replace(nullptr))
        m_finishingPieces.append(finishOffThread(std::move(lost)).then([](bool failed) {
            if (failed)
                qCWarning(lcCapture).noquote() << QStringLiteral("the piece before the restart could not be finished");
        }));
}

bool CaptureService::tryRestart(int attempt)
{
    try {
        startStream(m_restartPiece, true);
    } catch (...) {
        qCWarning(lcCapture).noquote() << QStringLiteral("restart try %1 failed — %2").arg(attempt).arg(errorDescription(std::current_exception()));
        dropStream();    // a half-started stream of the failed try
        abandonWriter(); // and its empty piece, before the next try opens the name again
        return false;
    }
    if (m_restartPiece)
        m_segments.append(*m_restartPiece);
    // The gap is kept out of the take clock, less what pauses during it already kept out. The new piece's writer
    // took the pause state as it was when it opened (startStream).
    const double gap = secondsBetween(m_restartBegan, now());
    m_pausedTotal += std::max(0.0, gap - (pausedSoFar() - m_pausedBeforeRestart));
    qCInfo(lcCapture).noquote() << QStringLiteral("picked back up (restart %1, try %2)").arg(m_restarts).arg(attempt);
    if (onRestarted)
        onRestarted();
    return true;
}

void CaptureService::writerFailed(const std::weak_ptr<SampleWriter>& writer, const QString& description)
{
    const auto failed = writer.lock();
    if (!failed || failed != m_writerBox.writer())
        return; // a writer already replaced or ended
    qCWarning(lcCapture).noquote() << QStringLiteral("the recording file can no longer be written — ") + description;
    streamDidStop(std::make_exception_ptr(MovieFileFailure(QStringLiteral("Couldn't write the recording file: ") + description)));
}

QFuture<bool> CaptureService::writtenPartPlays() const
{
    return playsOffThread(m_segments.isEmpty() ? m_takeFile.value_or(QString()) : m_segments.back());
}

bool CaptureService::pieceStarted() const
{
    const auto writer = m_writerBox.writer();
    bool started = false;
    if (writer)
        m_sampleQueue->sync([&] { started = writer->sessionStarted(); });
    return started;
}

double CaptureService::pausedSoFar() const
{
    double value = m_pausedTotal;
    if (m_pauseWallStart)
        value += secondsBetween(*m_pauseWallStart, now());
    return value;
}

void CaptureService::dropStream()
{
    if (!m_stream)
        return;
    m_stream->stopCapture();
    m_framesDropped += m_stream->framesDropped() + m_stream->framesLate();
    m_stream.reset();
}

void CaptureService::abandonWriter()
{
    if (auto writer = m_writerBox.replace(nullptr))
        writer->cancel();
}

QFuture<void> CaptureService::piecesFinished()
{
    return allDone(std::exchange(m_finishingPieces, QList<QFuture<void>>()));
}

QFuture<void> CaptureService::allDone(QList<QFuture<void>> futures)
{
    if (futures.isEmpty())
        return QtFuture::makeReadyFuture();
    return QtFuture::whenAll(futures.begin(), futures.end()).then([](const QList<QFuture<void>>&) {});
}

QCoro::Task<> CaptureService::joinSegments()
{
    co_await piecesFinished();
    m_unjoinedScratch = co_await joinOffThread(m_takeFile.value_or(QString()), std::exchange(m_segments, QStringList()));
    if (!m_unjoinedScratch.isEmpty())
        m_unjoinedSegments = std::exchange(m_unjoinedScratch, QStringList());
}
