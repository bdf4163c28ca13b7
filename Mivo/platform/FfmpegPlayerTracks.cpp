#include "platform/FfmpegPlayerTracks.h"

#include "platform/FfmpegMovieFile.h"
#include "platform/FfmpegMovieReader.h"
#include "platform/FfmpegShared.h"

#include <QTransform>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <optional>
#include <sched.h>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ffmpegplayer {

namespace {

[[noreturn]] void fail(const QString& what, int code)
{
    throw FfmpegError((what + QStringLiteral(": ") + ffmpegErrorText(code)).toStdString());
}

struct InputCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// The movie opened for reading only `stream`: the reader skips the other tracks' samples.
Input openFor(const QString& path, int stream)
{
    Input input(ffmpegOpenMovie(path));
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return input;
}

// A decoder for one track of `format`, with `threads` decoding threads (0: FFmpeg's choice) of the kind
// `threadType` (FF_THREAD_FRAME or FF_THREAD_SLICE; 0: FFmpeg's choice, frame threads where the codec has them).
AVCodecContext* openDecoder(AVFormatContext* format, int stream, int threads, int threadType = 0)
{
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        throw FfmpegError("the track's codec has no decoder");
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    if (!codec)
        throw FfmpegError("the decoder could not be made");
    avcodec_parameters_to_context(codec, parameters);
    codec->thread_count = threads;
    if (threadType != 0)
        codec->thread_type = threadType;
    codec->pkt_timebase = format->streams[stream]->time_base;
    if (const int code = avcodec_open2(codec, decoder, nullptr); code < 0) {
        avcodec_free_context(&codec);
        fail(QStringLiteral("the decoder could not open"), code);
    }
    return codec;
}

// The cores this process may run on (its affinity, which a pinned run narrows), at least 1.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Whether a decoded picture was made against others: not a key frame, and a P or B picture by its decoder's word
// (an I picture that is no key frame, which some writers put where a group starts, decodes on its own).
bool madeFromOthers(const AVFrame* frame)
{
#ifdef AV_FRAME_FLAG_KEY
    const bool key = (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    const bool key = frame->key_frame != 0;
#endif
    return !key && (frame->pict_type == AV_PICTURE_TYPE_P || frame->pict_type == AV_PICTURE_TYPE_B);
}

int64_t framePts(const AVFrame* frame)
{
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point from)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - from).count();
}

// Packets a seek reads ahead of the decoder, looking for later pictures at or before its target: a run of B
// frames is at most this long.
constexpr std::size_t kReadAhead = 16;

// One track's packets through its decoder: `receive` is handed every decoded frame in order. False at the end of
// the track; `problem` is set when reading stopped at damage rather than at the end of the file.
struct Decoding {
    Decoding() = default;
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
    ~Decoding() { dropReadAhead(); }

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    bool draining = false;
    bool done = false;
    // Stamps of the packets handed to the decoder since the last seek, the latest few, in the order sent.
    std::deque<int64_t> sent;
    // While a seek runs to its target (stamped `skipUpTo`): pictures nothing refers to are not decoded when one
    // already handed over lies after them and not after the target, as they cannot be the one shown there.
    // `latestBefore` is the latest stamp handed over for decoding at or before the target; `skipped` says whether
    // any packet went to the decoder allowed to be left out.
    std::optional<int64_t> skipUpTo;
    int64_t latestBefore = AV_NOPTS_VALUE;
    bool skipped = false;
    // Packets read but not yet handed to the decoder, in file order, and the read's failure that ended them (0
    // while the file goes on).
    std::deque<AVPacket*> readAhead;
    int readAheadEnd = 0;
    // Where a running seek's time goes, while one runs (none for the sound's tracks).
    SeekAccount* account = nullptr;

    void startSkipping(int64_t upTo)
    {
        skipUpTo = upTo;
        latestBefore = AV_NOPTS_VALUE;
        skipped = false;
        for (int64_t pts : sent)
            if (pts <= upTo)
                latestBefore = std::max(latestBefore, pts); // AV_NOPTS_VALUE is below every stamp
    }

    void stopSkipping()
    {
        skipUpTo.reset();
        codec->skip_frame = AVDISCARD_DEFAULT;
    }

