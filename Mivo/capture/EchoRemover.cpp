/*
 * Takes the loudspeakers' echo out of a mono microphone signal, one 10 ms chunk at a time. Call
 * audio queues in m_call and goes to the canceller as whole chunks, leaving each chunk's energy in
 * m_farLevels. Microphone samples queue in m_mic until the hold is exceeded; then a chunk is
 * copied out, cancelled in place, checked for refusal and for values that are not numbers, and
 * perhaps lifted by comparing it with those far-end energies. Call audio therefore has to be fed
 * in no later than the microphone audio that carries its echo. The microphone path also triggers
 * the periodic check that turns cancellation off for headphones.
 */
#include "capture/EchoRemover.h"

#include "base/LogCategories.h"

#include <mivo_echo.h>

#include <algorithm>
#include <cmath>

namespace {

// The kinds of canceller failure, one log line each.
enum Kind { farEnd = 1, nearEnd = 2, switching = 4 };

// webrtc-audio-processing's warning that a stream parameter was out of range: the chunk was still processed.
constexpr int kParameterWarning = -13;

const QStringList& speakerWords()
{
    // Entries must be lower case, since containsAny lowers the device name but not the words.
    static const QStringList words = {
        QStringLiteral("speaker"), QStringLiteral("homepod"), QStringLiteral("soundbar"), QStringLiteral("sound bar"),
        QStringLiteral("boom"), QStringLiteral("jbl"), QStringLiteral("sonos"), QStringLiteral("soundlink"),
        QStringLiteral("marshall"), QStringLiteral("echo dot"), QStringLiteral("flip"), QStringLiteral("charge")};
    return words;
}

const QStringList& headsetWords()
{
    // "head" alone covers headset, headphone and headphones, because the match is on contained
    // text.
    static const QStringList words = {QStringLiteral("head"),  QStringLiteral("jabra"), QStringLiteral("plantronics"),
                                      QStringLiteral("poly"),  QStringLiteral("logitech h"), QStringLiteral("buds"),
                                      QStringLiteral("earphone")};
    return words;
}

bool containsAny(const QString& name, const QStringList& words)
{
    const QString lower = name.toLower();
    return std::any_of(words.begin(), words.end(), [&](const QString& word) { return lower.contains(word); });
}

QString kindName(int kind)
{
    switch (kind) {
    case farEnd: return QStringLiteral("a chunk of the call audio");
    case nearEnd: return QStringLiteral("a chunk of the mic");
    default: return QStringLiteral("switching cancellation");
    }
}

} // namespace

std::unique_ptr<EchoRemover> EchoRemover::make(int rate) { return make(rate, Options{}); }

std::unique_ptr<EchoRemover> EchoRemover::make(int rate, Options options)
{
    mivo_echo* handle = mivo_echo_create(rate);
    if (!handle)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it. The new object owns the
    // handle and destroys it in its destructor.
    return std::unique_ptr<EchoRemover>(new EchoRemover(handle, rate, std::move(options)));
}

// The frame is a hundredth of the rate: 48000 Hz gives 480 samples per chunk and a hold of 6 × 480
// = 2880.
EchoRemover::EchoRemover(mivo_echo* handle, int rate, Options options)
    : m_handle(handle), m_rate(rate), m_frame(rate / 100), m_hold(kHoldChunks * (rate / 100)), m_options(std::move(options))
{
    if (!m_options.headphones)
        m_options.headphones = [] { return outputIsHeadphones(); };
    if (!m_options.clock)
        m_options.clock = [] { return std::chrono::steady_clock::now(); };
    if (!m_options.render)
        m_options.render = mivo_echo_render;
    if (!m_options.capture)
        m_options.capture = mivo_echo_capture;
    if (!m_options.setCancel)
        m_options.setCancel = mivo_echo_set_cancel;
    // Must come after the defaults above are filled in, as it calls the clock, the headphones test
    // and possibly setCancel.
    checkOutput();
}

EchoRemover::~EchoRemover() { mivo_echo_destroy(m_handle); }

bool EchoRemover::examine(int status, int kind)
{
    if (status == MIVO_ECHO_OK)
        return true;
    // A parameter warning is logged like a refusal but does not count as a failure, so working()
    // stays true.
    const bool processed = status == kParameterWarning;
    if (!processed)
        ++m_failures;
    // The kinds are separate bits, so each one is silenced on its own after its first log line.
    if (!(m_reported & unsigned(kind))) {
        m_reported |= unsigned(kind);
        qCWarning(lcEcho).noquote() << QStringLiteral("the canceller refused %1 (status %2) — %3")
                                           .arg(kindName(kind))
                                           .arg(status)
                                           .arg(processed ? QStringLiteral("processed anyway")
                                                          : QStringLiteral("echo removal is not working"));
    }
    return processed;
}

