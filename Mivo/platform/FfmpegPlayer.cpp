#include "platform/FfmpegPlayer.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "base/MonotonicClock.h"
#include "platform/FfmpegMovieFile.h"
#include "platform/FfmpegPlayerTracks.h"
#include "platform/FfmpegShared.h"
#include "platform/PulsePlayback.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

using namespace ffmpegplayer;

namespace {

// Pictures decoded ahead of the one shown while playing. A paused player decodes none ahead: a seek would wait
// for the picture in hand, and the first one after a start is due a frame's time later, by when it is decoded.
constexpr std::size_t kFramesAhead = 4;
// How often the main thread hands out pictures while playing.
constexpr int kPresentMs = 10;
// The sound thread looks at the server this often.
constexpr auto kSoundPoll = std::chrono::milliseconds(10);
// A report of the sound's position is carried forward by the clock at most this long (the sound thread answers
// every 10 ms; a longer silence means the sound is stuck, and the picture waits for it).
constexpr std::int64_t kReportReachNs = 150'000'000;

double secondsSince(std::int64_t fromNs, std::int64_t toNs)
{
    return double(toNs - fromNs) / 1e9;
}

// The picture thread: opens the movie, then decodes pictures ahead of the one shown and carries out seeks.
struct PictureThread {
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    struct SeekOrder {
        std::uint64_t id = 0;
        double seconds = 0;
        double toleranceBefore = 0;
        std::int64_t orderedNs = 0;
    };
    std::optional<SeekOrder> order;
    // The latest place a drag of the position bar asked for, not yet taken up (`id`: the seek it follows). A seek
    // order goes first and drops it; a newer one replaces it. One taken up shows the first picture it comes to
    // at or before the place (the key frame, or one already decoded), which a newer place waits for, so a drag
    // keeps showing pictures and the decoder stays near the pointer; then it decodes on to the picture there
    // unless a newer place came meanwhile, so a pointer that rests before the release has it ready.
    struct ScrubOrder {
        std::uint64_t id = 0;
        double seconds = 0;
        double toleranceBefore = 0;
    };
    std::optional<ScrubOrder> scrub;
    std::deque<VideoTrack::Frame> ahead;
    bool ended = false;
    bool playing = false;
    std::thread thread;

    // The pictures due at `clock`: the latest one of them, or none when none is due.
    std::optional<VideoTrack::Frame> takeDue(double clock)
    {
        std::optional<VideoTrack::Frame> due;
        {
            std::lock_guard lock(mutex);
            while (!ahead.empty() && ahead.front().seconds <= clock + 0.002) {
                due = std::move(ahead.front());
                ahead.pop_front();
            }
        }
        if (due)
            wake.notify_all();
        return due;
    }
    [[nodiscard]] bool drained()
    {
        std::lock_guard lock(mutex);
        return ended && ahead.empty();
    }
};

// The sound thread: mixes the played tracks, changes their speed and writes them to the server; reports how
// far the loudspeaker has got, which is the player's clock while sound plays.
struct SoundThread {
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    // Orders (the latest wins); `generation` counts them, so a report made before an order is not taken after it.
    std::uint64_t generation = 0;
    std::optional<double> seekTo;
    bool playing = false;
    double speed = 1.0;
    // Reports.
    std::uint64_t reportGeneration = 0;
    bool reportValid = false;
    double heard = 0;
    std::int64_t heardAtNs = 0;
    bool finished = false;
    bool sounding = false; // a stream to the server runs (false: no server, no sound tracks)
    std::thread thread;
};

struct TimeObserver {
    std::function<void(double)> report;
    std::unique_ptr<QTimer> timer;
};

} // namespace

struct FfmpegPlayer::State {
    FfmpegPlayer* owner = nullptr;
    QString path;
    Options options;

    Status status = Status::loading;
    QString error;
    double duration = 0;
    MovieLayout layout;
    float rate = 0;
    // Paused or seeking: the position. Playing: where the clock was last set, and when.
    double position = 0;
    bool running = false;
    double clockBase = 0;
    std::int64_t clockBaseNs = 0;
    double lastClock = 0;
    QImage frame;
    QTimer present;
    std::map<int, TimeObserver> observers;
    int lastToken = 0;
    std::uint64_t seekId = 0;
    std::optional<std::uint64_t> pendingId;
    std::function<void(bool)> pendingCompletion;
    bool soundFailedLogged = false;
    // A drag of the position bar moved the picture thread since the latest seek.
    bool scrubbed = false;
    double lastScrub = 0;
    FfmpegPlayer::SeekTimes lastSeek;