    // The stamp of the packet sent right after the one stamped `pts`, when one was.
    std::optional<int64_t> sentAfter(int64_t pts) const
    {
        const auto at = std::find(sent.begin(), sent.end(), pts);
        if (at == sent.end() || std::next(at) == sent.end())
            return std::nullopt;
        return *std::next(at);
    }

    // The next decoded frame into `frame`; false at the end (or a read error, noted in `problem`).
    bool nextFrame(AVFrame* frame, QString& problem)
    {
        while (!done) {
            const SteadyClock::time_point receiving = SteadyClock::now();
            const int code = avcodec_receive_frame(codec, frame);
            if (account)
                account->receiveMs += msSince(receiving);
            if (code == 0) {
                if (account)
                    ++account->pictures;
                return true;
            }
            // The decoder wants more (or could not decode a damaged block, which is skipped): the next packet.
            if (code == AVERROR_EOF || draining) {
                done = true;
                break;
            }
            const int read = readPacket();
            if (read < 0) {
                if (read != AVERROR_EOF && problem.isEmpty())
                    problem = QStringLiteral("the movie ends early: ") + ffmpegErrorText(read);
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                if (packet->pts != AV_NOPTS_VALUE) {
                    // As many stamps as pictures can be kept (a group of small pictures fits the kept bytes
                    // many times over): a stamp gone from here counts its picture as missing.
                    sent.push_back(packet->pts);
                    if (sent.size() > 512)
                        sent.pop_front();
                }
                if (skipUpTo)
                    chooseSkipping(packet->pts);
                const SteadyClock::time_point sending = SteadyClock::now();
                avcodec_send_packet(codec, packet);
                if (account) {
                    account->sendMs += msSince(sending);
                    ++account->packets;
                }
            }
            av_packet_unref(packet);
        }
        return false;
    }

    // The next packet of the file into `packet`: a packet read ahead first.
    int readPacket()
    {
        if (readAhead.empty())
            return readAheadEnd < 0 ? readAheadEnd : readFile(packet);
        av_packet_free(&packet); // empty: each packet is let go once handed over
        packet = readAhead.front();
        readAhead.pop_front();
        return 0;
    }

    int readFile(AVPacket* into)
    {
        const SteadyClock::time_point reading = SteadyClock::now();
        const int code = av_read_frame(format, into);
        if (account) {
            account->readMs += msSince(reading);
            ++account->reads;
        }
        return code;
    }

    void dropReadAhead()
    {
        for (AVPacket*& ahead : readAhead)
            av_packet_free(&ahead);
        readAhead.clear();
        readAheadEnd = 0;
    }

    // Whether the packet `i` places ahead is read (reading it when it is not); false at the end of the file.
    bool readAheadTo(std::size_t i)
    {
        while (readAhead.size() <= i) {
            if (readAheadEnd < 0)
                return false;
            AVPacket* ahead = av_packet_alloc();
            if (!ahead)
                return false;
            if (const int code = readFile(ahead); code < 0) {
                av_packet_free(&ahead);
                readAheadEnd = code;
                return false;
            }
            readAhead.push_back(ahead);
        }
        return true;
    }

    // Whether a packet of the next few lies after `pts` and not after the target.
    bool laterOneBefore(int64_t pts)
    {
        for (std::size_t i = 0; i < kReadAhead && readAheadTo(i); ++i) {
            const AVPacket* ahead = readAhead[i];
            if (ahead->stream_index == stream && ahead->pts != AV_NOPTS_VALUE && ahead->pts > pts && ahead->pts <= *skipUpTo)
                return true;
        }
        return false;
    }

    // The stamp of the track's next packet, read ahead; none at the end of the file or when it has none.
    std::optional<int64_t> nextStamp()
    {
        for (std::size_t i = 0; i < kReadAhead && readAheadTo(i); ++i)
            if (readAhead[i]->stream_index == stream)
                return readAhead[i]->pts == AV_NOPTS_VALUE ? std::nullopt : std::optional<int64_t>(readAhead[i]->pts);
        return std::nullopt;
    }

    // Whether the decoder may leave out the packet stamped `pts` if nothing refers to it: only when another
    // picture at or before the target lies after it, handed over before it or among the next few packets.
    // (The decoder knows which pictures are referred to; the choice is taken along with each packet, also by its
    // frame threads.)
    void chooseSkipping(int64_t pts)
    {
        const bool superseded = pts != AV_NOPTS_VALUE && pts <= *skipUpTo &&
                                ((latestBefore != AV_NOPTS_VALUE && pts < latestBefore) || laterOneBefore(pts));
        codec->skip_frame = superseded ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        skipped = skipped || superseded;
        if (!superseded && pts != AV_NOPTS_VALUE && pts <= *skipUpTo)
            latestBefore = pts;
    }

