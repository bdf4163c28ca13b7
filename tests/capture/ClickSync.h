#pragma once
// Clicks heard and seen: a window in the screen's top-left corner turns white at the moment a tone burst plays
// into one or more sinks, and a recorded movie is read back for the flashes in its picture and the bursts in its
// audio tracks. The difference says how far each track is from the picture.
//
// The burst is placed in the playback stream's own sample positions from the stream's timing (the sample the
// sink plays at the chosen moment), and the flash is shown as close to that moment as the thread manages; the
// moment it really showed is kept, so a late flash (a loaded machine) is accounted for rather than measured as an
// offset of the recording.
//
// Thread rule: ClickTone's callbacks run on the PulseAudio loop's thread; everything else on the caller's.
#include "base/MonotonicClock.h"
#include "platform/FfmpegFrames.h"
#include "platform/FfmpegMovieReader.h"
#include "platform/PulseAudio.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pulse/pulseaudio.h>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace clicksync {

// The flash: an override-redirect window at the top-left corner of the root window, black until it flashes.
class FlashWindow {
public:
    static constexpr int kSize = 240;

    FlashWindow()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (!m_c || xcb_connection_has_error(m_c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_black = screen->black_pixel;
        m_white = screen->white_pixel;
        m_window = xcb_generate_id(m_c);
        const uint32_t values[] = {m_black, 1};
        // In the bottom-right corner: other tests' windows on the shared display open at the top left (with no
        // window manager, at 0, 0) and the island at the top centre.
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(screen->width_in_pixels - kSize),
                          int16_t(screen->height_in_pixels - kSize), kSize, kSize, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, m_window);
        sync();
        m_ok = true;
    }
    ~FlashWindow()
    {
        if (m_c) {
            if (m_ok)
                xcb_destroy_window(m_c, m_window);
            xcb_disconnect(m_c);
        }
    }
    [[nodiscard]] bool ok() const { return m_ok; }

