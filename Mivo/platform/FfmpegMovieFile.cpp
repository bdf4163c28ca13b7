#include "platform/FfmpegMovieFile.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "base/PrivateFiles.h"
#include "platform/FfmpegMovieReader.h"
#include "platform/FfmpegShared.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <libyuv.h>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kAudioRate = 48000;
constexpr AVRational kVideoTimeBase{1, 90000};
// Audio blocks that begin within 5 ms of where the previous one ended simply follow it; further off, the gap is
// filled with silence or the overlap left out. It stays below what the sound server's stamps are corrected by (more
// than 10 ms, a block at most at a time), so every correction of theirs reaches the file: a tolerance of a block
// would let a correction back by a block pass unapplied, and the sound stay that far off the picture.
constexpr std::int64_t kAudioJoinTolerance = kAudioRate / 200;
// The longest stretch of silence written for a gap: a block further ahead than this has a clock gone wrong.
constexpr std::int64_t kLongestSilence = std::int64_t(kAudioRate) * 600;
// An audio track further behind the furthest one than this (a microphone that delivers nothing, or nothing yet)
// is brought up to this distance with silence: the muxer writes its first fragment only once every track has a
// sample, and until then holds the whole movie in memory. The tracks' blocks arrive on one thread of the sound
// server, so a stall of that thread holds them all back alike, and a track's first block, stamped when it was
// heard, still finds its place free.
constexpr std::int64_t kSilenceFollows = kAudioRate / 2;
// While the picture has stopped (the sound has gone on a key-frame spacing past its last frame, and this far
// further), the last frame is held: given to the encoder again up to this far behind where the sound is, at first
// at the frame rate (so the frames the encoder keeps back come out at once), then at kHeldFrameStep, so that key
// frames, and with them fragments, still come every second. Otherwise the sound would pile up in one fragment until
// the picture goes on. The held picture stays behind the sound because a frame of a grab that is merely slow (a
// loaded machine: the X server answers late, the scaling waits for a core) arrives that late after the sound of
// its moment, and must find its moment free: a frame stamped before the held picture's end can only be squeezed
// in after it, out of its place.
constexpr MediaTime kHeldBehindSound = kNanosPerSecond * 3 / 2;
constexpr MediaTime kHeldFrameStep = kNanosPerSecond / 10;