    // Back to the key frame at or before `timestamp` (in the track's time base).
    void seek(int64_t timestamp)
    {
        const SteadyClock::time_point repositioning = SteadyClock::now();
        if (av_seek_frame(format, stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
        const SteadyClock::time_point flushing = SteadyClock::now();
        avcodec_flush_buffers(codec);
        if (account) {
            account->flushMs += msSince(flushing);
            account->repositionMs += msSince(repositioning);
        }
        dropReadAhead();
        sent.clear();
        draining = false;
        done = false;
    }
};

} // namespace

MovieLayout readLayout(const QString& path)
{
    Input input(ffmpegOpenMovie(path));
    MovieLayout layout;
    if (input->duration > 0 && input->duration != AV_NOPTS_VALUE)
        layout.duration = double(input->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && layout.videoStream < 0 && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            layout.videoStream = int(i);
        // The raw microphone is stored as a track that is not enabled: players leave it out.
        if (type == AVMEDIA_TYPE_AUDIO && (stream->disposition & AV_DISPOSITION_DEFAULT))
            layout.audioStreams.push_back(int(i));
        if (layout.duration <= 0 && stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
            layout.duration = std::max(layout.duration, double(stream->duration) * av_q2d(stream->time_base));
    }
    return layout;
}

// ---- the picture ----

namespace {

// The latest decoded pictures are kept, so that a seek among them is answered without decoding: at most this
// many bytes of decoded picture (31 pictures of 1920 × 1080: a take's whole group of pictures from its key frame,
// a second, so that going back within the group a seek decoded, or within the second just played, decodes none).
constexpr std::size_t kKeptBytes = 100u << 20;
// A seek this far past the kept pictures at most decodes on from them rather than from a key frame (seconds).
constexpr double kOnwardReach = 1.0;

std::size_t pictureBytes(const AVFrame* frame)
{
    std::size_t bytes = 0;
    for (const AVBufferRef* buffer : frame->buf)
        if (buffer)
            bytes += buffer->size;
    return bytes;
}

} // namespace

struct VideoTrack::Impl {
    Input input;
    Decoding decoding;
    AVFrame* frame = nullptr;
    SwsContext* scale = nullptr;
    int maxWidth = 1920;
    double rotation = 0;

    // The latest pictures the decoder gave, in order and without a gap, each with its stamp: the decoder's
    // position is just after the last. `cursor` is the first one `next` has not handed out yet: a seek that lands
    // among them hands out the pictures after its landing from here before the decoder is asked for more. The
    // memory bound lets the oldest go, never one from `cursor` on.
    struct Kept {
        int64_t pts = AV_NOPTS_VALUE;
        AVFrame* frame = nullptr;
    };
    std::deque<Kept> kept;
    std::size_t cursor = 0;
    std::size_t keptBytes = 0;
    // Whether the newest picture decoded was made against others (see madeFromOthers).
    bool newestFromOthers = false;
    SeekAccount account;

    ~Impl()
    {
        forget();
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&decoding.packet);
        avcodec_free_context(&decoding.codec);
    }

    double secondsOf(int64_t pts) const
    {
        return double(pts) * av_q2d(input->streams[decoding.stream]->time_base);
    }

    void forget()
    {
        for (Kept& picture : kept)
            av_frame_free(&picture.frame);
        kept.clear();
        cursor = 0;
        keptBytes = 0;
    }

    // The next picture from the decoder, kept at the end; false at the end of the track.
    bool decodeOne(QString& problem)
    {
        if (!decoding.nextFrame(frame, problem))
            return false;
        newestFromOthers = madeFromOthers(frame);
        Kept picture{framePts(frame), av_frame_alloc()};
        av_frame_move_ref(picture.frame, frame);
        keptBytes += pictureBytes(picture.frame);
        kept.push_back(picture);
        while (keptBytes > kKeptBytes && cursor > 0 && kept.size() > 1) {
            keptBytes -= pictureBytes(kept.front().frame);
            av_frame_free(&kept.front().frame);
            kept.pop_front();
            --cursor;
        }
        return true;
    }

    // The key frame the track's index holds at or before `pts`; none when the file has no index.
    std::optional<int64_t> keyFrameBefore(int64_t pts) const
    {
        AVStream* stream = input->streams[decoding.stream];
        const int at = av_index_search_timestamp(stream, pts, AVSEEK_FLAG_BACKWARD);
        if (at < 0)
            return std::nullopt;
        const AVIndexEntry* entry = avformat_index_get_entry(stream, at);
        if (!entry)
            return std::nullopt;
        return entry->timestamp;
    }

    QImage convert(const AVFrame* source)
    {
        int width = source->width;
        int height = source->height;
        if (width > maxWidth && maxWidth > 0) {
            height = std::max(2, int(std::lround(double(height) * maxWidth / width)) & ~1);
            width = maxWidth;
        }
        // One context for the whole track; FFmpeg makes it again only when the picture's size or format changes.
        scale = sws_getCachedContext(scale, source->width, source->height, AVPixelFormat(source->format), width, height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale)
            return {};
        // BGRA bytes are QImage's 32-bit pixels on a little-endian machine.
        QImage image(width, height, QImage::Format_RGB32);
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scale, source->data, source->linesize, 0, source->height, planes, strides);
        if (rotation != 0)
            image = image.transformed(QTransform().rotate(rotation));
        return image;
    }