    // Paints the window white (or black again); returns the moment the X server had done it (the middle of the
    // request's round trip, on the monotonic clock).
    std::int64_t show(bool white)
    {
        // The flash goes on top of whatever another test mapped since, so nothing hides it from the grab.
        if (white) {
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
        const std::int64_t sent = MonotonicClock::nowNs();
        const uint32_t pixel = white ? m_white : m_black;
        xcb_change_window_attributes(m_c, m_window, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(m_c, 0, m_window, 0, 0, 0, 0);
        sync();
        return (sent + MonotonicClock::nowNs()) / 2;
    }

private:
    void sync() { free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    uint32_t m_black = 0, m_white = 0;
    bool m_ok = false;
};

// A playback stream into `sink` that plays silence, and a tone burst at the moments asked for.
class ClickTone {
public:
    static constexpr int kRate = 48000;

    ClickTone(const QString& sink, double hz) : m_hz(hz)
    {
        m_loop = PulseLoop::acquire();
        PulseLock lock(*m_loop);
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
        m_stream = pa_stream_new(m_loop->context(), "Mivo click", &spec, nullptr);
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, [](pa_stream*, void* self) { static_cast<ClickTone*>(self)->m_loop->signal(); }, this);
        pa_stream_set_write_callback(m_stream, [](pa_stream* s, size_t bytes, void* self) { static_cast<ClickTone*>(self)->write(s, bytes); }, this);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        attr.tlength = uint32_t(pa_usec_to_bytes(40'000, &spec));
        attr.minreq = uint32_t(pa_usec_to_bytes(10'000, &spec));
        const QByteArray name = sink.toUtf8();
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
        if (pa_stream_connect_playback(m_stream, name.constData(), &attr, flags, nullptr, nullptr) < 0)
            return;
        const bool answered = m_loop->waitFor([this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        m_ok = answered && pa_stream_get_state(m_stream) == PA_STREAM_READY;
    }
    ~ClickTone()
    {
        PulseLock lock(*m_loop);
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
    }
    [[nodiscard]] bool ok() const { return m_ok; }

    // Plays a burst of `ms` in every tone at one moment `leadMs` from now (monotonic ns), in all of them or in
    // none; `why` says what stood in the way. The moment is chosen once every stream's timing is fresh and with the
    // loop's lock held, so no wait for the server (slow on a loaded machine) falls between choosing it and placing
    // the bursts: the time the planning takes never eats into the lead.
    static std::optional<std::int64_t> scheduleTogether(const std::vector<ClickTone*>& tones, int leadMs, int ms, std::string& why)
    {
        if (tones.empty())
            return MonotonicClock::nowNs() + std::int64_t(leadMs) * 1'000'000;
        PulseLoop& loop = *tones.front()->m_loop;
        for (const ClickTone* tone : tones)
            if (tone->m_loop.get() != &loop) {
                why = "the tones are on different sound server connections";
                return std::nullopt;
            }
        PulseLock lock(loop);
        // A fresh timing report of each stream makes its position exact (the lock is let go while each is asked).
        for (ClickTone* tone : tones)
            if (!loop.finish(pa_stream_update_timing_info(tone->m_stream, [](pa_stream*, int, void* l) { static_cast<PulseLoop*>(l)->signal(); }, &loop))) {
                why = "the sound server did not report a stream's timing";
                return std::nullopt;
            }
        // From here to the end nothing lets the lock go: every position below is read at the same moment.
        std::vector<std::int64_t> starts;
        for (ClickTone* tone : tones) {
            pa_usec_t played = 0;
            if (pa_stream_get_time(tone->m_stream, &played) < 0) {
                why = "a stream has no time";
                return std::nullopt;
            }
            starts.push_back(std::int64_t(played) * kRate / 1'000'000 + std::int64_t(leadMs) * kRate / 1000);
        }
        const std::int64_t at = MonotonicClock::nowNs() + std::int64_t(leadMs) * 1'000'000;
        for (std::size_t i = 0; i < tones.size(); ++i)
            if (starts[i] <= tones[i]->m_written) {
                why = "a stream has written " + std::to_string((tones[i]->m_written - starts[i]) * 1000 / kRate + leadMs) +
                      " ms ahead, more than the lead of " + std::to_string(leadMs) + " ms";
                return std::nullopt;
            }
        for (std::size_t i = 0; i < tones.size(); ++i)
            tones[i]->m_bursts.push_back({starts[i], starts[i] + std::int64_t(ms) * kRate / 1000});
        return at;
    }

private:
    void write(pa_stream* stream, size_t bytes)
    {
        const std::size_t frames = bytes / sizeof(float);
        std::vector<float> out(frames, 0.0f);
        for (std::size_t i = 0; i < frames; ++i) {
            const std::int64_t at = m_written + std::int64_t(i);
            for (const auto& [from, to] : m_bursts)
                if (at >= from && at < to)
                    out[i] = 0.5f * float(std::sin(2 * M_PI * m_hz * double(at - from) / kRate));
        }
        pa_stream_write(stream, out.data(), frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        m_written += std::int64_t(frames);
    }

    std::shared_ptr<PulseLoop> m_loop;
    pa_stream* m_stream = nullptr;
    double m_hz;
    bool m_ok = false;
    // Loop thread (inside the lock) only.
    std::int64_t m_written = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_bursts;
};

// One click: the burst plays in every tone at the moment planned; the flash showed `flashLateNs` after it.
struct Click {
    std::int64_t plannedNs = 0;
    std::int64_t flashLateNs = 0;
};

// How bright the middle of the flash window is in a picture of the whole screen (0–255), however it was scaled.
inline int flashLevel(const QImage& image)
{
    const int x = image.width() - std::max(1, image.width() * FlashWindow::kSize / 2 / 1920);
    const int y = image.height() - std::max(1, image.height() * FlashWindow::kSize / 2 / 1080);
    return qGray(image.pixel(std::clamp(x, 0, image.width() - 1), std::clamp(y, 0, image.height() - 1)));
}
constexpr int kFlashBright = 160;
constexpr int kFlashDark = 90;

// Plans a click `leadMs` ahead, shows the flash as near that moment as it can and keeps it `lengthMs`. With
// `shownIn` (the newest picture the recording took), the flash stays up until a picture shows it, up to
// `holdMs`: a loaded machine's screen grab can go longer than the flash between frames, and a flash that no
// frame caught says nothing of the recording. The flash's first moment is what is measured, so holding it on
// changes no figure.
inline std::optional<Click> click(FlashWindow& flash, const std::vector<ClickTone*>& tones, int lengthMs = 200, int leadMs = 300,
                                  const std::function<QImage()>& shownIn = {}, int holdMs = 5000, std::string* whyNot = nullptr)
{
    std::string why;
    const std::optional<std::int64_t> planned = ClickTone::scheduleTogether(tones, leadMs, lengthMs, why);
    if (!planned) {
        if (whyNot)
            *whyNot = why;
        return std::nullopt;
    }
    const std::int64_t at = *planned;
    while (MonotonicClock::nowNs() < at - 2'000'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (MonotonicClock::nowNs() < at) {
    }
    const std::int64_t shown = flash.show(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(lengthMs));
    if (shownIn) {
        const std::int64_t giveUp = MonotonicClock::nowNs() + std::int64_t(holdMs) * 1'000'000;
        for (QImage picture = shownIn(); (picture.isNull() || flashLevel(picture) <= kFlashBright) && MonotonicClock::nowNs() < giveUp;
             picture = shownIn())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    flash.show(false);
    return Click{at, shown - at};
}

// A flash as the movie's picture shows it: the last frame before it and the first frame with it (movie seconds).
struct SeenFlash {
    double before = 0;
    double seen = 0;
};

// The flashes of the movie's picture: the corner turning from dark to bright.
inline std::vector<SeenFlash> flashesIn(const QString& movie)
{
    std::vector<SeenFlash> flashes;
    FfmpegFrames frames(movie);
    std::optional<double> previous;
    bool bright = false;
    while (auto frame = frames.next(QSize(160, 160))) {
        const int level = flashLevel(frame->image);
        if (!bright && level > kFlashBright && previous)
            flashes.push_back({*previous, frame->seconds});
        if (level > kFlashBright)
            bright = true;
        else if (level < kFlashDark)
            bright = false;
        previous = frame->seconds;
    }
    return flashes;
}

// The flashes seen and the clicks planned, for a failure's message: the clicks from the first one, the flashes in
// movie seconds, so a missing flash shows where it is missing.
inline std::string describe(const std::vector<SeenFlash>& flashes, const std::vector<Click>& clicks)
{
    std::string text = "clicks at";
    for (const Click& c : clicks)
        text += " +" + std::to_string(double(c.plannedNs - clicks[0].plannedNs) / 1e9).substr(0, 5);
    text += "; flashes seen at";
    for (const SeenFlash& f : flashes)
        text += " " + std::to_string(f.seen).substr(0, 5) + " (frame before " + std::to_string(f.seen - f.before).substr(0, 5) + " s earlier)";
    return text;
}

// The moments (movie seconds) at which a burst begins on one audio track: the level rises after a quiet stretch.
inline std::vector<double> burstsIn(const QString& movie, int streamIndex)
{
    std::vector<double> onsets;
    FfmpegAudioReader reader(movie, streamIndex);
    double at = 0;
    double lastLoud = -1e9;
    while (auto block = reader.next()) {
        if (!std::isnan(block->start))
            at = block->start;
        for (std::size_t i = 0; i < block->samples.size(); ++i) {
            if (std::fabs(block->samples[i]) <= 0.05f)
                continue;
            const double t = at + double(i) / FfmpegAudioReader::kRate;
            if (t - lastLoud > 0.1)
                onsets.push_back(t);
            lastLoud = t;
        }
        at += double(block->samples.size()) / FfmpegAudioReader::kRate;
    }
    return onsets;
}

// How far a track's bursts are from the picture's flashes, one figure per flash found in both (seconds; positive:
// the sound comes after the picture). The flash's own moment is taken as the middle between the frame before it
// and the frame that shows it; its lateness against the burst (from `clicks`, in order) is taken out.
inline std::vector<double> offsets(const std::vector<SeenFlash>& flashes, const std::vector<double>& bursts,
                                   const std::vector<Click>& clicks)
{
    std::vector<double> found;
    for (std::size_t k = 0; k < flashes.size(); ++k) {
        const double shown = (flashes[k].before + flashes[k].seen) / 2;
        const double late = k < clicks.size() ? double(clicks[k].flashLateNs) / 1e9 : 0.0;
        const double planned = shown - late;
        auto nearest = std::min_element(bursts.begin(), bursts.end(), [&](double a, double b) {
            return std::fabs(a - planned) < std::fabs(b - planned);
        });
        if (nearest != bursts.end() && std::fabs(*nearest - planned) < 1.5)
            found.push_back(*nearest - planned);
    }
    return found;
}

// Where an audio track's sound lies in the movie (seconds of movie time, from its decoded blocks): its first and
// last moment, and the longest stretch inside it that has no samples at all.
struct SoundSpan {
    double start = 0;
    double end = 0;
    double longestHole = 0;
};

inline SoundSpan soundSpan(const QString& movie, int streamIndex)
{
    SoundSpan span;
    FfmpegAudioReader reader(movie, streamIndex);
    std::optional<double> end;
    while (auto block = reader.next()) {
        const double length = double(block->samples.size()) / FfmpegAudioReader::kRate;
        const double start = std::isnan(block->start) ? end.value_or(0) : block->start;
        if (!end)
            span.start = start;
        else
            span.longestHole = std::max(span.longestHole, start - *end);
        end = std::max(end.value_or(0), start + length);
    }
    span.end = end.value_or(0);
    return span;
}

// The largest offset in size; 0 for none.
inline double worst(const std::vector<double>& offsets)
{
    double w = 0;
    for (double o : offsets)
        if (std::fabs(o) > std::fabs(w))
            w = o;
    return w;
}

} // namespace clicksync