    PictureThread picture;
    SoundThread sound;

    ~State()
    {
        {
            std::lock_guard lock(picture.mutex);
            picture.quit = true;
        }
        picture.wake.notify_all();
        {
            std::lock_guard lock(sound.mutex);
            sound.quit = true;
        }
        sound.wake.notify_all();
        if (picture.thread.joinable())
            picture.thread.join();
        if (sound.thread.joinable())
            sound.thread.join();
    }

    // Runs `fn` on the main thread while the player exists.
    void post(std::function<void(State&)> fn)
    {
        QMetaObject::invokeMethod(owner, [owner = QPointer<FfmpegPlayer>(owner), fn = std::move(fn)] {
            if (owner)
                fn(*owner->m_state);
        }, Qt::QueuedConnection);
    }

    // ---- the picture thread ----

    void runPicture()
    {
        std::unique_ptr<VideoTrack> track;
        MovieLayout found;
        try {
            if (!QFileInfo::exists(path))
                throw MivoError(QStringLiteral("The recording's file is missing."));
            const QString unavailable = ffmpegLibrariesError();
            if (!unavailable.isEmpty())
                throw MivoError(QStringLiteral("Movies can't be played: FFmpeg is not available (%1).").arg(unavailable));
            found = readLayout(path);
            if (found.videoStream < 0 && found.audioStreams.empty())
                throw MivoError(QStringLiteral("The recording could not be played: it holds neither picture nor sound."));
            if (found.videoStream >= 0)
                track = std::make_unique<VideoTrack>(path, found.videoStream, options.maxFrameWidth);
        } catch (const FfmpegError& failure) {
            const QString why = QString::fromUtf8(failure.what()).section(QStringLiteral(": "), -1);
            post([why](State& s) { s.failed(QStringLiteral("The recording could not be opened: %1.").arg(why)); });
            return;
        } catch (const MivoError& failure) {
            post([why = failure.message()](State& s) { s.failed(why); });
            return;
        }
        post([found](State& s) { s.opened(found); });
        if (!track)
            return;
        // The first picture shows before anything plays.
        if (auto first = track->next())
            post([first = std::move(*first)](State& s) { s.showFrame(first.image); });
        bool reportedDamage = false;
        for (;;) {
            std::unique_lock lock(picture.mutex);
            picture.wake.wait(lock, [this] {
                return picture.quit || picture.order || picture.scrub ||
                       (picture.playing && picture.ahead.size() < kFramesAhead && !picture.ended);
            });
            if (picture.quit)
                return;
            if (picture.order) {
                const PictureThread::SeekOrder order = *picture.order;
                picture.order.reset();
                picture.ahead.clear();
                picture.ended = false;
                lock.unlock();
                const std::int64_t takenNs = MonotonicClock::nowNs();
                std::optional<VideoTrack::Frame> landed = track->seek(order.seconds, order.toleranceBefore, [this] {
                    std::lock_guard again(picture.mutex);
                    return picture.quit || picture.order.has_value();
                });
                {
                    std::lock_guard again(picture.mutex);
                    if (picture.quit)
                        return;
                    if (picture.order)
                        continue; // a newer seek replaced this one
                }
                FfmpegPlayer::SeekTimes times{track->lastSeek(), double(takenNs - order.orderedNs) / 1e6, 0};
                post([order, image = landed ? landed->image : QImage(), times, doneNs = MonotonicClock::nowNs()](State& s) {
                    if (!s.pendingId || *s.pendingId == order.id) {
                        s.lastSeek = times;
                        s.lastSeek.handBackMs = double(MonotonicClock::nowNs() - doneNs) / 1e6;
                    }
                    s.landed(order.id, order.seconds, image);
                });
                continue;
            }
            if (picture.scrub) {
                const PictureThread::ScrubOrder scrub = *picture.scrub;
                picture.scrub.reset();
                picture.ahead.clear();
                picture.ended = false;
                lock.unlock();
                const auto show = [&](std::optional<VideoTrack::Frame>& landed) {
                    if (landed)
                        post([id = scrub.id, image = std::move(landed->image)](State& s) { s.scrubLanded(id, image); });
                };
                std::optional<VideoTrack::Frame> near = track->seek(scrub.seconds, scrub.seconds + 1, [this] {
                    std::lock_guard again(picture.mutex);
                    return picture.quit || picture.order.has_value();
                });
                if (!near)
                    continue;
                const bool there = near->seconds >= scrub.seconds - scrub.toleranceBefore;
                show(near);
                lock.lock();
                const bool newer = picture.scrub.has_value() || picture.order.has_value() || picture.quit;
                lock.unlock();
                if (there || newer)
                    continue;
                std::optional<VideoTrack::Frame> exact = track->seek(scrub.seconds, scrub.toleranceBefore, [this] {
                    std::lock_guard again(picture.mutex);
                    return picture.quit || picture.order.has_value() || picture.scrub.has_value();
                });
                show(exact);
                continue;
            }
            lock.unlock();
            std::optional<VideoTrack::Frame> next = track->next();
            lock.lock();
            if (picture.order)
                continue; // decoded before the seek: thrown away with the rest
            if (next)
                picture.ahead.push_back(std::move(*next));
            else
                picture.ended = true;
            if (!next && !track->problem().isEmpty() && !reportedDamage) {
                reportedDamage = true;
                qCWarning(lcPlayback).noquote() << track->problem();
            }
        }
    }