    // The kept picture at `index` as the landing of a seek to `fallback` seconds; `next` goes on after it.
    Frame land(std::size_t index, double fallback)
    {
        cursor = index + 1;
        const Kept& picture = kept[index];
        const SteadyClock::time_point converting = SteadyClock::now();
        Frame landing{picture.pts == AV_NOPTS_VALUE ? fallback : secondsOf(picture.pts), convert(picture.frame)};
        account.convertMs += msSince(converting);
        return landing;
    }

    // Whether a picture is missing among the kept ones up to `index`: a packet handed to the decoder between two
    // of them gave none (the decoder left it out). A decoder may leave out only pictures nothing refers to, and a
    // take of P frames has none, so there the pictures a seek passed stay for a seek back among them. Unknown
    // (the stamps sent have gone by) counts as missing.
    bool missingUpTo(std::size_t index) const
    {
        const int64_t first = kept.front().pts, last = kept[index].pts;
        if (first == AV_NOPTS_VALUE || last == AV_NOPTS_VALUE || decoding.sent.empty() || decoding.sent.front() > first)
            return true;
        const auto between = std::count_if(decoding.sent.begin(), decoding.sent.end(),
                                           [&](int64_t pts) { return pts >= first && pts <= last; });
        return std::size_t(between) != index + 1;
    }

    // Where a seek to `seconds` lands among the kept pictures, when they show it: the last one at or before
    // `limit`, once a later picture (kept, or already handed to the decoder) is past it, or when it lies within
    // `toleranceBefore` before the target (as the first picture within it serves a seek decoding toward it: a seek
    // after a drag of the position bar lands on the picture the drag decoded and showed).
    std::optional<std::size_t> keptLanding(double seconds, double limit, double toleranceBefore) const
    {
        std::optional<std::size_t> landing;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const double at = kept[i].pts == AV_NOPTS_VALUE ? seconds : secondsOf(kept[i].pts);
            if (at > limit)
                return landing;
            landing = i;
        }
        // The last kept picture is the one shown at the target when the packet sent after it is past it.
        if (landing && decoding.codec->has_b_frames == 0 && kept.back().pts != AV_NOPTS_VALUE) {
            const std::optional<int64_t> following = decoding.sentAfter(kept.back().pts);
            if (following && secondsOf(*following) > limit)
                return landing;
        }
        if (landing && toleranceBefore > 0 && kept[*landing].pts != AV_NOPTS_VALUE &&
            secondsOf(kept[*landing].pts) >= seconds - toleranceBefore)
            return landing;
        return std::nullopt;
    }
};

