#pragma once
// Synthetic takes for the movie tests: moving BGRA frames and sine tones, fed through the movie writer on a
// sample queue of its own, with the host clock replaced by times chosen by the test.
#include "capture/MovieWriter.h"
#include "capture/MovieWriterQueue.h"
#include <QString>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace moviefixtures {

inline constexpr MediaTime kSecond = kNanosPerSecond;
inline constexpr MediaTime kMs = kNanosPerSecond / 1000;

struct Tone {
    double hz = 440;
    float amplitude = 0.4f;
    int channels = 1;
};

// A block of `frames` frames of a sine at `hz`, phase continuous from `firstFrame`.
inline std::vector<float> tone(const Tone& t, std::int64_t firstFrame, int frames, int rate = 48000)
{
    std::vector<float> out(std::size_t(frames * t.channels));
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * t.hz * double(firstFrame + i) / rate;
        for (int c = 0; c < t.channels; ++c)
            out[std::size_t(i * t.channels + c)] = t.amplitude * float(std::sin(phase));
    }
    return out;
}

// A BGRA frame whose picture moves with `index`.
inline std::vector<std::uint8_t> frame(int width, int height, int index)
{
    std::vector<std::uint8_t> out(std::size_t(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &out[std::size_t((y * width + x) * 4)];
            p[0] = std::uint8_t(x * 2 + index * 3);
            p[1] = std::uint8_t(y * 2 + index);
            p[2] = std::uint8_t((x + y + index * 5) & 0xff);
            p[3] = 255;
        }
    return out;
}

struct TakePlan {
    int width = 160;
    int height = 90;
    // Host time of the first screen frame.
    MediaTime start = 100 * kSecond;
    double seconds = 2.0;
    bool rawMic = true;
    // Audio starts this long before the first frame (dropped by the writer, uncounted).
    MediaTime audioLead = 0;
    // A pause from `pauseAt` (host time offset from start) lasting `pauseFor`; none when pauseFor is 0.
    MediaTime pauseAt = 0;
    MediaTime pauseFor = 0;
    Tone call{440, 0.4f, 2};
    Tone mic{880, 0.3f, 1};
    // The microphone delivers from this long after the first frame on (its tracks get nothing before); none:
    // it delivers nothing at all.
    std::optional<MediaTime> micFrom = MediaTime(0);
    // Runs after the last sample is handed over, before the file is finished.
    std::function<void()> beforeFinish;
    // Time from each screen frame to the next, taken in turn (a grab that keeps no steady rate); empty: 1/30 s.
    std::vector<MediaTime> frameGaps;
    // The picture stops from `pictureStopsAt` (host time offset from start) for `pictureStopsFor` while the sound
    // goes on: no frames in that stretch. None when pictureStopsFor is 0.
    MediaTime pictureStopsAt = 0;
    MediaTime pictureStopsFor = 0;
    // Every frame is handed over this long after the sound of its moment (a grab that is slow to deliver: the X
    // server answers late on a loaded machine); 0: in stamp order with the sound.
    MediaTime framesLate = 0;
    // Runs once when the feed has handed over everything stamped before `at` (host time offset from start), with
    // the take still being written.
    struct Checkpoint {
        MediaTime at = 0;
        std::function<void()> run;
    };
    std::vector<Checkpoint> checkpoints;
    // The sound card's clock against the host clock: each 10 ms block (480 frames) is stamped (1 + audioDrift) ×
    // 10 ms after the one before, as a card running slow or fast is.
    double audioDrift = 0;
    // From `audioJumpAt` (host time offset from start) on, every audio block is stamped `audioJump` later (earlier
    // when negative), as when the sound server's timing moves the stamps: forward, a gap; back, sound heard twice.
    MediaTime audioJumpAt = 0;
    MediaTime audioJump = 0;
    // When set, the call plays its tone only in 50 ms bursts, one every `callBurstsEvery` of host time from the
    // first frame on (each placed by the stamps of the frames it falls in); silence between.
    MediaTime callBurstsEvery = 0;
    // Runs each time another whole second of media (host time from the first frame) has been handed over, with the
    // number of seconds so far: a long take's progress.
    std::function<void(int seconds)> eachSecond;
    // Hand each picture over only once the writer's video input takes more, with the take's own queue depths: a
    // large take fed faster than its encoder then holds a few pictures in memory instead of the whole backlog.
    bool paced = false;
    // Frames from one key frame to the next, whatever the picture; none: the take's own (a take written by an
    // older version had one every 30 frames, also where the picture moved).
    std::optional<int> keyFrameInterval;
    // From this frame on, every frame shows the same picture (a screen nobody touches from there); none: the whole
    // picture changes at every frame (or at every `changesEvery` frames: slides shown in turn).
    std::optional<int> stillFromFrame;
    int changesEvery = 1;
    // B frames after each referenced picture; none: the take's own (a take written by an older version had none).
    std::optional<int> bFrames;
    // The picture of each frame (BGRA, width × height) in place of the moving pattern; the still and slide
    // settings above apply to the index it is given.
    std::function<std::vector<std::uint8_t>(int index)> picture;
    // The video's bit rate and its ceiling (MovieFileSettings); none: the take's own.
    std::optional<std::int64_t> videoBitRate;
    std::optional<double> rateCeiling;
    // Further x265 options after the take's own; none: the take's own (a take written by an older version had the
    // fast preset's blocks of 32 × 32: "ctu=32").
    std::optional<QString> encoderParams;
};

struct TakeResult {
    int dropped = 0;
    bool finished = false;
    QString error;
};

// Feeds a take in host-time order: 10 ms audio blocks on the three tracks, a frame every 1/30 s (or at the plan's
// frame gaps). The samples reach the writer's queue a media second at a time in one hop (and before a pause, a
// checkpoint and the end), so that an hour's take is written in minutes; the writer sees them in the same order.
inline TakeResult writeTake(const QString& path, const TakePlan& plan)
{
    MovieWriterQueue queue(QStringLiteral("test.samples"));
    MovieFileSettings settings = SampleWriter::takeSettings(plan.width, plan.height);
    if (!plan.paced) {
        settings.videoQueueLimit = 100000; // faster than real time: never refuse for readiness
        settings.audioQueueLimit = 1000000;
    }
    settings.rawMicrophone = plan.rawMic;
    if (plan.keyFrameInterval) {
        settings.keyFrameInterval = *plan.keyFrameInterval;
        settings.busyKeyFrameInterval = 0;
    }
    if (plan.bFrames)
        settings.bFrames = *plan.bFrames;
    if (plan.videoBitRate)
        settings.videoBitRate = *plan.videoBitRate;
    if (plan.rateCeiling)
        settings.videoRateCeiling = *plan.rateCeiling;
    if (plan.encoderParams)
        settings.videoEncoderParams += QLatin1Char(':') + *plan.encoderParams;
    auto writer = SampleWriter::create(path, settings, queue.hop());
    const MediaTime end = plan.start + MediaTime(plan.seconds * double(kSecond)) + plan.pauseFor;
    const MediaTime block = 10 * kMs;
    MediaTime nextAudio = plan.start - plan.audioLead;
    MediaTime nextFrame = plan.start;
    std::int64_t audioIndex = 0;
    int frameIndex = 0;
    bool paused = false, resumed = false;
    std::size_t checkpoint = 0;
    // The samples not handed over yet, as the appends that hand them to the writer; a large picture hands over
    // sooner than each second, so the batch stays within a few tens of megabytes.
    std::vector<std::function<void()>> batch;
    std::size_t batchBytes = 0;
    const auto handOver = [&] {
        if (batch.empty())
            return;
        while (plan.paced && !(writer->isReady(SampleWriter::Track::video) && writer->isReady(SampleWriter::Track::systemAudio)))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        queue.sync([&] {
            for (const auto& append : batch)
                append();
        });
        batch.clear();
        batchBytes = 0;
    };
    // Hands over each whole second of media that has ended by `until` (host time), and tells it.
    int secondsFed = 0;
    const auto secondsTo = [&](MediaTime until) {
        while (plan.start + MediaTime(secondsFed + 1) * kSecond <= until) {
            handOver();
            ++secondsFed;
            if (plan.eachSecond)
                plan.eachSecond(secondsFed);
        }
    };
    while (nextAudio < end || nextFrame < end) {
        const MediaTime now = std::min(nextAudio, nextFrame + plan.framesLate);
        secondsTo(now);
        if (checkpoint < plan.checkpoints.size() && now >= plan.start + plan.checkpoints[checkpoint].at) {
            handOver();
            plan.checkpoints[checkpoint++].run();
        }
        if (plan.pauseFor > 0 && !paused && now >= plan.start + plan.pauseAt) {
            handOver();
            writer->setPaused(true, plan.start + plan.pauseAt);
            paused = true;
        }
        if (paused && !resumed && now >= plan.start + plan.pauseAt + plan.pauseFor) {
            handOver();
            writer->setPaused(false, now);
            resumed = true;
        }
        if (nextFrame < end && (nextFrame + plan.framesLate <= nextAudio || nextAudio >= end)) {
            const bool stopped = plan.pictureStopsFor > 0 && nextFrame >= plan.start + plan.pictureStopsAt
                                 && nextFrame < plan.start + plan.pictureStopsAt + plan.pictureStopsFor;
            if (!stopped) {
                batchBytes += std::size_t(plan.width * plan.height * 4);
                const int shown = std::min(frameIndex, plan.stillFromFrame.value_or(frameIndex)) / plan.changesEvery * plan.changesEvery;
                batch.push_back([&writer, &plan, pixels = plan.picture ? plan.picture(shown) : frame(plan.width, plan.height, shown), at = nextFrame] {
                    MovieVideoFrame f{pixels.data(), plan.width, plan.height, plan.width * 4, at};
                    writer->append(f);
                });
            }
            ++frameIndex;
            nextFrame += plan.frameGaps.empty() ? kSecond / 30
                                                : plan.frameGaps[std::size_t(frameIndex - 1) % plan.frameGaps.size()];
        } else {
            auto call = tone(plan.call, audioIndex * 480, 480);
            if (plan.callBurstsEvery > 0) {
                const double step = double(block) * (1 + plan.audioDrift) / 480; // host time of one frame
                for (int i = 0; i < 480; ++i) {
                    const MediaTime jump = plan.audioJump != 0 && nextAudio >= plan.start + plan.audioJumpAt ? plan.audioJump : 0;
                    const MediaTime at = nextAudio + jump + MediaTime(step * i) - plan.start;
                    if (at < 0 || at % plan.callBurstsEvery >= 50 * kMs)
                        for (int ch = 0; ch < plan.call.channels; ++ch)
                            call[std::size_t(i * plan.call.channels + ch)] = 0;
                }
            }
            const MediaTime stamp = nextAudio + (plan.audioJump != 0 && nextAudio >= plan.start + plan.audioJumpAt ? plan.audioJump : 0);
            const bool micDelivers = plan.micFrom && nextAudio >= plan.start + *plan.micFrom;
            batchBytes += 480 * sizeof(float) * std::size_t(plan.call.channels + plan.mic.channels);
            batch.push_back([&writer, &plan, call = std::move(call), mic = tone(plan.mic, audioIndex * 480, 480), stamp, micDelivers] {
                MovieAudioSamples c{call.data(), 480, plan.call.channels, 48000, stamp};
                writer->append(c, SampleWriter::Track::systemAudio);
                if (!micDelivers)
                    return;
                MovieAudioSamples m{mic.data(), 480, plan.mic.channels, 48000, stamp};
                writer->append(m, SampleWriter::Track::mic);
                if (plan.rawMic)
                    writer->append(m, SampleWriter::Track::micRaw);
            });
            ++audioIndex;
            nextAudio = plan.start - plan.audioLead + MediaTime(double(block) * (1 + plan.audioDrift) * double(audioIndex));
        }
        if (batchBytes > (std::size_t(32) << 20) || (plan.paced && batchBytes >= std::size_t(plan.width * plan.height * 4)))
            handOver();
    }
    handOver();
    secondsTo(end);
    if (plan.beforeFinish)
        plan.beforeFinish();
    TakeResult result;
    auto error = writer->finish();
    result.finished = !error;
    if (error)
        result.error = error->message();
    result.dropped = writer->dropped();
    return result;
}

} // namespace moviefixtures