    // ---- the sound thread ----

    void runSound(std::vector<int> streams)
    {
        AudioMix mix(path, streams);
        if (!mix.problem().isEmpty())
            qCWarning(lcPlayback).noquote() << mix.problem();
        if (mix.empty())
            return;
        TempoChange tempo;
        std::unique_ptr<PulsePlayback> out;
        bool noServer = false;
        bool corked = false;
        bool mixEnded = false;
        struct Piece {
            std::int64_t streamStart = 0;
            std::int64_t frames = 0;
            double movie = 0;
            double speed = 1;
        };
        std::deque<Piece> pieces;
        std::int64_t written = 0;
        double cursor = 0; // movie seconds of the next frame handed to the server
        std::vector<float> mixed, changed;
        double speed = 1.0;
        std::uint64_t generation = 0;

        for (;;) {
            std::optional<double> seekTo;
            bool playing = false;
            double wantedSpeed = 1.0;
            {
                std::unique_lock lock(sound.mutex);
                sound.wake.wait_for(lock, kSoundPoll, [&] { return sound.quit || sound.generation != generation; });
                if (sound.quit)
                    return;
                generation = sound.generation;
                seekTo = sound.seekTo;
                sound.seekTo.reset();
                playing = sound.playing;
                wantedSpeed = sound.speed;
            }
            if (seekTo) {
                mix.seek(std::int64_t(std::llround(*seekTo * AudioMix::kRate)));
                out.reset(); // what the server held belongs to the old place
                corked = false;
                tempo.reset(wantedSpeed);
                speed = tempo.speed();
                pieces.clear();
                written = 0;
                cursor = *seekTo;
                mixEnded = false;
                publish(generation, false, cursor, false, out != nullptr);
            }
            if (wantedSpeed != speed) {
                tempo.reset(wantedSpeed);
                speed = tempo.speed();
            }
            if (!playing) {
                if (out && !corked) {
                    out->setPaused(true);
                    corked = true;
                }
                continue;
            }
            if (!out && !noServer) {
                try {
                    PulsePlayback::Options stream;
                    stream.sink = options.sink;
                    out = std::make_unique<PulsePlayback>(stream);
                    corked = false;
                } catch (const MivoError& failure) {
                    noServer = true;
                    qCWarning(lcPlayback).noquote() << QStringLiteral("no sound: ") + failure.message() +
                                                            QStringLiteral(" The picture plays on its own.");
                }
            }
            if (!out) {
                publish(generation, false, cursor, false, false);
                continue;
            }
            if (corked) {
                out->setPaused(false);
                corked = false;
            }
            // Fill what the server takes, in blocks of at most 40 ms of movie.
            for (std::int64_t room = out->writableFrames(); room >= 480 && !mixEnded; room = out->writableFrames()) {
                const int frames = int(std::min<std::int64_t>(room, 1920));
                mixed.resize(std::size_t(frames) * AudioMix::kChannels);
                const int got = mix.read(mixed.data(), frames);
                if (got == 0) {
                    mixEnded = true;
                    out->flushOut();
                    break;
                }
                changed.clear();
                tempo.process(mixed.data(), got, changed);
                const std::int64_t made = std::int64_t(changed.size() / AudioMix::kChannels);
                if (made == 0)
                    continue;
                if (!out->write(changed.data(), made))
                    break;
                pieces.push_back({written, made, cursor, speed});
                written += made;
                cursor += double(made) * speed / AudioMix::kRate;
            }
            const std::optional<std::int64_t> played = out->playedFrames();
            if (!played)
                continue;
            while (pieces.size() > 1 && pieces[1].streamStart <= *played)
                pieces.pop_front();
            double heard = cursor;
            if (!pieces.empty() && *played < written) {
                const Piece& piece = pieces.front();
                heard = piece.movie + double(std::max<std::int64_t>(0, *played - piece.streamStart)) * piece.speed / AudioMix::kRate;
            }
            // The server's clock lags what it has played by a little: within 10 ms of the end counts as the end.
            publish(generation, true, heard, mixEnded && *played >= written - 480, true);
        }
    }