VideoTrack::VideoTrack(const QString& path, int stream, int maxWidth) : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.maxWidth = maxWidth;
    d.input = openFor(path, stream);
    d.decoding.format = d.input.get();
    d.decoding.stream = stream;
    // A seek waits for its target's picture, so the decoder's delay counts as much as its pace. Frame threads
    // decode a run of P frames fastest (about 1.7 times one thread on two cores, one picture late); an HEVC
    // track with B frames leaves most of its pictures undecoded on the way to a target, and there the rows of
    // one picture decoded side by side (slice threads over the encoder's wavefront rows, no delay) land as soon.
    // H.264 has no wavefront rows: its slice threads share out a picture's slices, and most writers put one in
    // each picture, so they would decode on one core; its B frame tracks take frame threads too.
    const AVCodecParameters* parameters = d.input->streams[stream]->codecpar;
    const bool sliceThreads = parameters->codec_id == AV_CODEC_ID_HEVC && parameters->video_delay > 0;
    d.decoding.codec = openDecoder(d.input.get(), stream, std::min(4, usableCores()),
                                   sliceThreads ? FF_THREAD_SLICE : FF_THREAD_FRAME);
    d.decoding.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(d.input->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size >= 9 * sizeof(int32_t))
        d.rotation = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(d.rotation))
        d.rotation = 0;
}

VideoTrack::~VideoTrack() = default;

std::optional<VideoTrack::Frame> VideoTrack::next()
{
    Impl& d = *m_impl;
    if (d.cursor == d.kept.size() && !d.decodeOne(m_problem))
        return std::nullopt;
    return d.land(d.cursor, 0);
}

