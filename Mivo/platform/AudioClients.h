#pragma once
// The processes the sound server knows as recording or playing clients right now. Thread rule: any thread, one
// call at a time per instance (the detector reads it on its worker thread).
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// One client stream of the sound server: a recording stream is an input, a playback stream an output; a corked
// (paused) stream is listed with its flag false.
struct AudioClientStream {
    // The owning process ("application.process.id"); 0 when the client does not say.
    qint64 pid = 0;
    // The client's own account of itself: "application.process.binary", "application.id", "application.name".
    QString binary;
    QString applicationId;
    QString applicationName;
    bool input = false;
    bool output = false;
    bool operator==(const AudioClientStream&) const = default;
};

class AudioClientList {
public:
    virtual ~AudioClientList() = default;
    // Every stream now, record streams first; none when the server cannot be read.
    [[nodiscard]] virtual std::optional<std::vector<AudioClientStream>> read() = 0;
};

// The real server through libpulse's introspection (source outputs are inputs, sink inputs are outputs).
class PulseLoop;

class PulseAudioClientList final : public AudioClientList {
public:
    [[nodiscard]] std::optional<std::vector<AudioClientStream>> read() override;

private:
    // Kept between reads, so a poll reuses the connection; a connection the server dropped is replaced by the
    // next read (the server restarted).
    std::shared_ptr<PulseLoop> m_loop;
};