#include "base/Log.h"
#include <QFile>
#include <QTemporaryDir>

namespace moviefixtures {

// Points the log at a file of its own and reads back the lines written since.
class LogLines {
public:
    LogLines()
    {
        m_path = m_dir.filePath(QStringLiteral("test.log"));
        Log::setFilePathForTesting(m_path);
        Log::muted = false;
    }
    // Messages (time stamps cut off) that begin with `prefix`.
    QStringList with(const QString& prefix)
    {
        Log::flush();
        QFile f(m_path);
        QStringList out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            const QString message = line.mid(14); // "HH:mm:ss.SSS  "
            if (message.startsWith(prefix))
                out << message;
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace moviefixtures

#include "platform/FfmpegMovieReader.h"
#include <QProcess>
#include <QStandardPaths>

namespace moviefixtures {

// What ffprobe says of each track: "index,kind,channels,enabled" (channels empty for video); nothing when ffprobe
// is not installed.
inline std::optional<QStringList> ffprobeTracks(const QString& path)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        return std::nullopt;
    QProcess probe;
    probe.start(ffprobe, {"-v", "error", "-show_entries", "stream=index,codec_type,channels:stream_disposition=default",
                          "-of", "csv=p=0", path});
    probe.waitForFinished(30000);
    QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split('\n');
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

inline const FfmpegTrackInfo* trackAt(const std::vector<FfmpegTrackInfo>& tracks, int index)
{
    return index < int(tracks.size()) ? &tracks[std::size_t(index)] : nullptr;
}

} // namespace moviefixtures