std::optional<VideoTrack::Frame> VideoTrack::seek(double seconds, double toleranceBefore,
                                                  const std::function<bool()>& abandon)
{
    Impl& d = *m_impl;
    const AVRational base = d.input->streams[d.decoding.stream]->time_base;
    const int64_t targetPts = int64_t(std::floor(std::max(0.0, seconds) / av_q2d(base)));
    // A picture counts as at the target when it is at most half a millisecond after it (time-base rounding).
    const double limit = seconds + 0.0005;
    const auto secondsAt = [&](int64_t pts) { return pts == AV_NOPTS_VALUE ? seconds : d.secondsOf(pts); };
    // The account covers the whole call, the landing's conversion included.
    struct Accounting {
        Impl& d;
        SteadyClock::time_point started = SteadyClock::now();
        ~Accounting()
        {
            d.account.totalMs = msSince(started);
            d.decoding.account = nullptr;
        }
    } accounting{d};
    d.account = SeekAccount{};
    d.decoding.account = &d.account;
    if (const std::optional<int64_t> key = d.keyFrameBefore(targetPts))
        d.account.afterKeyFrame = seconds - d.secondsOf(*key);

    // Among the kept pictures, or a little after them with no key frame between: no decoding back from a key
    // frame. Going on from the decoder's position shows the same pictures (the decoder is where a seek would bring
    // it) and costs at most what decoding from the key frame would. The index of a fragmented movie may not yet
    // hold the fragments ahead, so the reach is bounded too: never more than a key frame spacing of a take.
    bool onward = false;
    if (!d.kept.empty() && d.kept.front().pts != AV_NOPTS_VALUE && d.kept.back().pts != AV_NOPTS_VALUE &&
        secondsAt(d.kept.front().pts) <= limit) {
        if (const std::optional<std::size_t> landing = d.keptLanding(seconds, limit, toleranceBefore)) {
            d.account.answeredFromKept = true;
            return d.land(*landing, seconds);
        }
        const std::optional<int64_t> key = d.keyFrameBefore(targetPts);
        onward = key && *key <= d.kept.back().pts && seconds - d.secondsOf(d.kept.back().pts) <= kOnwardReach;
    }
    d.account.onward = onward;
    const int64_t skipUpTo = int64_t(std::floor(limit / av_q2d(base)));
    // The index entry the decoder was last moved back to (or the target, which the file's seek takes to it).
    int64_t soughtTo = targetPts;
    if (!onward) {
        d.forget();
        d.decoding.seek(targetPts);
        // The file's seek may stop at a key frame shown after the target (see below); its packet's stamp says so
        // before it is decoded.
        for (std::optional<int64_t> first = d.decoding.nextStamp(); first && d.secondsOf(*first) > limit;
             first = d.decoding.nextStamp()) {
            const std::optional<int64_t> at = d.keyFrameBefore(soughtTo);
            const std::optional<int64_t> earlier = at ? d.keyFrameBefore(*at - 1) : std::nullopt;
            if (!earlier)
                break;
            ++d.account.stepsBack;
            soughtTo = *earlier;
            d.decoding.seek(soughtTo);
        }
    }
    d.decoding.startSkipping(skipUpTo);
    // After a move back to a key frame the first picture decoded must be one, and not one shown after the target.
    // A damaged index (or another writer's) may mark a picture key that is not: decoding from it would show
    // pictures made against references the decoder never had. And where pictures are reordered, the file's seek
    // may go by decoding order and stop at a key frame decoded before the target but shown after it; in an open
    // group the pictures shown before that key frame are made against the group before, so the decoder leaves
    // them out when it starts there. The seek then steps back through the index, twice as many entries each
    // time, until a key frame at or before the target comes first (the track's start at the latest).
    bool checkKey = !onward;
    int stepBack = 1;
    // The landing at kept picture `index`. Pictures left out on the way leave gaps among those before it, which a
    // later seek must not land among: they go.
    const auto landAt = [&](std::size_t index) {
        d.decoding.stopSkipping();
        if (d.decoding.skipped && d.missingUpTo(index)) {
            for (std::size_t i = 0; i < index; ++i) {
                d.keptBytes -= pictureBytes(d.kept.front().frame);
                av_frame_free(&d.kept.front().frame);
                d.kept.pop_front();
            }
            index = 0;
        }
        return d.land(index, seconds);
    };
    // The decoder's pictures from here on, each kept; the landing is the last one at or before the target, which
    // is the one before the newest while the loop goes on (only the two are needed: the cursor keeps the older).
    bool before = onward;
    for (;;) {
        d.cursor = before ? d.kept.size() - 1 : d.kept.size();
        if (!d.decodeOne(m_problem))
            break;
        const std::size_t index = d.kept.size() - 1;
        const int64_t pts = d.kept[index].pts;
        if (checkKey) {
            checkKey = false;
            // The entry the file's seek went to, when the picture came out after the target and one lies before it.
            std::optional<int64_t> passed;
            if (pts != AV_NOPTS_VALUE && secondsAt(pts) > limit)
                if (const std::optional<int64_t> at = d.keyFrameBefore(soughtTo); at && d.keyFrameBefore(*at - 1))
                    passed = at;
            if ((d.newestFromOthers && pts != AV_NOPTS_VALUE) || passed) {
                std::optional<int64_t> entry = passed ? passed : std::optional<int64_t>(pts);
                for (int i = 0; i < stepBack && entry && *entry > 0; ++i)
                    entry = d.keyFrameBefore(*entry - 1);
                if (entry || pts > 0) {
                    ++d.account.stepsBack;
                    stepBack *= 2;
                    d.forget();
                    soughtTo = entry.value_or(0);
                    d.decoding.seek(soughtTo);
                    d.decoding.startSkipping(skipUpTo);
                    checkKey = entry.value_or(0) > 0;
                    before = false;
                    continue;
                }
            }
        }
        const double at = secondsAt(pts);
        if (at > limit) {
            // Past the target: the picture before it is the one shown there (the first one when none came before).
            // This one is handed out next.
            return landAt(before ? index - 1 : index);
        }
        // The first picture within the tolerance before the target serves: the key frame itself, or a picture on
        // the way, so no seek decodes more than the pictures up to the tolerance's start.
        if (at >= seconds - toleranceBefore)
            return landAt(index);
        // Pictures in file order (no reordering): when the packet handed to the decoder after this picture's is
        // already past the target, this picture is the one shown there, and the seek need not wait for the next
        // one to decode. (The packets' own durations are no guide: a grab's frames come unevenly.)
        if (d.decoding.codec->has_b_frames == 0 && pts != AV_NOPTS_VALUE) {
            const std::optional<int64_t> following = d.decoding.sentAfter(pts);
            if (following && d.secondsOf(*following) > limit)
                return landAt(index);
        }
        before = true;
        if (abandon && abandon()) {
            d.decoding.stopSkipping();
            if (d.decoding.skipped && d.missingUpTo(d.kept.size() - 1))
                d.forget(); // what was kept has gaps
            return std::nullopt;
        }
    }
    if (!d.kept.empty())
        return landAt(d.kept.size() - 1); // the target lies after the last picture: the last one shows
    d.decoding.stopSkipping();
    return std::nullopt;
}

const SeekAccount& VideoTrack::lastSeek() const
{
    return m_impl->account;
}

// ---- the sound ----

