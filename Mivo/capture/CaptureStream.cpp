#include "capture/CaptureStream.h"
#include "base/MivoError.h"

#include <QMetaObject>

// What the platform callbacks and the queued steps share. It outlives the stream while steps are queued, so a
// late callback never touches a stream that is gone; `stopped` keeps it from handing anything on after a stop.
struct CaptureStream::Shared {
    Handlers handlers;
    MovieWriterQueue* queue = nullptr;
    int queueDepth = 6;
    std::atomic<bool> stopped{false};
    std::atomic<bool> reported{false};
    std::atomic<int> framesQueued{0};
    std::atomic<std::uint64_t> framesDropped{0};
};

CaptureStream::CaptureStream(AudioServer& audio, ScreenSource& screen, MovieWriterQueue& queue, CaptureStreamConfig config,
                             bool withScreen, Handlers handlers)
    : m_audio(audio), m_screen(screen), m_queue(queue), m_config(std::move(config)), m_withScreen(withScreen),
      m_shared(std::make_shared<Shared>())
{
    m_shared->handlers = std::move(handlers);
    m_shared->queue = &queue;
    m_shared->queueDepth = std::max(1, m_config.queueDepth);
}

CaptureStream::~CaptureStream() { stopParts(); }

bool CaptureStream::isUsablePCM(const CaptureAudioFormat& format, std::int64_t frames)
{
    return format.linearPCM && format.channels >= 1 && format.channels <= 16 && format.bytesPerFrame != 0
        && format.bitsPerChannel != 0 && format.sampleRate >= 8000 && format.sampleRate <= 384000 && frames >= 1
        && double(frames) <= 10.0 * format.sampleRate;
}

// Any part ending on its own stops the stream: reported once, on the main thread, unless stopped meanwhile.
std::function<void(const QString&)> CaptureStream::failureHandler(CaptureStreamError::Code code)
{
    return [shared = m_shared, context = &m_mainThread, code](const QString& reason) {
        if (shared->stopped || shared->reported.exchange(true))
            return;
        QMetaObject::invokeMethod(
            context,
            [shared, reason, code] {
                if (!shared->stopped && shared->handlers.didStop)
                    shared->handlers.didStop(CaptureStreamError(code, reason));
            },
            Qt::QueuedConnection);
    };
}

// The user ended the screen's sharing through the desktop: the stream stops as a user's stop, never restarted.
std::function<void(const QString&)> CaptureStream::stoppedByUser()
{
    return failureHandler(CaptureStreamError::Code::userStopped);
}

AudioRecordCallbacks CaptureStream::audioCallbacks(CaptureOutput output)
{
    auto onAudio = [shared = m_shared, output](AudioBlock&& block) {
        if (shared->stopped)
            return;
        CapturedAudio audio;
        audio.samples = std::move(block.samples);
        audio.channels = block.channels;
        audio.rate = block.rate;
        audio.ptsNs = block.ptsNs;
        shared->queue->async([shared, output, audio = std::move(audio)]() mutable {
            if (shared->handlers.audio)
                shared->handlers.audio(output, std::move(audio));
        });
    };
    return {std::move(onAudio), failureHandler()};
}

std::unique_ptr<AudioRecord> CaptureStream::recordMicrophone(const QString& source)
{
    AudioRecordOptions mic;
    mic.source = source;
    mic.rate = m_config.sampleRate;
    mic.channels = 1;
    mic.streamName = QStringLiteral("Mivo microphone");
    return m_audio.record(mic, audioCallbacks(CaptureOutput::microphone));
}

void CaptureStream::startCapture()
{
    auto shared = m_shared;
    auto failed = failureHandler();
    try {
        if (m_withScreen) {
            ScreenGrabOptions options;
            options.monitor = m_config.display;
            options.width = m_config.width;
            options.height = m_config.height;
            options.fps = m_config.framesPerSecond;
            options.showCursor = m_config.showsCursor;
            try {
                m_grab = m_screen.grab(options, {[shared](ScreenFrame&& frame) {
                                                 if (shared->stopped)
                                                     return;
                                                 // Like a capture queue of fixed depth: a frame that finds the
                                                 // queue full is dropped here, so memory stays bounded.
                                                 if (shared->framesQueued.load() >= shared->queueDepth) {
                                                     ++shared->framesDropped;
                                                     return;
                                                 }
                                                 ++shared->framesQueued;
                                                 shared->queue->async([shared, frame = std::move(frame)]() mutable {
                                                     --shared->framesQueued;
                                                     if (shared->handlers.screen)
                                                         shared->handlers.screen(std::move(frame));
                                                 });
                                             },
                                             failed, stoppedByUser()});
            } catch (const ScreenGrabRefused& refused) {
                throw CaptureStreamError(CaptureStreamError::Code::userDeclined, refused.message());
            }
        }
        if (m_config.capturesAudio) {
            AudioRecordOptions call;
            call.source = m_audio.callAudioSource();
            call.rate = m_config.sampleRate;
            call.channels = m_config.channelCount;
            call.streamName = QStringLiteral("Mivo call audio");
            m_call = m_audio.record(call, audioCallbacks(CaptureOutput::audio));
        }
        if (m_config.captureMicrophone)
            m_mic = recordMicrophone(m_config.microphoneCaptureDeviceID);
        m_running = true;
    } catch (...) {
        stopParts();
        throw;
    }
}

void CaptureStream::stopParts()
{
    m_running = false;
    m_shared->stopped = true;
    m_grab.reset(); // joins the grab thread
    m_call.reset(); // disconnects: no callback after this
    m_mic.reset();
}

void CaptureStream::stopCapture()
{
    stopParts();
    if (!m_queue.isCurrent())
        m_queue.sync([] {}); // everything handed over before the stop has run
}

void CaptureStream::updateConfiguration(const CaptureStreamConfig& config)
{
    if (config.captureMicrophone && !config.microphoneCaptureDeviceID.isEmpty()) {
        if (m_mic)
            m_mic->moveTo(config.microphoneCaptureDeviceID);
        else if (m_running)
            m_mic = recordMicrophone(config.microphoneCaptureDeviceID); // the stream began without one
    }
    m_config.captureMicrophone = config.captureMicrophone;
    m_config.microphoneCaptureDeviceID = config.microphoneCaptureDeviceID;
}

std::uint64_t CaptureStream::framesGrabbed() const { return m_grab ? m_grab->framesDelivered() : 0; }
std::uint64_t CaptureStream::framesLate() const { return m_grab ? m_grab->framesLate() : 0; }
std::uint64_t CaptureStream::framesDropped() const { return m_shared->framesDropped.load(); }