void EchoRemover::heard(const float* samples, std::size_t count)
{
    m_call.insert(m_call.end(), samples, samples + count);
    const std::size_t frame = std::size_t(m_frame);
    std::size_t at = 0;
    // At 48000 Hz, 1000 waiting samples give two chunks of 480 and leave 40 for the next call.
    while (m_call.size() - at >= frame) {
        double energy = 0;
        for (std::size_t i = 0; i < frame; ++i)
            energy += double(m_call[at + i]) * m_call[at + i];
        // A sum of squares over one frame, not a mean; liftDoubleTalk sums the microphone the same
        // way, so the two can be divided directly.
        m_farLevels.push_back(energy);
        if (m_farLevels.size() > std::size_t(kFarLevels))
            m_farLevels.pop_front();
        examine(m_options.render(m_handle, m_call.data() + at), farEnd);
        // A refused chunk is passed over as well, never offered again, so the far end keeps pace
        // with the microphone.
        at += frame;
    }
    m_call.erase(m_call.begin(), m_call.begin() + std::ptrdiff_t(at));
}

std::vector<float> EchoRemover::cleaned(const float* samples, std::size_t count)
{
    const auto now = m_options.clock();
    if (!m_lastDeviceCheck || now - *m_lastDeviceCheck > kDeviceCheckInterval)
        checkOutput();
    m_mic.insert(m_mic.end(), samples, samples + count);
    const std::size_t frame = std::size_t(m_frame);
    std::vector<float> out;
    std::size_t at = 0;
    // At 48000 Hz a chunk leaves only while 2880 + 480 = 3360 samples wait. With 4000 waiting, two
    // chunks go out and 3040 stay behind.
    while (m_mic.size() - at >= std::size_t(m_hold) + frame) {
        const std::size_t before = out.size();
        // The canceller overwrites its buffer, so it works on this copy; the captured samples in
        // m_mic stay intact for the fallback and for the comparison in liftDoubleTalk.
        out.insert(out.end(), m_mic.begin() + std::ptrdiff_t(at), m_mic.begin() + std::ptrdiff_t(at + frame));
        // A chunk the canceller refused goes on as it was captured, not as whatever the refusal left behind; so
        // does one it turned into samples that are not numbers.
        const bool processed = examine(m_options.capture(m_handle, out.data() + before), nearEnd);
        const bool finite = !processed || std::all_of(out.begin() + std::ptrdiff_t(before), out.end(), [](float v) { return std::isfinite(v); });
        if (!processed || !finite)
            std::copy(m_mic.begin() + std::ptrdiff_t(at), m_mic.begin() + std::ptrdiff_t(at + frame), out.begin() + std::ptrdiff_t(before));
        // Refused and diverged chunks skip the lift, which leaves its smoothed levels and the
        // current gain as they were.
        if (!finite)
            startOver();
        else if (processed)
            liftDoubleTalk(m_mic.data() + at, out.data() + before);
        at += frame;
    }
    m_mic.erase(m_mic.begin(), m_mic.begin() + std::ptrdiff_t(at));
    return out;
}

std::vector<EchoRemover::Piece> EchoRemover::cleaned(const float* samples, std::size_t count, double start)
{
    // Recorded before cleaning, because a large block can yield output from its own samples in the
    // same call. Output matches input sample for sample, so these counts stay right only if every
    // block comes through this overload.
    m_micTimes.emplace_back(start, count);
    const std::vector<float> out = cleaned(samples, count);
    std::vector<Piece> pieces;
    std::size_t used = 0;
    while (used < out.size() && !m_micTimes.empty()) {
        auto& [t, n] = m_micTimes.front();
        const std::size_t m = std::min(n, out.size() - used);
        if (m > 0) {
            Piece piece;
            piece.samples.assign(out.begin() + std::ptrdiff_t(used), out.begin() + std::ptrdiff_t(used + m));
            piece.start = t;
            pieces.push_back(std::move(piece));
        }
        used += m;
        // A block only partly used keeps its remainder with a later time: 480 of 1024 samples at
        // 48000 Hz moves the start on by 0.01 s and leaves 544. An empty block is simply popped.
        if (m < n) {
            t += double(m) / double(m_rate);
            n -= m;
        } else {
            m_micTimes.pop_front();
        }
    }
    return pieces;
}