struct AudioTrackLayout {
    int channels;
    std::int64_t bitRate;
    bool enabled;
};
// systemAudio, mic, micRaw.
constexpr std::array<AudioTrackLayout, 3> kAudioTracks{{{2, 128'000, true}, {1, 96'000, true}, {1, 64'000, false}}};

struct Job {
    enum class Kind { video, audio } kind = Kind::video;
    MovieTrack track = MovieTrack::video;
    // Video: the frame already in the encoder's 4:2:0 format, from the file's pool.
    AVFrame* picture = nullptr;
    std::vector<float> audio;
    int width = 0, height = 0, channels = 0, rate = 0;
    MediaTime pts = 0;
};

struct AudioLane {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* swr = nullptr;
    int swrChannels = 0, swrRate = 0;
    AVAudioFifo* fifo = nullptr;
    std::int64_t headPts = 0;      // 48 kHz sample time of the fifo's first sample
    std::int64_t encodedEnd = -1;  // end of the last frame handed to the encoder
    bool started = false;          // the track has had its first block
    bool cutting = false;          // an overlap longer than a block is being left out, to its end
    int channels = 1;
};

std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

// A fragmented movie whose writing failed part-way (a full disk takes the bytes up to where it filled) can end in a
// box cut off. Samples cut off the end of a fragment's "mdat" box are only missing, but a cut-off fragment header
// ("moof" box) makes the whole file unreadable, as readers look through every fragment header when they open the
// file: the file is then cut back to the end of its last whole fragment.
void cutOffBrokenFragment(const QString& path)
{
    const std::vector<MovieBox> boxes = movieTopLevelBoxes(path);
    if (boxes.empty() || boxes.back().whole || boxes.back().type == "mdat")
        return;
    std::size_t cut = boxes.size() - 1;
    // A fragment header whose samples did not follow goes with them.
    if (cut > 0 && boxes[cut - 1].type == "moof")
        --cut;
    const auto header = std::find_if(boxes.begin(), boxes.begin() + std::ptrdiff_t(cut),
                                     [](const MovieBox& box) { return box.type == "moov"; });
    if (header == boxes.begin() + std::ptrdiff_t(cut))
        return; // nothing before it plays either
    if (QFile::resize(path, boxes[cut].offset))
        qCInfo(lcWriter).noquote()
            << QStringLiteral("movie file cut back to its last whole fragment (%1 bytes)").arg(boxes[cut].offset);
}

} // namespace

struct FfmpegMovieFile::State {
    QString path;
    // The file this writer opened (device and inode), so that abandoning it never removes another file that has
    // since been created under the same name.
    std::optional<std::pair<dev_t, ino_t>> identity;
    MovieFileSettings settings;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    // Used by the appending thread only.
    SwsContext* sws = nullptr;
    int swsWidth = 0, swsHeight = 0;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    std::array<AudioLane, 3> lanes;
    std::int64_t lastVideoPts = -1;
    // The last picture given to the encoder (kept out of the pool while it is the last), for holding it, and
    // whether it is being held (the picture has stopped; a new frame ends it).
    AVFrame* held = nullptr;
    bool holding = false;
    // The last frame made a key frame (its pts, video time base; -1 before the first) and the frames given since.
    std::int64_t lastKeyPts = -1;
    int framesSinceKey = 0;
    // Whether each of the latest pictures out of the encoder other than key frames carried many bytes, the newest
    // last (busyGroup). The encoder gives a picture some frames after it is handed it (9 at the take's settings),
    // so these reach back across the last key frame: the group being encoded has only a few of its own out when
    // its spacing is judged, and the rate control gives the first of them few bytes after a key frame's many.
    std::deque<bool> recentBusy;
    MediaTime sessionStart = 0;
    // Every track is written this much later than its movie time: the AAC encoder's priming samples come first,
    // and no packet may be stamped before 0. Video and audio keep their relation.
    MediaTime leadNanos = 0;

    std::atomic<MovieFileStatus> status{MovieFileStatus::writing};
    mutable std::mutex errorLock;
    std::optional<QString> error;

    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<Job> jobs;
    // 4:2:0 frames free for reuse (guarded by `lock`).
    std::vector<AVFrame*> framePool;
    std::atomic<int> pendingVideo{0};
    std::atomic<std::size_t> pendingAudio{0};
    bool busy = false;
    bool stopping = false;
    std::thread worker;

    ~State()
    {
        for (auto& lane : lanes) {
            avcodec_free_context(&lane.codec);
            swr_free(&lane.swr);
            if (lane.fifo)
                av_audio_fifo_free(lane.fifo);
        }
        avcodec_free_context(&video);
        sws_freeContext(sws);
        for (AVFrame*& frame : framePool)
            av_frame_free(&frame);
        for (Job& job : jobs)
            av_frame_free(&job.picture);
        av_frame_free(&held);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    void fail(const QString& description)
    {
        {
            std::lock_guard guard(errorLock);
            if (!error)
                error = description;
        }
        status = MovieFileStatus::failed;
        qCWarning(lcWriter).noquote() << QStringLiteral("movie file error — ") + description;
        // Nothing more is written: the file is closed now, with what it holds playable.
        if (format && format->pb) {
            avio_closep(&format->pb);
            if (settings.fragmented && identity && fileIdentity(QFile::encodeName(path)) == identity)
                cutOffBrokenFragment(path);
        }
    }

    // Takes every packet the encoder has ready and writes it. False after a failure.
    bool drain(AVCodecContext* codec, AVStream* stream)
    {
        if (status != MovieFileStatus::writing)
            return false; // a failure closed the output
        const std::int64_t lead = av_rescale_q(leadNanos, AVRational{1, int(kNanosPerSecond)}, stream->time_base);
        for (;;) {
            int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                fail(ffmpegErrorText(rc));
                return false;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts += lead;
            if (packet->dts != AV_NOPTS_VALUE)
                packet->dts += lead;
            packet->stream_index = stream->index;
            const bool cut = codec == video && (packet->flags & AV_PKT_FLAG_KEY);
            if (codec == video) {
                if (!cut) {
                    recentBusy.push_back(double(packet->size) >= busyPictureBytes());
                    if (recentBusy.size() > kBusyJudged)
                        recentBusy.pop_front();
                }
            }
            rc = av_write_frame(format, packet);
            av_packet_unref(packet);
            // A key frame closes the fragment before it: the whole fragment goes to the disk now. (The output
            // buffers far more than a fragment of a quiet take, and what it holds is lost on a crash and reaches
            // a full disk only long after it filled.)
            if (rc >= 0 && cut && format->pb)
                avio_flush(format->pb);
            // The muxer writes through a buffer and may report success for a packet whose bytes the disk refused
            // (a full disk): the output's own error says so.
            if (rc >= 0 && format->pb && format->pb->error < 0)
                rc = format->pb->error;
            if (rc < 0) {
                fail(ffmpegErrorText(rc));
                return false;
            }
        }
    }

    void encodeVideo(Job& job)
    {
        std::int64_t pts = av_rescale_q(job.pts, AVRational{1, int(kNanosPerSecond)}, kVideoTimeBase);
        if (pts <= lastVideoPts)
            pts = lastVideoPts + 1;
        holding = false;
        if (!sendPicture(job.picture, pts))
            return;
        recycle(held);
        held = std::exchange(job.picture, nullptr);
    }

    // Gives the last picture to the encoder again every `step` (nanoseconds) up to `until` (video time base).
    void holdPicture(std::int64_t until, MediaTime step)
    {
        const std::int64_t ticks = std::max<std::int64_t>(1, av_rescale_q(step, AVRational{1, int(kNanosPerSecond)}, kVideoTimeBase));
        while (held && lastVideoPts >= 0 && lastVideoPts + ticks <= until && status == MovieFileStatus::writing)
            if (!sendPicture(held, lastVideoPts + ticks))
                return;
    }

    // Encodes `picture` at `pts` (after the last one) and writes what the encoder gives back. False after a
    // failure.
    bool sendPicture(AVFrame* picture, std::int64_t pts)
    {
        lastVideoPts = pts;
        picture->pts = pts;
        // Key frames by count and by movie time: the muxer closes a fragment at each, so a slow screen grab (few
        // frames a second) still puts the take on the disk a second or so at a time. Pooled frames keep the type
        // they were given, so every frame gets one.
        const std::int64_t spacing = av_rescale_q(settings.keyFrameSpacing, AVRational{1, int(kNanosPerSecond)},
                                                  kVideoTimeBase);
        const bool key = lastKeyPts < 0 || pts - lastKeyPts >= spacing
                         || (settings.keyFrameInterval > 0 && framesSinceKey >= settings.keyFrameInterval)
                         || (settings.busyKeyFrameInterval > 0 && framesSinceKey >= settings.busyKeyFrameInterval
                             && busyGroup());
        picture->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (key) {
            lastKeyPts = pts;
            framesSinceKey = 0;
        }
        ++framesSinceKey;
        if (int rc = avcodec_send_frame(video, picture); rc < 0) {
            fail(ffmpegErrorText(rc));
            return false;
        }
        return drain(video, videoStream);
    }

    double busyPictureBytes() const
    {
        return settings.busyShareOfBitRate * double(settings.videoBitRate) / 8 / double(std::max(1, settings.frameRate));
    }

    // Whether the picture moves: three in four of the latest pictures out of the encoder carry many bytes (at
    // least a few of them known). A picture that changed once (a slide, a window opening) is a single large one
    // among small ones and leaves the group long.
    static constexpr std::size_t kBusyJudged = 16;
    bool busyGroup() const
    {
        constexpr std::size_t kJudgedAfter = 4;
        const auto busy = std::size_t(std::count(recentBusy.begin(), recentBusy.end(), true));
        return recentBusy.size() >= kJudgedAfter && busy * 4 >= recentBusy.size() * 3;
    }

    // Where a lane's written sound ends (48 kHz sample time); 0 before its first sample.
    static std::int64_t laneEnd(const AudioLane& lane)
    {
        return lane.started ? lane.headPts + av_audio_fifo_size(lane.fifo) : 0;
    }

    // After each sample: every track keeps up with the movie. A sound track far behind the furthest one gets
    // silence; the picture, once the sound has gone on well past its last frame, is held (kHeldBehindSound).
    void keepUp()
    {
        std::int64_t sound = 0;
        for (const auto& lane : lanes)
            if (lane.codec)
                sound = std::max(sound, laneEnd(lane));
        for (auto& lane : lanes) {
            if (!lane.codec || status != MovieFileStatus::writing)
                continue;
            const std::int64_t behind = sound - laneEnd(lane) - kSilenceFollows;
            if (behind <= 0)
                continue;
            if (!lane.started) {
                lane.started = true;
                lane.headPts = 0;
            }
            if (!fillSilence(lane, std::min(behind, kLongestSilence)))
                return;
        }
        if (lastVideoPts < 0 || !held)
            return;
        const std::int64_t until = av_rescale_q(sound, AVRational{1, kAudioRate}, kVideoTimeBase)
                                   - av_rescale_q(kHeldBehindSound, AVRational{1, int(kNanosPerSecond)}, kVideoTimeBase);
        const std::int64_t spacing = av_rescale_q(settings.keyFrameSpacing, AVRational{1, int(kNanosPerSecond)}, kVideoTimeBase);
        if (holding) {
            holdPicture(until, kHeldFrameStep);
        } else if (until - lastVideoPts >= spacing) {
            holding = true;
            holdPicture(until, kNanosPerSecond / std::max(1, settings.frameRate));
        }
    }

    // A 4:2:0 frame of the movie's size to fill: a free one from the pool, else a new one.
    AVFrame* freeFrame()
    {
        {
            std::lock_guard guard(lock);
            while (!framePool.empty()) {
                AVFrame* frame = framePool.back();
                framePool.pop_back();
                // The encoder may still hold a reference to a frame it was given.
                if (av_frame_is_writable(frame))
                    return frame;
                av_frame_free(&frame);
            }
        }
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = settings.width;
        frame->height = settings.height;
        if (av_frame_get_buffer(frame, 0) < 0)
            av_frame_free(&frame);
        return frame;
    }

    void recycle(AVFrame* frame)
    {
        if (!frame)
            return;
        std::lock_guard guard(lock);
        if (int(framePool.size()) < settings.videoQueueLimit + 2)
            framePool.push_back(frame);
        else
            av_frame_free(&frame);
    }

    // BGRA into `picture`: libyuv for frames of the movie's size (its "ARGB" is BGRA in memory; BT.601 studio
    // range, as swscale gives), swscale when the frame must be scaled too.
    bool convert(const MovieVideoFrame& frame, AVFrame* picture)
    {
        if (frame.width == settings.width && frame.height == settings.height) {
            return libyuv::ARGBToI420(frame.bgra, frame.stride, picture->data[0], picture->linesize[0],
                                      picture->data[1], picture->linesize[1], picture->data[2],
                                      picture->linesize[2], frame.width, frame.height)
                   == 0;
        }
        if (!sws || swsWidth != frame.width || swsHeight != frame.height) {
            sws_freeContext(sws);
            sws = sws_getContext(frame.width, frame.height, AV_PIX_FMT_BGRA, settings.width, settings.height,
                                 AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
            swsWidth = frame.width;
            swsHeight = frame.height;
            if (!sws)
                return false;
        }
        const std::uint8_t* source[1] = {frame.bgra};
        const int sourceStride[1] = {frame.stride};
        sws_scale(sws, source, sourceStride, 0, frame.height, picture->data, picture->linesize);
        return true;
    }

    bool encodeAudioFrame(AudioLane& lane, int samples)
    {
        av_frame_unref(audioFrame);
        audioFrame->nb_samples = samples;
        audioFrame->format = AV_SAMPLE_FMT_FLTP;
        audioFrame->sample_rate = kAudioRate;
        av_channel_layout_default(&audioFrame->ch_layout, lane.channels);
        if (int rc = av_frame_get_buffer(audioFrame, 0); rc < 0) {
            fail(ffmpegErrorText(rc));
            return false;
        }
        const int have = std::min(samples, av_audio_fifo_size(lane.fifo));
        av_audio_fifo_read(lane.fifo, reinterpret_cast<void**>(audioFrame->data), have);
        for (int c = 0; c < lane.channels; ++c)
            std::fill(reinterpret_cast<float*>(audioFrame->data[c]) + have,
                      reinterpret_cast<float*>(audioFrame->data[c]) + samples, 0.0f);
        audioFrame->pts = lane.headPts;
        lane.headPts += samples;
        lane.encodedEnd = lane.headPts;
        if (int rc = avcodec_send_frame(lane.codec, audioFrame); rc < 0) {
            fail(ffmpegErrorText(rc));
            return false;
        }
        return drain(lane.codec, lane.stream);
    }

    // Encodes the fifo's whole frames; with `flush` also the last partial one.
    void encodePending(AudioLane& lane, bool flush)
    {
        const int frameSize = lane.codec->frame_size;
        while (status == MovieFileStatus::writing && av_audio_fifo_size(lane.fifo) >= frameSize)
            if (!encodeAudioFrame(lane, frameSize))
                return;
        if (flush && status == MovieFileStatus::writing && av_audio_fifo_size(lane.fifo) > 0)
            encodeAudioFrame(lane, av_audio_fifo_size(lane.fifo));
    }

    // Appends `frames` frames of silence to the lane (encoding whole frames as it goes, so a long gap never
    // sits in memory). False after a failure.
    bool fillSilence(AudioLane& lane, std::int64_t frames)
    {
        std::vector<std::vector<float>> zeros(std::size_t(lane.channels), std::vector<float>(4096, 0.0f));
        std::vector<void*> planes;
        for (auto& plane : zeros)
            planes.push_back(plane.data());
        while (frames > 0 && status == MovieFileStatus::writing) {
            const int chunk = int(std::min<std::int64_t>(frames, 4096));
            if (av_audio_fifo_write(lane.fifo, planes.data(), chunk) < chunk) {
                fail(QStringLiteral("out of memory"));
                return false;
            }
            frames -= chunk;
            encodePending(lane, false);
        }
        return status == MovieFileStatus::writing;
    }

    void encodeAudio(Job& job)
    {
        AudioLane& lane = lanes[std::size_t(job.track) - 1];
        if (!lane.swr || lane.swrChannels != job.channels || lane.swrRate != job.rate) {
            swr_free(&lane.swr);
            AVChannelLayout in{}, out{};
            av_channel_layout_default(&in, job.channels);
            av_channel_layout_default(&out, lane.channels);
            int rc = swr_alloc_set_opts2(&lane.swr, &out, AV_SAMPLE_FMT_FLTP, kAudioRate, &in, AV_SAMPLE_FMT_FLT,
                                         job.rate, 0, nullptr);
            if (rc >= 0)
                rc = swr_init(lane.swr);
            if (rc < 0)
                return fail(ffmpegErrorText(rc));
            lane.swrChannels = job.channels;
            lane.swrRate = job.rate;
        }
        const int frames = int(job.audio.size()) / job.channels;
        const int capacity = swr_get_out_samples(lane.swr, frames);
        std::vector<std::vector<float>> planes(std::size_t(lane.channels), std::vector<float>(std::size_t(capacity)));
        std::vector<std::uint8_t*> out;
        for (auto& plane : planes)
            out.push_back(reinterpret_cast<std::uint8_t*>(plane.data()));
        const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(job.audio.data())};
        const int converted = swr_convert(lane.swr, out.data(), capacity, in, frames);
        if (converted < 0)
            return fail(ffmpegErrorText(converted));

        // Every audio track runs on the movie's time without a hole from movie time 0 on: players play an audio
        // track's samples one after another, so a stretch without samples would pull all later sound ahead of
        // the picture. Before a track's first block, and wherever a block begins later than the previous one
        // ended (the sound server had nothing: a stream that started late or lost data), silence fills the gap;
        // a block that begins earlier than that end had that part written already and leaves it out. Within
        // 5 ms blocks simply follow each other.
        std::int64_t at = av_rescale(job.pts, kAudioRate, kNanosPerSecond);
        int offset = 0;
        const std::int64_t expected = lane.headPts + av_audio_fifo_size(lane.fifo);
        if (!lane.started) {
            lane.started = true;
            lane.headPts = 0;
            if (!fillSilence(lane, std::clamp<std::int64_t>(at, 0, kLongestSilence)))
                return;
        } else if (at > expected + kAudioJoinTolerance) {
            if (at - expected > kLongestSilence) {
                // Not a gap of the sound but a clock gone wrong: the block starts a run of its own.
                encodePending(lane, true);
                lane.headPts = std::max(at, lane.encodedEnd);
            } else if (!fillSilence(lane, at - expected)) {
                return;
            }
        } else if (at < expected - (lane.cutting ? 0 : kAudioJoinTolerance)) {
            // The whole overlap goes, also when it is longer than this block: the blocks after it leave out the
            // rest, so that the track comes back onto its stamps and not merely within the tolerance of them.
            offset = int(std::min<std::int64_t>(expected - at, converted));
            lane.cutting = expected - at > converted;
        } else {
            lane.cutting = false;
        }
        if (at + offset < 0) // audio from before the first screen frame: the movie starts at the frame
            offset = int(std::min<std::int64_t>(-at, converted));
        std::vector<void*> planesIn;
        for (auto& plane : planes)
            planesIn.push_back(plane.data() + offset);
        const int keep = converted - offset;
        if (keep > 0 && av_audio_fifo_write(lane.fifo, planesIn.data(), keep) < keep)
            return fail(QStringLiteral("out of memory"));
        encodePending(lane, false);
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock guard(lock);
                busy = false;
                if (jobs.empty())
                    drained.notify_all();
                wake.wait(guard, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
                busy = true;
            }
            if (status == MovieFileStatus::writing) {
                if (job.kind == Job::Kind::video)
                    encodeVideo(job);
                else
                    encodeAudio(job);
                if (status == MovieFileStatus::writing)
                    keepUp();
            }
            if (job.kind == Job::Kind::video) {
                recycle(job.picture);
                --pendingVideo;
            } else {
                --pendingAudio;
            }
        }
    }

    void post(Job job)
    {
        {
            std::lock_guard guard(lock);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void stopWorker()
    {
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        wake.notify_one();
        if (worker.joinable())
            worker.join();
    }
};

namespace {

void setTrackOptions(AVCodecContext* codec, AVFormatContext* format)
{
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

} // namespace

QString FfmpegMovieFile::x265Params(const MovieFileSettings& settings)
{
    // The B frames are left unreferenced (no pyramid), so a player running to a seek's target can pass them by;
    // every key frame closes its group of pictures, so a fragment decodes on its own. Blocks of 64 × 64 in place
    // of the fast preset's 32 × 32: a seek decodes every picture from the key frame to its target, and each decodes
    // in an eighth to a fifth less time (fewer blocks to set up and fewer block edges to smooth), with the same file
    // size and picture quality and no more encoding work.
    QString params = QStringLiteral("b-pyramid=0:open-gop=0:ctu=64:");
    if (settings.videoRateCeiling > 0 && settings.videoRateBufferSeconds > 0) {
        // In kbit/s. A ceiling at or below the average would make the encoder a constant-rate one (it then fills
        // its buffer, spending the whole rate on a still screen): it is kept above it by at least 1 kbit/s.
        const double kbits = double(settings.videoBitRate) / 1000;
        const auto ceiling = std::max(std::int64_t(kbits) + 1, std::int64_t(kbits * settings.videoRateCeiling));
        params += QStringLiteral("vbv-maxrate=%1:vbv-bufsize=%2:vbv-init=%3:")
                      .arg(ceiling)
                      .arg(std::int64_t(kbits * settings.videoRateBufferSeconds))
                      .arg(std::clamp(settings.videoRateBufferStart, 0.0, 1.0));
    }
    return params + settings.videoEncoderParams;
}

std::unique_ptr<FfmpegMovieFile> FfmpegMovieFile::create(const QString& path, const MovieFileSettings& settings)
{
    ffmpegQuietLogs();
    auto state = std::make_unique<State>();
    state->path = path;
    state->settings = settings;
    const QByteArray file = QFile::encodeName(path);

    int rc = avformat_alloc_output_context2(&state->format, nullptr, "mov", file.constData());
    if (rc < 0 || !state->format)
        throw FfmpegError(ffmpegErrorText(rc).toStdString());
    state->packet = av_packet_alloc();
    state->audioFrame = av_frame_alloc();

    // Video: HEVC through libx265.
    const AVCodec* hevc = avcodec_find_encoder_by_name("libx265");
    if (!hevc)
        throw FfmpegError("the HEVC encoder (libx265) is not available");
    state->videoStream = avformat_new_stream(state->format, nullptr);
    state->video = avcodec_alloc_context3(hevc);
    AVCodecContext* video = state->video;
    video->width = settings.width;
    video->height = settings.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = kVideoTimeBase;
    video->framerate = AVRational{settings.frameRate, 1};
    video->bit_rate = settings.videoBitRate;
    video->gop_size = settings.keyFrameInterval;
    video->max_b_frames = std::max(0, settings.bFrames);
    setTrackOptions(video, state->format);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", settings.videoPreset.toUtf8().constData(), 0);
    av_dict_set(&options, "x265-params", x265Params(settings).toUtf8().constData(), 0);
    // A frame given as an I frame is encoded as an IDR frame: a key frame a fragment can start with (a plain I
    // frame is not one).
    av_dict_set(&options, "forced-idr", "1", 0);
    rc = avcodec_open2(video, hevc, &options);
    av_dict_free(&options);
    if (rc < 0)
        throw FfmpegError(("cannot open the HEVC encoder: " + ffmpegErrorText(rc)).toStdString());
    avcodec_parameters_from_context(state->videoStream->codecpar, video);
    state->videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    state->videoStream->time_base = kVideoTimeBase;
    state->videoStream->avg_frame_rate = AVRational{settings.frameRate, 1};
    state->videoStream->disposition = AV_DISPOSITION_DEFAULT;

    // Audio: AAC, 48 kHz.
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        throw FfmpegError("the AAC encoder is not available");
    for (std::size_t i = 0; i < kAudioTracks.size(); ++i) {
        if (i == std::size_t(MovieTrack::micRaw) - 1 && !settings.rawMicrophone)
            continue;
        AudioLane& lane = state->lanes[i];
        lane.channels = kAudioTracks[i].channels;
        lane.stream = avformat_new_stream(state->format, nullptr);
        lane.codec = avcodec_alloc_context3(aac);
        lane.codec->sample_rate = kAudioRate;
        lane.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&lane.codec->ch_layout, lane.channels);
        lane.codec->bit_rate = kAudioTracks[i].bitRate;
        lane.codec->time_base = AVRational{1, kAudioRate};
        setTrackOptions(lane.codec, state->format);
        if ((rc = avcodec_open2(lane.codec, aac, nullptr)) < 0)
            throw FfmpegError(("cannot open the AAC encoder: " + ffmpegErrorText(rc)).toStdString());
        avcodec_parameters_from_context(lane.stream->codecpar, lane.codec);
        lane.stream->time_base = AVRational{1, kAudioRate};
        // Players use the enabled tracks; the raw microphone is kept but not enabled.
        lane.stream->disposition = kAudioTracks[i].enabled ? AV_DISPOSITION_DEFAULT : 0;
        lane.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, lane.channels, 4096);
    }

    state->leadNanos = av_rescale(state->lanes[0].codec->initial_padding, kNanosPerSecond, kAudioRate);

    // A recording is the user's alone: the file is made 0600 before FFmpeg opens it (FFmpeg keeps that mode).
    const bool existed = QFileInfo::exists(path);
    PrivateFiles::makeFile(path);
    if ((rc = avio_open(&state->format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0) {
        if (!existed)
            QFile::remove(path);
        throw FfmpegError(ffmpegErrorText(rc).toStdString());
    }
    state->identity = fileIdentity(file);
    options = nullptr;
    // Timestamps are written as given (all at or after 0); the muxer must not shift them.
    av_dict_set(&options, "avoid_negative_ts", "disabled", 0);
    if (settings.fragmented)
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
    rc = avformat_write_header(state->format, &options);
    av_dict_free(&options);
    if (rc < 0) {
        avio_closep(&state->format->pb);
        if (state->identity && fileIdentity(file) == state->identity)
            QFile::remove(path);
        throw MivoError(QStringLiteral("Couldn't start the recording file: ") + ffmpegErrorText(rc));
    }
    State* raw = state.get();
    state->worker = std::thread([raw] { raw->run(); });
    return std::unique_ptr<FfmpegMovieFile>(new FfmpegMovieFile(std::move(state)));
}

FfmpegMovieFile::FfmpegMovieFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}

FfmpegMovieFile::~FfmpegMovieFile()
{
    // A file dropped while writing is closed with what it has, never thrown away.
    if (m_state->status == MovieFileStatus::writing)
        finishWriting();
    m_state->stopWorker();
}

MovieFileStatus FfmpegMovieFile::status() const
{
    return m_state->status;
}

std::optional<QString> FfmpegMovieFile::errorDescription() const
{
    std::lock_guard guard(m_state->errorLock);
    return m_state->error;
}

void FfmpegMovieFile::startSession(MediaTime sourceTime)
{
    m_state->sessionStart = sourceTime;
}

bool FfmpegMovieFile::isReadyForMoreMediaData(MovieTrack track) const
{
    if (m_state->status != MovieFileStatus::writing)
        return false;
    if (track == MovieTrack::video)
        return m_state->pendingVideo.load() < m_state->settings.videoQueueLimit;
    return m_state->pendingAudio.load() < std::size_t(std::max(1, m_state->settings.audioQueueLimit));
}

bool FfmpegMovieFile::appendVideo(const MovieVideoFrame& frame)
{
    if (m_state->status != MovieFileStatus::writing || !frame.bgra || frame.width <= 0 || frame.height <= 0
        || frame.stride < frame.width * 4)
        return false;
    // Converted here, on the appending thread: the queue then holds 4:2:0 frames (1.5 bytes a pixel, not 4) and
    // the worker only encodes.
    AVFrame* picture = m_state->freeFrame();
    if (!picture)
        return false;
    if (!m_state->convert(frame, picture)) {
        m_state->recycle(picture);
        return false;
    }
    Job job;
    job.kind = Job::Kind::video;
    job.picture = picture;
    job.pts = frame.pts - m_state->sessionStart;
    ++m_state->pendingVideo;
    m_state->post(std::move(job));
    return true;
}

bool FfmpegMovieFile::appendAudio(MovieTrack track, const MovieAudioSamples& samples)
{
    if (m_state->status != MovieFileStatus::writing || track == MovieTrack::video
        || !m_state->lanes[std::size_t(track) - 1].codec || !samples.samples
        || samples.frames <= 0 || samples.channels <= 0 || samples.channels > 16 || samples.sampleRate < 8000
        || samples.sampleRate > 384000)
        return false;
    Job job;
    job.kind = Job::Kind::audio;
    job.track = track;
    job.channels = samples.channels;
    job.rate = samples.sampleRate;
    job.pts = samples.pts - m_state->sessionStart;
    job.audio.assign(samples.samples, samples.samples + std::size_t(samples.frames) * std::size_t(samples.channels));
    ++m_state->pendingAudio;
    m_state->post(std::move(job));
    return true;
}

void FfmpegMovieFile::markInputsFinished() {}

void FfmpegMovieFile::finishWriting()
{
    State& s = *m_state;
    {
        std::unique_lock guard(s.lock);
        s.drained.wait(guard, [&] { return s.jobs.empty() && !s.busy; });
    }
    s.stopWorker();
    if (s.status == MovieFileStatus::writing && s.holding) {
        // No late frame can come any more: a picture held behind the sound is held on to its end.
        std::int64_t sound = 0;
        for (const auto& lane : s.lanes)
            if (lane.codec)
                sound = std::max(sound, State::laneEnd(lane));
        s.holdPicture(av_rescale_q(sound, AVRational{1, kAudioRate}, kVideoTimeBase), kHeldFrameStep);
    }
    if (s.status == MovieFileStatus::writing) {
        // Every audio track lasts from the first frame as long as the picture and as the longest of them, with
        // silence where it had no sound (a microphone that delivered nothing is a silent track): a piece joined
        // after this one then goes on at the same moment on every track, with no hole or late start at the seam.
        std::int64_t end = s.lastVideoPts < 0 ? 0 : av_rescale_q(s.lastVideoPts, kVideoTimeBase, AVRational{1, kAudioRate});
        for (const auto& lane : s.lanes)
            if (lane.codec)
                end = std::max(end, State::laneEnd(lane));
        for (auto& lane : s.lanes) {
            if (!lane.codec)
                continue;
            const std::int64_t missing = end - State::laneEnd(lane);
            if (missing > 0 && missing <= kLongestSilence) {
                if (!lane.started) {
                    lane.started = true;
                    lane.headPts = 0;
                }
                s.fillSilence(lane, missing);
            }
            s.encodePending(lane, true);
        }
    }
    if (s.status == MovieFileStatus::writing) {
        avcodec_send_frame(s.video, nullptr);
        s.drain(s.video, s.videoStream);
        for (auto& lane : s.lanes) {
            if (!lane.codec)
                continue;
            avcodec_send_frame(lane.codec, nullptr);
            s.drain(lane.codec, lane.stream);
        }
    }
    if (s.status == MovieFileStatus::writing) {
        if (int rc = av_write_trailer(s.format); rc < 0)
            s.fail(ffmpegErrorText(rc));
    }
    if (s.format->pb) {
        avio_flush(s.format->pb);
        if (s.format->pb->error < 0 && s.status == MovieFileStatus::writing)
            s.fail(ffmpegErrorText(s.format->pb->error));
        avio_closep(&s.format->pb);
    }
    if (s.status == MovieFileStatus::writing)
        s.status = MovieFileStatus::completed;
}

void FfmpegMovieFile::cancelWriting()
{
    State& s = *m_state;
    if (s.status != MovieFileStatus::writing)
        return;
    s.status = MovieFileStatus::cancelled;
    {
        std::lock_guard guard(s.lock);
        for (Job& job : s.jobs)
            av_frame_free(&job.picture);
        s.jobs.clear();
    }
    s.stopWorker();
    if (s.format->pb)
        avio_closep(&s.format->pb);
    if (s.identity && fileIdentity(QFile::encodeName(s.path)) == s.identity)
        QFile::remove(s.path);
}
