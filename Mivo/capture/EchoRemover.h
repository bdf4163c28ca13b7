#pragma once
#include "platform/OutputDevice.h"

#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct mivo_echo;

// The acoustic echo canceller for mono float samples of one rate, over the echo bridge (webrtc-audio-processing):
// the far end (the call audio the loudspeakers play) goes in through `heard`, the near end (the microphone) comes
// back cleaned of it from `cleaned`, in 10 ms chunks. The microphone is always held back 60 ms (plus less than one
// chunk), so that the far-end chunks belonging to a microphone chunk reach the canceller before it. Samples still
// waiting at the end are never processed.
//
// While the default output is a pair of headphones there is no echo to remove: cancellation is switched off (the
// high-pass filter and the hold stay), checked at creation and then at most once per 5 s while microphone samples
// flow. Every status of the canceller is examined; the first failure of each kind is logged once, with the words
// that echo removal is not working. A canceller whose output stops being numbers is replaced by a fresh one.
//
// While both sides talk, the canceller's suppression takes the user's words down with the echo by some 6 dB. So
// where the microphone is well above the echo the call audio of the last 300 ms would make, and the canceller's
// output keeps a good part of it (more than the echo's leftovers, less than all of it), the user is speaking over
// the other side: the output is lifted by at most kLiftLimit, and never above the level of the microphone as
// captured. Elsewhere it passes as the canceller made it; the lift moves across each 10 ms chunk, never in steps.
//
// Thread rule: one thread at a time (the capture's sample queue, or a tool's or a redo's own task).
class EchoRemover {
public:
    struct Piece {
        std::vector<float> samples;
        double start = 0; // seconds: the time of the input sample this piece's first sample came from
    };
    struct Options {
        // Whether the output is headphones now; nullptr: the default sink of the sound server.
        std::function<bool()> headphones;
        // The clock of the output checks; nullptr: the steady clock.
        std::function<std::chrono::steady_clock::time_point()> clock;
        // The canceller's calls; the echo bridge's unless a test puts a refusing one in place.
        int (*render)(mivo_echo*, const float*) = nullptr;
        int (*capture)(mivo_echo*, float*) = nullptr;
        int (*setCancel)(mivo_echo*, int) = nullptr;
    };

    static constexpr int kHoldChunks = 6;
    // The lift in double talk at most (a factor of amplitude: 4 dB), and the share of the microphone's energy the
    // output must keep for it: above 15 % (the echo's leftovers, even where the canceller is still learning, lie
    // below) and below two thirds (the user alone passes nearly whole). Chunks the canceller left under a thirtieth
    // of hold only echo: the room is learnt from them.
    static constexpr double kLiftLimit = 1.6;
    static constexpr double kLiftFrom = 0.15;
    static constexpr double kLiftTo = 2.0 / 3.0;
    static constexpr double kEchoOnly = 1.0 / 30.0;
    // The far end heard over the last 300 ms (the echo's delay and the room's tail) sets the echo to expect; the
    // user speaks over it when the microphone is 6 dB above that.
    static constexpr int kFarLevels = 30;
    static constexpr double kOverTheCall = 4.0;
    static constexpr double kEchoShareFollow = 0.005;
    static constexpr std::chrono::seconds kDeviceCheckInterval{5};

    // Nothing when the canceller cannot be built for `rate`.
    [[nodiscard]] static std::unique_ptr<EchoRemover> make(int rate);
    [[nodiscard]] static std::unique_ptr<EchoRemover> make(int rate, Options options);
    ~EchoRemover();
    EchoRemover(const EchoRemover&) = delete;
    EchoRemover& operator=(const EchoRemover&) = delete;

    // Far-end samples at `rate`: handed over in whole chunks, the remainder kept for the next call.
    void heard(const float* samples, std::size_t count);
    void heard(const std::vector<float>& samples) { heard(samples.data(), samples.size()); }
    // Near-end samples at `rate`: the cleaned samples that are ready, in order (possibly none).
    [[nodiscard]] std::vector<float> cleaned(const float* samples, std::size_t count);
    [[nodiscard]] std::vector<float> cleaned(const std::vector<float>& samples) { return cleaned(samples.data(), samples.size()); }
    // The same for samples whose first one is at `start` seconds: the ready output cut into pieces that carry the
    // times of the input they came from.
    [[nodiscard]] std::vector<Piece> cleaned(const float* samples, std::size_t count, double start);

    [[nodiscard]] int rate() const { return m_rate; }
    [[nodiscard]] int frame() const { return m_frame; }
    [[nodiscard]] int hold() const { return m_hold; }
    [[nodiscard]] bool cancelling() const { return m_cancelling; }
    // False once the canceller refused a chunk: echo is then left in (logged once).
    [[nodiscard]] bool working() const { return m_failures == 0; }
    // How often the canceller diverged (gave out samples that are not numbers) and was replaced by a fresh one;
    // each such chunk went on as captured (the first time logged).
    [[nodiscard]] int restarts() const { return m_restarts; }
    // The lift given to the last chunk (1: none).
    [[nodiscard]] double lift() const { return m_lift; }
    [[nodiscard]] std::size_t waitingCall() const { return m_call.size(); }
    [[nodiscard]] std::size_t waitingMic() const { return m_mic.size(); }
    // (start, count) of the near-end input still owed to the output, oldest first.
    [[nodiscard]] const std::deque<std::pair<double, std::size_t>>& micTimes() const { return m_micTimes; }

    // Whether the default output of the sound server is headphones.
    [[nodiscard]] static bool outputIsHeadphones();
    // The rule behind it: a Bluetooth device unless its description names a loudspeaker (or it says it is one); a
    // USB device whose description names a headset (or that says it is one); a built-in card whose active port is
    // the headphone jack; never anything else (HDMI, network, virtual and null sinks). No device: not headphones.
    [[nodiscard]] static bool isHeadphones(const std::optional<OutputDevice>& device);
    // Whether a device name names a loudspeaker (the words are compared in lower case, as contained text).
    [[nodiscard]] static bool isSpeaker(const QString& name);
    // Whether a device name names a headset.
    [[nodiscard]] static bool isHeadset(const QString& name);

private:
    EchoRemover(mivo_echo* handle, int rate, Options options);
    void checkOutput();
    void startOver();
    // Examines one status of the canceller; false when the chunk was not processed.
    bool examine(int status, int kind);
    // Lifts one processed chunk `out` of the input chunk `in` while both sides talk.
    void liftDoubleTalk(const float* in, float* out);

    mivo_echo* m_handle;
    int m_rate;
    int m_frame;
    int m_hold;
    Options m_options;
    std::vector<float> m_call;
    std::vector<float> m_mic;
    std::deque<std::pair<double, std::size_t>> m_micTimes;
    std::optional<std::chrono::steady_clock::time_point> m_lastDeviceCheck;
    bool m_cancelling = true;
    int m_failures = 0;
    unsigned m_reported = 0; // one bit per kind of failure already logged
    int m_restarts = 0;
    bool m_reportedDivergence = false;
    // Energies of the microphone and of the output, followed over a few chunks, and the current lift.
    double m_inLevel = 0;
    double m_outLevel = 0;
    double m_lift = 1;
    // The energies of the last kFarLevels far-end chunks, and the echo's share of the far end, its lowest lately.
    std::deque<double> m_farLevels;
    double m_echoShare = 0; // natural logarithm of the energy ratio
    bool m_echoShareKnown = false;
};