struct AudioMix::Lane {
    Input input;
    Decoding decoding;
    AVFrame* frame = nullptr;
    SwrContext* resample = nullptr;
    // Decoded samples, stereo interleaved, starting at movie position `start` (48 kHz frames).
    std::vector<float> samples;
    int64_t start = 0;
    bool ended = false;
    QString problem;

    ~Lane()
    {
        swr_free(&resample);
        av_frame_free(&frame);
        av_packet_free(&decoding.packet);
        avcodec_free_context(&decoding.codec);
    }

    [[nodiscard]] int64_t end() const { return start + int64_t(samples.size() / kChannels); }

    void seek(int64_t position)
    {
        const AVRational base = input->streams[decoding.stream]->time_base;
        // A second early: the key-frame-free audio still needs its decoder primed, and AAC blocks overlap.
        const double seconds = std::max(0.0, double(position) / kRate - 1.0);
        decoding.seek(int64_t(seconds / av_q2d(base)));
        samples.clear();
        start = position;
        ended = false;
        swr_free(&resample);
        fresh = true;
        target = position;
    }

    // Decodes until the samples reach `position`, or the track ends.
    void fillTo(int64_t position)
    {
        while (!ended && end() < position) {
            if (!decoding.nextFrame(frame, problem)) {
                ended = true;
                return;
            }
            append();
        }
    }

private:
    bool fresh = true;
    int64_t target = 0;

    void append()
    {
        if (!resample) {
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, kChannels);
            if (swr_alloc_set_opts2(&resample, &stereo, AV_SAMPLE_FMT_FLT, kRate, &frame->ch_layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(resample) < 0) {
                swr_free(&resample);
                av_frame_unref(frame);
                ended = true;
                problem = QStringLiteral("an audio track could not be converted");
                return;
            }
        }
        const int64_t pts = framePts(frame);
        const double seconds = pts == AV_NOPTS_VALUE ? double(end()) / kRate
                                                     : double(pts) * av_q2d(input->streams[decoding.stream]->time_base);
        const int capacity = swr_get_out_samples(resample, frame->nb_samples);
        std::vector<float> converted(std::size_t(std::max(capacity, 0)) * kChannels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
        const int made = swr_convert(resample, out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                     frame->nb_samples);
        av_frame_unref(frame);
        if (made <= 0)
            return;
        converted.resize(std::size_t(made) * kChannels);
        int64_t at = int64_t(std::llround(seconds * kRate));
        if (fresh) {
            // The first block after a seek starts where it belongs; what lies before the target is dropped.
            fresh = false;
            samples.clear();
            start = at;
        }
        const int64_t gap = at - end();
        // Blocks follow each other to within a few frames; a real gap (a pause in the take) is silence, an
        // overlap is cut from the new block.
        if (gap > 240)
            samples.insert(samples.end(), std::size_t(gap) * kChannels, 0.0f);
        else if (gap < -240)
            converted.erase(converted.begin(), converted.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(-gap) * kChannels, std::ptrdiff_t(converted.size())));
        samples.insert(samples.end(), converted.begin(), converted.end());
        if (start < target) {
            const int64_t drop = std::min<int64_t>(target - start, int64_t(samples.size() / kChannels));
            samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(drop * kChannels));
            start += drop;
        }
    }
};

AudioMix::AudioMix(const QString& path, const std::vector<int>& streams)
{
    for (int stream : streams) {
        try {
            auto lane = std::make_unique<Lane>();
            lane->input = openFor(path, stream);
            lane->decoding.format = lane->input.get();
            lane->decoding.stream = stream;
            lane->decoding.codec = openDecoder(lane->input.get(), stream, 1);
            lane->decoding.packet = av_packet_alloc();
            lane->frame = av_frame_alloc();
            m_lanes.push_back(std::move(lane));
        } catch (const FfmpegError& error) {
            m_problem = QStringLiteral("an audio track could not be opened: ") + QString::fromUtf8(error.what());
        }
    }
    seek(0);
}

AudioMix::~AudioMix() = default;

bool AudioMix::empty() const
{
    return m_lanes.empty();
}

void AudioMix::seek(std::int64_t position)
{
    m_position = std::max<std::int64_t>(0, position);
    for (auto& lane : m_lanes)
        lane->seek(m_position);
}