    void publish(std::uint64_t generation, bool valid, double heard, bool finished, bool sounding)
    {
        std::lock_guard lock(sound.mutex);
        sound.reportGeneration = generation;
        sound.reportValid = valid;
        sound.heard = heard;
        sound.heardAtNs = MonotonicClock::nowNs();
        sound.finished = finished;
        sound.sounding = sounding;
    }

    void orderSound(const std::function<void(SoundThread&)>& change)
    {
        {
            std::lock_guard lock(sound.mutex);
            change(sound);
            ++sound.generation;
        }
        sound.wake.notify_all();
    }

    // ---- the main thread ----

    void failed(const QString& why)
    {
        error = why;
        status = Status::failed;
        qCWarning(lcPlayback).noquote() << QStringLiteral("could not open a movie: ") + why;
        const bool wasPlaying = rate != 0;
        rate = 0;
        emit owner->statusChanged();
        if (wasPlaying)
            emit owner->rateChanged();
    }

    void opened(const MovieLayout& found)
    {
        layout = found;
        duration = found.duration > 0 && std::isfinite(found.duration) ? found.duration : 0;
        if (!found.audioStreams.empty() && options.sound)
            sound.thread = std::thread([this, streams = found.audioStreams] { runSound(streams); });
        status = Status::ready;
        emit owner->statusChanged();
        // Play asked for while the movie was opening.
        if (rate > 0)
            start(rate);
    }

    void showFrame(const QImage& image)
    {
        frame = image;
        emit owner->frameChanged();
    }

    double clockNow()
    {
        if (!running)
            return position;
        const std::int64_t now = MonotonicClock::nowNs();
        double t = clockBase + secondsSince(clockBaseNs, now) * rate;
        {
            std::lock_guard lock(sound.mutex);
            if (sound.sounding && sound.reportValid && !sound.finished && sound.reportGeneration == sound.generation) {
                const std::int64_t reach = std::min(now - sound.heardAtNs, kReportReachNs);
                t = sound.heard + double(reach) / 1e9 * rate;
                clockBase = t;
                clockBaseNs = now;
            }
        }
        // The sound's reach runs on past the last sample: the clock stops at the end, where a pause at the end
        // puts the position, so times never go back.
        if (duration > 0)
            t = std::min(t, duration);
        lastClock = std::max(lastClock, t);
        return lastClock;
    }

    void rebase(double seconds)
    {
        position = seconds;
        clockBase = seconds;
        clockBaseNs = MonotonicClock::nowNs();
        lastClock = seconds;
    }

    void reportTime()
    {
        const double now = clockNow();
        for (auto& [token, observer] : observers)
            if (observer.report)
                observer.report(now);
    }

