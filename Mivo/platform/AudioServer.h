#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The sound server as capture sees it: the default input, the monitor of the default output (the call audio),
// record streams of float samples, and a watch of server changes (a new default input).
// The real one is PulseAudio (PulseAudioServer, also PipeWire's pulse server); tests use FakeAudioServer.

// An input device: `uid` is the server's source name (stable), `name` its description for people.
struct AudioDevice {
    QString uid;
    QString name;
    bool operator==(const AudioDevice&) const = default;
};

// One block of recorded audio: interleaved 32-bit float, `ptsNs` the capture moment of its first frame on the
// monotonic clock (CLOCK_MONOTONIC, the clock screen frames are stamped with too).
struct AudioBlock {
    std::vector<float> samples;
    int channels = 0;
    int rate = 0;
    std::int64_t ptsNs = 0;
    [[nodiscard]] std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};

struct AudioRecordOptions {
    // Source to record; empty means the server's default source.
    QString source;
    int rate = 48000;
    int channels = 2;
    // Size of the blocks the server hands over.
    int blockMs = 20;
    // Name of the stream in the server's lists ("pactl list source-outputs").
    QString streamName = QStringLiteral("Mivo");
};

// A running record stream. Thread rule: any thread; its callbacks run on the sound server's thread.
class AudioRecord {
public:
    virtual ~AudioRecord() = default;
    // Moves the running stream to another source; throws MivoError when the server refuses.
    virtual void moveTo(const QString& sourceUid) = 0;
    // The server's index of the stream (a source output), for tools and tests.
    [[nodiscard]] virtual std::uint32_t index() const = 0;
};

struct AudioRecordCallbacks {
    // Recorded blocks, in order. Called on the server's thread: copy and hand on, never block.
    std::function<void(AudioBlock&&)> onAudio;
    // The stream ended without being asked to (killed, server gone); at most once, on the server's thread.
    std::function<void(const QString& reason)> onFailure;
};

// A registered watch of server changes; dropping it stops the watch.
class AudioServerWatch {
public:
    virtual ~AudioServerWatch() = default;
};

// Thread rule: main thread only, except where a callback says otherwise.
class AudioServer {
public:
    virtual ~AudioServer() = default;
    // The default source, or nothing when there is none (or no server).
    [[nodiscard]] virtual std::optional<AudioDevice> defaultInput() = 0;
    // The monitor source of the default sink: what the loudspeakers play, the other side of the call.
    // Throws MivoError when there is no server or no default output.
    [[nodiscard]] virtual QString callAudioSource() = 0;
    // Starts recording; returns once the stream runs. Throws MivoError on failure.
    [[nodiscard]] virtual std::unique_ptr<AudioRecord> record(const AudioRecordOptions& options,
                                                              AudioRecordCallbacks callbacks) = 0;
    // Calls `onChange` on the main thread whenever the server's defaults change. Nothing when it cannot watch.
    [[nodiscard]] virtual std::unique_ptr<AudioServerWatch> watchServer(std::function<void()> onChange) = 0;
};
