#pragma once
#include "capture/EchoBox.h"
#include "capture/MovieWriterQueue.h"
#include "platform/AudioServer.h"
#include "platform/ScreenSource.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// The one capture stream of a take (or of one piece of it): the chosen monitor's picture, the call audio (the
// default output's monitor) and the microphone (the default input, or a named one), delivered to one serial sample
// queue. Built from the window system's grab (X11, or the desktop's portal on Wayland) and two PulseAudio record
// streams; any of them ending on its own stops the whole stream, reported once. A screen the user refused to share
// throws userDeclined; a share the user ended on the desktop stops the stream with userStopped.

// What a sample is: the capture's three outputs, numbered as the audio feed numbers them.
enum class CaptureOutput { screen = 0, audio = 1, microphone = 2 };

// A failure of the capture stream itself. Codes the user caused (declined, stopped) are never restarted.
class CaptureStreamError : public std::exception {
public:
    enum class Code { userDeclined = -3801, failedToStart = -3802, connectionInterrupted = -3805, userStopped = -3817 };
    CaptureStreamError(Code code, QString description)
        : m_code(code), m_description(std::move(description)), m_utf8(m_description.toStdString())
    {
    }
    [[nodiscard]] Code code() const { return m_code; }
    [[nodiscard]] const QString& description() const { return m_description; }
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    Code m_code;
    QString m_description;
    std::string m_utf8;
};

// The stream's settings, as the capture service builds them for a take.
struct CaptureStreamConfig {
    DisplayID display = 0;
    // Frame size in pixels: at most 3024 wide, both even (captureSize).
    int width = 0;
    int height = 0;
    // At most this many frames per second.
    int framesPerSecond = 30;
    bool showsCursor = true;
    // Screen frames that may wait for the sample queue; later ones are dropped at the grab.
    int queueDepth = 6;
    bool capturesAudio = true;
    int sampleRate = 48000;
    int channelCount = 2;
    bool captureMicrophone = true;
    // The input to record; empty records the default input.
    QString microphoneCaptureDeviceID;
};

// The format of an audio sample, for the check that it can be handled.
struct CaptureAudioFormat {
    bool linearPCM = true;
    int channels = 0;
    int bytesPerFrame = 0;
    int bitsPerChannel = 0;
    double sampleRate = 0;
};

// Thread rule: main thread only (construction, start, update, stop); the handlers say where they run.
class CaptureStream {
public:
    struct Handlers {
        // Call audio and microphone, on the sample queue.
        std::function<void(CaptureOutput, CapturedAudio&&)> audio;
        // Screen frames, on the sample queue.
        std::function<void(ScreenFrame&&)> screen;
        // The stream stopped on its own; on the main thread, at most once, never after stopCapture().
        std::function<void(const CaptureStreamError&)> didStop;
    };

    // `withScreen` false: listening only, no picture is grabbed.
    CaptureStream(AudioServer& audio, ScreenSource& screen, MovieWriterQueue& queue, CaptureStreamConfig config,
                  bool withScreen, Handlers handlers);
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Starts every output: screen (when asked for), call audio, microphone. Throws MivoError or
    // CaptureStreamError; what already started is stopped again.
    void startCapture();
    // Stops every output, then waits until the sample queue has run everything they handed over: after it returns
    // no sample of this stream is still to come.
    void stopCapture();
    // Applies a new configuration to the running stream: only the microphone can change (it is moved to
    // `microphoneCaptureDeviceID`, or, when the stream began without one, recorded from there on). Throws MivoError
    // when the move or the new recording is refused.
    void updateConfiguration(const CaptureStreamConfig& config);

    [[nodiscard]] const CaptureStreamConfig& configuration() const { return m_config; }
    // The server's index of the microphone's record stream, and of the call audio's (tests kill them).
    [[nodiscard]] std::uint32_t microphoneStreamIndex() const { return m_mic ? m_mic->index() : 0; }
    [[nodiscard]] std::uint32_t callAudioStreamIndex() const { return m_call ? m_call->index() : 0; }
    // Screen frames grabbed, skipped by a late grab, and dropped because the sample queue was full.
    [[nodiscard]] std::uint64_t framesGrabbed() const;
    [[nodiscard]] std::uint64_t framesLate() const;
    [[nodiscard]] std::uint64_t framesDropped() const;

    // Whether an audio sample of this format and length can be handled: linear PCM, 1–16 channels, bytes per frame
    // and bits per channel not 0, 8000–384000 Hz, 1 frame up to 10 s.
    [[nodiscard]] static bool isUsablePCM(const CaptureAudioFormat& format, std::int64_t frames);

private:
    struct Shared;
    void stopParts();
    [[nodiscard]] std::function<void(const QString&)> failureHandler(
        CaptureStreamError::Code code = CaptureStreamError::Code::connectionInterrupted);
    [[nodiscard]] std::function<void(const QString&)> stoppedByUser();
    [[nodiscard]] AudioRecordCallbacks audioCallbacks(CaptureOutput output);
    // A record stream of `source` (empty: the default input) handing the microphone's blocks on. Throws MivoError.
    [[nodiscard]] std::unique_ptr<AudioRecord> recordMicrophone(const QString& source);

    AudioServer& m_audio;
    ScreenSource& m_screen;
    MovieWriterQueue& m_queue;
    CaptureStreamConfig m_config;
    bool m_withScreen;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<ScreenGrab> m_grab;
    std::unique_ptr<AudioRecord> m_call;
    std::unique_ptr<AudioRecord> m_mic;
    bool m_running = false; // between a successful startCapture and the stop
    QObject m_mainThread; // context of the stop report: dropped with the stream
};