    void setTimers(bool on)
    {
        if (on) {
            present.start();
            for (auto& [token, observer] : observers)
                observer.timer->start();
        } else {
            present.stop();
            for (auto& [token, observer] : observers)
                observer.timer->stop();
        }
    }

    void start(float newRate)
    {
        const bool wasRunning = running;
        if (wasRunning)
            rebase(clockNow());
        else
            rebase(position);
        rate = newRate;
        if (pendingId) {
            // Seeking: playing starts where the seek lands.
            return;
        }
        if (scrubbed) {
            // The picture thread is where the drag took it: back to the position first, playing from there.
            owner->seek(position, 0, 0, nullptr);
            return;
        }
        running = true;
        orderPicture(true);
        orderSound([&](SoundThread& s) {
            s.playing = true;
            s.speed = rate;
        });
        setTimers(true);
        if (!wasRunning)
            reportTime();
    }

    // Whether the picture thread decodes ahead.
    void orderPicture(bool playing)
    {
        {
            std::lock_guard lock(picture.mutex);
            picture.playing = playing;
        }
        picture.wake.notify_all();
    }

    void halt()
    {
        position = clockNow();
        running = false;
        orderPicture(false);
        orderSound([](SoundThread& s) { s.playing = false; });
        setTimers(false);
    }

    void presentTick()
    {
        const double now = clockNow();
        if (std::optional<VideoTrack::Frame> due = picture.takeDue(now))
            showFrame(due->image);
        bool soundDone = true;
        {
            std::lock_guard lock(sound.mutex);
            if (sound.sounding && !sound.finished)
                soundDone = false;
        }
        const bool atLength = duration > 0 && now >= duration;
        const bool nothingLeft = duration <= 0 && soundDone && (layout.videoStream < 0 || picture.drained());
        if (!atLength && !nothingLeft)
            return;
        // The end: the player stops there, as at a pause.
        halt();
        position = duration > 0 ? duration : now;
        rate = 0;
        emit owner->rateChanged();
        reportTime();
    }

    void landed(std::uint64_t id, double seconds, const QImage& image)
    {
        // A landing of a seek that was replaced by a newer one that is still out: that one decides.
        if (pendingId && *pendingId != id)
            return;
        if (!image.isNull())
            showFrame(image);
        const double at = duration > 0 ? std::clamp(seconds, 0.0, duration) : std::max(0.0, seconds);
        rebase(at);
        orderSound([at](SoundThread& s) { s.seekTo = at; });
        auto completion = std::move(pendingCompletion);
        pendingCompletion = nullptr;
        pendingId.reset();
        if (rate > 0) {
            running = false;
            start(rate);
        } else {
            reportTime();
        }
        if (completion)
            completion(true);
    }

    // A drag's picture, shown unless a seek was asked for since (its landing decides what shows).
    void scrubLanded(std::uint64_t id, const QImage& image)
    {
        if (scrubbed && !pendingId && id == seekId && !image.isNull())
            showFrame(image);
    }

    void completeLater(std::function<void(bool)> completion, bool finished)
    {
        if (!completion)
            return;
        post([completion = std::move(completion), finished](State&) { completion(finished); });
    }
};

std::unique_ptr<FfmpegPlayer> FfmpegPlayer::open(const QString& path)
{
    return open(path, Options{});
}

std::unique_ptr<FfmpegPlayer> FfmpegPlayer::open(const QString& path, const Options& options)
{
    return std::unique_ptr<FfmpegPlayer>(new FfmpegPlayer(path, options));
}

FfmpegPlayer::FfmpegPlayer(const QString& path, const Options& options) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.owner = this;
    s.path = path;
    s.options = options;
    s.present.setInterval(kPresentMs);
    s.present.setTimerType(Qt::PreciseTimer);
    connect(&s.present, &QTimer::timeout, this, [this] { m_state->presentTick(); });
    s.picture.thread = std::thread([&s] { s.runPicture(); });
}

FfmpegPlayer::~FfmpegPlayer() = default;

PlayerBackend::Status FfmpegPlayer::status() const
{
    return m_state->status;
}

QString FfmpegPlayer::error() const
{
    return m_state->error;
}

double FfmpegPlayer::duration() const
{
    return m_state->duration;
}

double FfmpegPlayer::currentTime() const
{
    return m_state->clockNow();
}