void EchoRemover::liftDoubleTalk(const float* in, float* out)
{
    const std::size_t frame = std::size_t(m_frame);
    double inEnergy = 0, outEnergy = 0;
    for (std::size_t i = 0; i < frame; ++i) {
        inEnergy += double(in[i]) * in[i];
        outEnergy += double(out[i]) * out[i];
    }
    // Followed over a few chunks: the output lags its input by a few milliseconds inside the canceller.
    constexpr double follow = 0.6;
    // Each chunk moves the level 60 % of the way: a jump from 0 to 1 is followed as 0.6, 0.84,
    // 0.936.
    m_inLevel += (inEnergy - m_inLevel) * follow;
    m_outLevel += (outEnergy - m_outLevel) * follow;
    // The user speaks over the other side when the microphone is well above what the room's echo of the call
    // audio heard lately would make of it. What the room gives back of the far end is learnt from the chunks the
    // canceller took nearly all of (those hold only echo), on average over about 2 s of them.
    const double farLevel = m_farLevels.empty() ? 0 : *std::max_element(m_farLevels.begin(), m_farLevels.end());
    // A silent microphone counts as fully kept, which lies outside the lift range.
    const double kept = m_inLevel > 0 ? m_outLevel / m_inLevel : 1;
    bool overTheCall = false;
    // Without a far end clearly above silence there is no meaningful ratio, so nothing is learnt
    // and no lift is wanted.
    if (farLevel > 1e-9 * double(frame) && m_inLevel > 0) {
        const double share = std::log(m_inLevel / farLevel);
        if (kept < kEchoOnly) {
            // The first echo-only chunk sets the share outright; later ones move it by 0.005 each,
            // so 200 chunks of 10 ms make the 2 s time constant.
            m_echoShare = m_echoShareKnown ? m_echoShare + (share - m_echoShare) * kEchoShareFollow : share;
            m_echoShareKnown = true;
        }
        overTheCall = m_echoShareKnown && share > m_echoShare + std::log(kOverTheCall);
    }
    double wanted = 1;
    // The square root turns an energy ratio into an amplitude gain that would restore the
    // microphone's level. Keeping 0.5 asks for 1.41; keeping 0.25 would ask for 2 and is held to
    // 1.6.
    if (m_cancelling && overTheCall && kept > kLiftFrom && kept < kLiftTo)
        wanted = std::min(kLiftLimit, std::sqrt(1.0 / kept));
    // From the last chunk's lift to this one's across the chunk, so that the level never steps.
    const double from = m_lift;
    // The gain goes half the remaining way per chunk, for example 1, 1.3, 1.45 towards 1.6. On the
    // way back it snaps to exactly 1, which the early return below compares against.
    m_lift += (wanted - m_lift) * 0.5;
    if (std::fabs(m_lift - 1) < 1e-3)
        m_lift = 1;
    if (from == 1 && m_lift == 1)
        return;
    for (std::size_t i = 0; i < frame; ++i) {
        // Using i + 1 makes the last sample reach m_lift exactly, where the next chunk's ramp
        // begins.
        const double gain = from + (m_lift - from) * double(i + 1) / double(frame);
        out[i] = float(std::clamp(double(out[i]) * gain, -1.0, 1.0));
    }
}

void EchoRemover::startOver()
{
    // The canceller's filter diverged (webrtc-audio-processing 0.3 does so at 8 and 16 kHz on broadband noise):
    // whatever it returns from now on is not numbers either, so it is replaced by a fresh one that learns again.
    ++m_restarts;
    if (!m_reportedDivergence) {
        m_reportedDivergence = true;
        qCWarning(lcEcho).noquote() << QStringLiteral("the canceller's output was not numbers — that chunk goes on as "
                                                      "captured and the canceller starts over");
    }
    // The old canceller is destroyed only once a new one exists; if creation fails, m_handle
    // remains valid and the next diverged chunk tries again.
    mivo_echo* fresh = mivo_echo_create(m_rate);
    if (!fresh)
        return;
    mivo_echo_destroy(m_handle);
    m_handle = fresh;
    // The fresh canceller has not been told about headphones, so the switched-off state has to be
    // applied to it again.
    if (!m_cancelling)
        (void)examine(m_options.setCancel(m_handle, 0), switching);
}

void EchoRemover::checkOutput()
{
    // Stamped before the outcome is known, so a refused switch also waits for the next interval.
    m_lastDeviceCheck = m_options.clock();
    const bool headphones = m_options.headphones();
    if (m_cancelling == !headphones)
        return;
    if (!examine(m_options.setCancel(m_handle, headphones ? 0 : 1), switching))
        return; // the canceller keeps what it had; the next check tries again
    // Changed only after the canceller accepted the switch, so the flag matches the state it is
    // really in.
    m_cancelling = !headphones;
    qCInfo(lcEcho).noquote() << (m_cancelling ? QStringLiteral("removing the speakers' echo")
                                              : QStringLiteral("headphones — no echo to remove"));
}

bool EchoRemover::outputIsHeadphones() { return isHeadphones(defaultOutputDevice()); }

// The bus decides first, and the Bluetooth and USB branches return at once, so the port name
// matters only for built-in cards. A Bluetooth "JBL Flip" is a speaker, while an unrecognised USB
// device is not headphones; doubtful wired outputs thus keep cancellation on.
bool EchoRemover::isHeadphones(const std::optional<OutputDevice>& device)
{
    if (!device)
        return false;
    const QString bus = device->bus.toLower();
    const QString form = device->formFactor.toLower();
    if (bus == QLatin1String("bluetooth"))
        return !isSpeaker(device->description) && form != QLatin1String("speaker");
    if (bus == QLatin1String("usb"))
        return isHeadset(device->description) || form == QLatin1String("headset") || form == QLatin1String("headphone");
    if (bus == QLatin1String("pci") || form == QLatin1String("internal")) {
        const QString port = (device->portName + QLatin1Char(' ') + device->portDescription).toLower();
        return port.contains(QLatin1String("headphone"));
    }
    return false;
}

bool EchoRemover::isSpeaker(const QString& name) { return containsAny(name, speakerWords()); }

bool EchoRemover::isHeadset(const QString& name) { return containsAny(name, headsetWords()); }