int AudioMix::read(float* out, int frames)
{
    const int64_t until = m_position + frames;
    bool any = false;
    for (auto& lane : m_lanes) {
        lane->fillTo(until);
        if (!lane->ended || lane->end() > m_position)
            any = true;
        if (m_problem.isEmpty() && !lane->problem.isEmpty())
            m_problem = lane->problem;
    }
    if (!any)
        return 0;
    std::fill(out, out + std::size_t(frames) * kChannels, 0.0f);
    for (auto& lane : m_lanes) {
        // The part of [position, until) that this lane holds.
        const int64_t from = std::max(m_position, lane->start);
        const int64_t to = std::min(until, lane->end());
        for (int64_t p = from; p < to; ++p) {
            const std::size_t src = std::size_t(p - lane->start) * kChannels;
            const std::size_t dst = std::size_t(p - m_position) * kChannels;
            out[dst] += lane->samples[src];
            out[dst + 1] += lane->samples[src + 1];
        }
        // What was played is let go.
        const int64_t used = std::clamp<int64_t>(until - lane->start, 0, int64_t(lane->samples.size() / kChannels));
        lane->samples.erase(lane->samples.begin(), lane->samples.begin() + std::ptrdiff_t(used * kChannels));
        lane->start += used;
    }
    for (std::size_t i = 0; i < std::size_t(frames) * kChannels; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    m_position = until;
    return frames;
}

// ---- the speed ----

struct TempoChange::Impl {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVFrame* in = nullptr;
    AVFrame* out = nullptr;
    int64_t pts = 0;

    ~Impl()
    {
        avfilter_graph_free(&graph);
        av_frame_free(&in);
        av_frame_free(&out);
    }

    bool build(double speed)
    {
        avfilter_graph_free(&graph);
        graph = avfilter_graph_alloc();
        if (!graph)
            return false;
        const QByteArray sourceArgs = QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=flt:channel_layout=stereo")
                                          .arg(AudioMix::kRate)
                                          .toLatin1();
        const QByteArray tempoArgs = QStringLiteral("tempo=%1").arg(speed, 0, 'f', 4).toLatin1();
        AVFilterContext* tempo = nullptr;
        if (avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in", sourceArgs.constData(), nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), "tempo", tempoArgs.constData(), nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph) < 0 ||
            avfilter_link(source, 0, tempo, 0) < 0 || avfilter_link(tempo, 0, sink, 0) < 0 ||
            avfilter_graph_config(graph, nullptr) < 0) {
            avfilter_graph_free(&graph);
            return false;
        }
        if (!in)
            in = av_frame_alloc();
        if (!out)
            out = av_frame_alloc();
        pts = 0;
        return in && out;
    }
};

TempoChange::TempoChange() : m_impl(std::make_unique<Impl>()) {}

TempoChange::~TempoChange() = default;

bool TempoChange::reset(double speed)
{
    m_speed = std::clamp(speed, 0.5, 4.0);
    if (m_speed == 1.0) {
        avfilter_graph_free(&m_impl->graph);
        return true;
    }
    if (!m_impl->build(m_speed)) {
        m_speed = 1.0;
        return false;
    }
    return true;
}

void TempoChange::process(const float* in, int frames, std::vector<float>& out)
{
    Impl& d = *m_impl;
    if (!d.graph) {
        out.insert(out.end(), in, in + std::size_t(frames) * AudioMix::kChannels);
        return;
    }
    av_frame_unref(d.in);
    d.in->format = AV_SAMPLE_FMT_FLT;
    d.in->sample_rate = AudioMix::kRate;
    av_channel_layout_default(&d.in->ch_layout, AudioMix::kChannels);
    d.in->nb_samples = frames;
    d.in->pts = d.pts;
    d.pts += frames;
    if (av_frame_get_buffer(d.in, 0) < 0)
        return;
    std::copy(in, in + std::size_t(frames) * AudioMix::kChannels, reinterpret_cast<float*>(d.in->data[0]));
    if (av_buffersrc_add_frame_flags(d.source, d.in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
        return;
    while (av_buffersink_get_frame(d.sink, d.out) >= 0) {
        const auto* samples = reinterpret_cast<const float*>(d.out->data[0]);
        out.insert(out.end(), samples, samples + std::size_t(d.out->nb_samples) * AudioMix::kChannels);
        av_frame_unref(d.out);
    }
}

} // namespace ffmpegplayer