float FfmpegPlayer::rate() const
{
    return m_state->rate;
}

QImage FfmpegPlayer::frame() const
{
    return m_state->frame;
}

bool FfmpegPlayer::playsSound() const
{
    std::lock_guard lock(m_state->sound.mutex);
    return m_state->sound.sounding;
}

FfmpegPlayer::SeekTimes FfmpegPlayer::lastSeekTimes() const
{
    return m_state->lastSeek;
}

void FfmpegPlayer::play(float rate)
{
    State& s = *m_state;
    if (!(rate > 0) || s.status == Status::failed)
        return;
    if (s.status == Status::loading) {
        // Remembered: playing starts once the movie is open.
        if (s.rate != rate) {
            s.rate = rate;
            emit rateChanged();
        }
        return;
    }
    const bool changed = s.rate != rate;
    s.start(rate);
    if (changed)
        emit rateChanged();
}

void FfmpegPlayer::pause()
{
    State& s = *m_state;
    if (s.rate == 0)
        return;
    if (s.running)
        s.halt();
    s.rate = 0;
    emit rateChanged();
    s.reportTime();
}

void FfmpegPlayer::seek(double seconds, double toleranceBefore, double toleranceAfter,
                        std::function<void(bool finished)> completion)
{
    (void)toleranceAfter; // a seek lands on the picture shown at the target or before it, never after
    State& s = *m_state;
    if (s.status != Status::ready) {
        s.completeLater(std::move(completion), false);
        return;
    }
    if (s.pendingCompletion)
        s.completeLater(std::move(s.pendingCompletion), false);
    const double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    const std::uint64_t id = ++s.seekId;
    s.pendingId = id;
    s.scrubbed = false;
    s.pendingCompletion = std::move(completion);
    // The picture and the sound hold still until the seek lands.
    if (s.running) {
        s.halt();
    }
    s.position = target;
    if (s.layout.videoStream < 0) {
        s.post([id, target](State& state) { state.landed(id, target, QImage()); });
        return;
    }
    {
        std::lock_guard lock(s.picture.mutex);
        s.picture.order = PictureThread::SeekOrder{id, target, std::max(0.0, toleranceBefore), MonotonicClock::nowNs()};
        s.picture.scrub.reset();
    }
    s.picture.wake.notify_all();
}

void FfmpegPlayer::scrub(double seconds, double toleranceBefore)
{
    State& s = *m_state;
    if (s.status != Status::ready || s.layout.videoStream < 0 || !std::isfinite(seconds))
        return;
    // Playing holds still while the bar is dragged (the rate stays: the release's seek plays on from its landing).
    if (s.running)
        s.halt();
    const double target = std::max(0.0, seconds);
    if (s.scrubbed && s.lastScrub == target)
        return; // the pointer moved within one place of the bar
    s.scrubbed = true;
    s.lastScrub = target;
    {
        std::lock_guard lock(s.picture.mutex);
        s.picture.scrub = PictureThread::ScrubOrder{s.seekId, target, std::max(0.0, toleranceBefore)};
    }
    s.picture.wake.notify_all();
}

void FfmpegPlayer::cancelPendingSeeks()
{
    State& s = *m_state;
    if (!s.pendingId)
        return;
    s.completeLater(std::move(s.pendingCompletion), false);
    s.pendingCompletion = nullptr;
    // The seek goes on inside the player: where it lands is where the player is.
    s.pendingId.reset();
}

int FfmpegPlayer::addPeriodicTimeObserver(double interval, std::function<void(double seconds)> report)
{
    State& s = *m_state;
    const int token = ++s.lastToken;
    TimeObserver& observer = s.observers[token];
    observer.report = std::move(report);
    observer.timer = std::make_unique<QTimer>();
    observer.timer->setInterval(std::max(1, int(std::lround(interval * 1000))));
    connect(observer.timer.get(), &QTimer::timeout, this, [this, token] {
        State& state = *m_state;
        auto found = state.observers.find(token);
        if (found != state.observers.end() && found->second.report)
            found->second.report(state.clockNow());
    });
    if (s.running)
        observer.timer->start();
    return token;
}

void FfmpegPlayer::removeTimeObserver(int token)
{
    m_state->observers.erase(token);
}
