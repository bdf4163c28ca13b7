// Synthetic echo for the echo remover at 48 kHz: far-end speech (espeak-ng) through a generated room (direct path
// after 40, 80 or 120 ms, then a tail decaying by 60 dB over about 0.3 s) is what the microphone hears; near-end
// speech joins it in alternate stretches (single talk, then double talk). Reports, per delay, the echo return loss
// enhancement in single talk after the first 2 s, in double talk the near end's level in the output against the
// clean near-end signal and how far below it the rest of the output lies (leftover echo, distortion), and the canceller's
// CPU time per second of audio, beside speexdsp's canceller on the same signals; then the same through the take's
// path (LiveEcho, the call audio handed over in late bursts), beside a remover fed in the order of arrival. Goals,
// for the remover and the take's path: ERLE at least 20 dB, the near end within 6 dB, under 5 % of one core; exits
// 1 when a delay misses one.
//
//     bench_echo [seconds]       (default 24)
#include "capture/EchoRemover.h"
#include "capture/LiveEcho.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <random>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr std::size_t kChunk = kRate / 100;

// Speech of `text` at 48 kHz mono float, repeated to `count` samples; empty when espeak-ng or sox fail.
std::vector<float> speech(const QTemporaryDir& dir, const QString& text, int pitch, std::size_t count)
{
    const QString wav = dir.filePath(QStringLiteral("speech-%1.wav").arg(pitch));
    const QString raw = dir.filePath(QStringLiteral("speech-%1.f32").arg(pitch));
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-p"), QString::number(pitch), QStringLiteral("-w"), wav, text}) != 0)
        return {};
    if (QProcess::execute(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QString::number(kRate), QStringLiteral("-e"), QStringLiteral("floating-point"),
                                                  QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-t"), QStringLiteral("raw"), raw}) != 0)
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> once(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(once.data(), bytes.constData(), once.size() * sizeof(float));
    if (once.empty())
        return {};
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = once[i % once.size()];
    return out;
}

// A room: the direct path after `delayMs` at half the level, then a noise tail decaying by 60 dB over 0.3 s.
std::vector<float> roomResponse(int delayMs)
{
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.f, 1.f);
    const std::size_t delay = std::size_t(kRate * delayMs / 1000);
    const std::size_t tail = std::size_t(kRate * 3 / 10);
    std::vector<float> response(delay + tail, 0.f);
    response[delay] = 0.5f;
    for (std::size_t i = 1; i < tail; ++i)
        response[delay + i] = float(0.03 * noise(random) * std::exp(-6.9 * double(i) / double(tail)));
    return response;
}

std::vector<float> convolve(const std::vector<float>& signal, const std::vector<float>& response)
{
    std::size_t first = 0;
    while (first < response.size() && response[first] == 0.f)
        ++first;
    std::vector<float> out(signal.size(), 0.f);
    for (std::size_t k = first; k < response.size(); ++k) {
        const float h = response[k];
        for (std::size_t i = k; i < signal.size(); ++i)
            out[i] += h * signal[i - k];
    }
    return out;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Result {
    double erle = 0;       // dB, single talk after the first 2 s
    // Double talk, against the clean near-end signal: the level of the near end in the output (the output's
    // projection on it, so leftover echo, which does not follow the near end, never counts as speech kept), and how
    // far below it the rest of the output lies (leftover echo and the near end's distortion).
    double nearChange = 0; // dB
    double nearClean = 0;  // dB
    double cpuShare = 0;   // percent of one core
};

// `out[i]` is the cleaned microphone sample i.
Result measure(const std::vector<float>& mic, const std::vector<float>& near, const std::vector<bool>& talking,
               const std::vector<float>& out, double cpu, double seconds)
{
    const std::size_t from = std::size_t(2 * kRate);
    double singleMic = 0, singleOut = 0;
    for (std::size_t i = from; i < out.size(); ++i) {
        if (!talking[i]) {
            singleMic += double(mic[i]) * mic[i];
            singleOut += double(out[i]) * out[i];
        }
    }
    // The canceller's own delay (a frame or two of look-ahead): the lag of up to 100 ms at which the output
    // follows the near end best, found over the first stretches of double talk.
    const std::size_t maxLag = std::size_t(kRate / 10);
    const std::size_t probeEnd = std::min(out.size(), from + std::size_t(10 * kRate));
    std::size_t lag = 0;
    double best = -1;
    for (std::size_t l = 0; l <= maxLag; ++l) {
        double cross = 0;
        for (std::size_t i = from; i + l < probeEnd; ++i)
            if (talking[i])
                cross += double(out[i + l]) * near[i];
        if (cross > best) {
            best = cross;
            lag = l;
        }
    }
    double doubleNear = 0, doubleCross = 0;
    for (std::size_t i = from; i + lag < out.size(); ++i) {
        if (talking[i]) {
            doubleNear += double(near[i]) * near[i];
            doubleCross += double(out[i + lag]) * near[i];
        }
    }
    // The near end's gain in the output (least squares), then what is left once that share is taken away.
    const double gain = doubleCross / std::max(doubleNear, 1e-20);
    double rest = 0;
    for (std::size_t i = from; i + lag < out.size(); ++i) {
        if (talking[i]) {
            const double e = double(out[i + lag]) - gain * near[i];
            rest += e * e;
        }
    }
    const double kept = gain * gain * doubleNear;
    return {10 * std::log10(singleMic / std::max(singleOut, 1e-20)),
            10 * std::log10(std::max(kept, 1e-20) / std::max(doubleNear, 1e-20)),
            10 * std::log10(std::max(kept, 1e-20) / std::max(rest, 1e-20)), 100.0 * cpu / seconds};
}

// speexdsp's echo canceller with its preprocessor's residual echo suppression (its documented pairing), on the
// same chunks as 16-bit samples. Its adaptive filter has no delay estimate: it spans 0.5 s, the longest echo path
// here (120 ms) and the room's tail.
Result speex(const std::vector<float>& far, const std::vector<float>& mic, const std::vector<float>& near,
             const std::vector<bool>& talking, double seconds)
{
    const int frame = int(kChunk);
    SpeexEchoState* echo = speex_echo_state_init(frame, kRate / 2);
    SpeexPreprocessState* pre = speex_preprocess_state_init(frame, kRate);
    int rate = kRate;
    speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
    auto toInt = [](const float* in, spx_int16_t* out) {
        for (std::size_t i = 0; i < kChunk; ++i)
            out[i] = spx_int16_t(std::clamp(in[i], -1.0f, 1.0f) * 32767.0f);
    };
    std::vector<float> out;
    out.reserve(mic.size());
    std::vector<spx_int16_t> played(kChunk), heard(kChunk), cleaned(kChunk);
    const double before = cpuSeconds();
    for (std::size_t s = 0; s + kChunk <= mic.size(); s += kChunk) {
        toInt(far.data() + s, played.data());
        toInt(mic.data() + s, heard.data());
        speex_echo_cancellation(echo, heard.data(), played.data(), cleaned.data());
        speex_preprocess_run(pre, cleaned.data());
        for (const spx_int16_t v : cleaned)
            out.push_back(float(v) / 32767.0f);
    }
    const double cpu = cpuSeconds() - before;
    speex_preprocess_state_destroy(pre);
    speex_echo_state_destroy(echo);
    return measure(mic, near, talking, out, cpu, seconds);
}

// The take's path: the same signals as a busy machine hands them over, 10 ms of microphone at a time and the call
// audio (stereo, as recorded) in 150 ms bursts that arrive once the microphone has run past their end, each block
// with its stamp. `inArrivalOrder`: fed to a remover in the order they arrive, as the capture once did; otherwise
// through LiveEcho, which puts the two ends of each moment together.
Result throughTake(const std::vector<float>& far, const std::vector<float>& mic, const std::vector<float>& near,
                   const std::vector<bool>& talking, double seconds, bool inArrivalOrder)
{
    EchoRemover::Options options;
    options.headphones = [] { return false; };
    const auto live = inArrivalOrder ? nullptr : LiveEcho::make(options);
    const auto remover = inArrivalOrder ? EchoRemover::make(kRate, options) : nullptr;
    const MediaTime start = 100 * kNanosPerSecond;
    const auto stamp = [start](std::size_t sample) { return start + MediaTime(sample) * kNanosPerSecond / kRate; };
    constexpr std::size_t burst = kRate * 15 / 100;
    std::vector<float> out;
    out.reserve(mic.size());
    std::size_t farSent = 0;
    const double before = cpuSeconds();
    for (std::size_t s = 0; s + kChunk <= mic.size(); s += kChunk) {
        if (live) {
            for (const auto& piece : live->cleaned({mic.data() + s, int(kChunk), 1, kRate, stamp(s)}))
                out.insert(out.end(), piece.samples.begin(), piece.samples.end());
        } else {
            const auto cleaned = remover->cleaned(mic.data() + s, kChunk);
            out.insert(out.end(), cleaned.begin(), cleaned.end());
        }
        if (s + kChunk >= farSent + burst && farSent + burst <= far.size()) {
            std::vector<float> stereo(burst * 2);
            for (std::size_t i = 0; i < burst; ++i)
                stereo[2 * i] = stereo[2 * i + 1] = far[farSent + i];
            if (live) {
                live->heard({stereo.data(), int(burst), 2, kRate, stamp(farSent)});
            } else {
                std::vector<float> mono(far.begin() + std::ptrdiff_t(farSent), far.begin() + std::ptrdiff_t(farSent + burst));
                remover->heard(mono);
            }
            farSent += burst;
        }
    }
    return measure(mic, near, talking, out, cpuSeconds() - before, seconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(10.0, QString::fromLocal8Bit(argv[1]).toDouble()) : 24.0;
    for (const char* program : {"espeak-ng", "sox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            std::printf("%s is not installed\n", program);
            return 1;
        }
    }
    QTemporaryDir dir;
    const std::size_t n = std::size_t(seconds * kRate);
    const auto far = speech(dir, QStringLiteral("Thanks everyone for joining. Let us go through the numbers for this quarter, "
                                                "starting with the sales in the north and then the costs of the new warehouse."),
                            30, n);
    auto near = speech(dir, QStringLiteral("Sounds good to me, I have the report open and I can share my screen in a moment."), 75, n);
    if (far.empty() || near.empty()) {
        std::printf("could not make the speech\n");
        return 1;
    }
    // The near end speaks in the second half of every 8 s: single talk, then double talk.
    std::vector<bool> talking(n);
    for (std::size_t i = 0; i < n; ++i) {
        talking[i] = std::fmod(double(i) / kRate, 8.0) >= 4.0;
        if (!talking[i])
            near[i] = 0.f;
    }
    std::mt19937 random(1);
    std::normal_distribution<float> hiss(0.f, 1e-4f);

    int worst = 0;
    for (const int delayMs : {40, 80, 120}) {
        const auto echo = convolve(far, roomResponse(delayMs));
        std::vector<float> mic(n);
        for (std::size_t i = 0; i < n; ++i)
            mic[i] = echo[i] + near[i] + hiss(random);

        EchoRemover::Options options;
        options.headphones = [] { return false; };
        const auto remover = EchoRemover::make(kRate, options);
        if (!remover) {
            std::printf("the canceller did not start\n");
            return 1;
        }
        std::vector<float> out;
        out.reserve(n);
        const double cpuBefore = cpuSeconds();
        for (std::size_t s = 0; s + kChunk <= n; s += kChunk) {
            remover->heard(far.data() + s, kChunk);
            const auto cleaned = remover->cleaned(mic.data() + s, kChunk);
            out.insert(out.end(), cleaned.begin(), cleaned.end());
        }
        const double cpu = cpuSeconds() - cpuBefore;

        // Output sample i is microphone sample i; the last 60 ms stay in the remover.
        const Result ours = measure(mic, near, talking, out, cpu, seconds);
        const Result take = throughTake(far, mic, near, talking, seconds, false);
        const Result arrival = throughTake(far, mic, near, talking, seconds, true);
        const bool good = ours.erle >= 20 && std::fabs(ours.nearChange) <= 6 && ours.cpuShare < 5 && remover->working()
            && take.erle >= 20 && std::fabs(take.nearChange) <= 6 && take.cpuShare < 5;
        worst = std::max(worst, good ? 0 : 1);
        const Result peer = speex(far, mic, near, talking, seconds);
        std::printf("delay %3d ms: ERLE %5.1f dB in single talk after 2 s · near end %+5.1f dB in double talk, the rest "
                    "%5.1f dB below it · CPU %.2f %% of a core · %s\n",
                    delayMs, ours.erle, ours.nearChange, ours.nearClean, ours.cpuShare,
                    good ? "within the goals" : "OUTSIDE the goals");
        std::printf("              the take's path, call audio in late 150 ms bursts: ERLE %5.1f dB · near end %+5.1f dB · CPU "
                    "%.2f %% of a core (fed in order of arrival: ERLE %5.1f dB)\n",
                    take.erle, take.nearChange, take.cpuShare, arrival.erle);
        std::printf("              speexdsp on the same signals: ERLE %5.1f dB · near end %+5.1f dB, the rest %5.1f dB "
                    "below it · CPU %.2f %% of a core\n",
                    peer.erle, peer.nearChange, peer.nearClean, peer.cpuShare);
        std::fflush(stdout);
    }
    return worst;
}
