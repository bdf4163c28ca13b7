/*
 * Decodes a movie's video track into QImages, either at a requested time or one after another. The
 * constructor opens the container, picks the track and its decoder and reads the display rotation;
 * `frame` and `next` then feed packets to that decoder, pull frames out and pass them through
 * `convert`. Both share one reader position and one decoder inside `Impl`, so a call to `frame`
 * moves the place from which `next` goes on. Packets and frames need not pair one to one, so a new
 * packet is read only once the decoder asks for more input.
 */
#include "platform/FfmpegFrames.h"

#include "platform/FfmpegMovieFile.h"
#include "platform/FfmpegShared.h"

#include <QTransform>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

struct FfmpegFrames::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* previous = nullptr; // the last frame passed over, for a movie that ends before the time asked
    AVPacket* packet = nullptr;
    int stream = -1;
    bool drained = false; // `next` has sent the decoder its end
    double rotation = 0; // degrees, clockwise, to show the frame upright

    // Also runs when the constructor throws halfway, because `m_impl` is already built by then;
    // FFmpeg's free functions accept the pointers that are still null.
    ~Impl()
    {
        av_packet_free(&packet);
        av_frame_free(&decoded);
        av_frame_free(&previous);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    [[noreturn]] static void fail(const QString& what, int code)
    {
        throw FfmpegError((what + QStringLiteral(": ") + ffmpegErrorText(code)).toStdString());
    }

    // Stream timestamps count ticks of the track's time base: with a base of 1/90000, a pts of
    // 180000 is 2.0 seconds.
    double secondsOf(int64_t pts) const
    {
        const AVRational base = format->streams[stream]->time_base;
        return double(pts) * av_q2d(base);
    }

    QImage convert(const AVFrame* decoded, QSize box) const
    {
        const int width = decoded->width;
        const int height = decoded->height;
        QImage image(width, height, QImage::Format_RGB888);
        SwsContext* scale = sws_getContext(width, height, AVPixelFormat(decoded->format), width, height,
                                           AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale)
            throw FfmpegError("the frame could not be converted");
        // RGB24 is packed, so one plane is enough. The stride must come from the image, as QImage
        // pads rows to four bytes: 101 pixels need 303 bytes but take 304.
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scale, decoded->data, decoded->linesize, 0, height, planes, strides);
        sws_freeContext(scale);
        // Rotation comes before the fit, since a quarter turn swaps the sides: 1920x1080 becomes
        // 1080x1920, which a 960x960 box then reduces to 540x960. A picture that already fits is
        // not enlarged.
        if (rotation != 0)
            image = image.transformed(QTransform().rotate(rotation));
        if (image.width() > box.width() || image.height() > box.height())
            image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
};

FfmpegFrames::FfmpegFrames(const QString& path) : m_impl(std::make_unique<Impl>())
{
    ffmpegQuietLogs();
    Impl& d = *m_impl;
    int code = avformat_open_input(&d.format, path.toUtf8().constData(), nullptr, nullptr);
    if (code < 0)
        Impl::fail(QStringLiteral("the movie could not be opened"), code);
    code = avformat_find_stream_info(d.format, nullptr);
    if (code < 0)
        Impl::fail(QStringLiteral("the movie could not be read"), code);
    const AVCodec* decoder = nullptr;
    d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (d.stream < 0 || !decoder)
        throw FfmpegError("the movie has no video track");
    d.codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(d.codec, d.format->streams[d.stream]->codecpar);
    code = avcodec_open2(d.codec, decoder, nullptr);
    if (code < 0)
        Impl::fail(QStringLiteral("the video decoder could not open"), code);
    d.decoded = av_frame_alloc();
    d.previous = av_frame_alloc();
    d.packet = av_packet_alloc();
    const AVStream* stream = d.format->streams[d.stream];
    size_t matrixSize = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
    // FFmpeg gives the angle counterclockwise while QTransform turns clockwise on screen, hence
    // the minus sign. The size test ensures that all nine matrix entries are there to read.
    if (matrix && matrixSize >= 9 * sizeof(int32_t))
        d.rotation = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A matrix that cannot be inverted yields NaN, which would pass the `rotation != 0` test in
    // `convert`.
    if (std::isnan(d.rotation))
        d.rotation = 0;
}

// Defined here, where `Impl` is complete, because `unique_ptr` needs the full type to delete it.
FfmpegFrames::~FfmpegFrames() = default;

double FfmpegFrames::duration() const
{
    const Impl& d = *m_impl;
    // The container's duration is in AV_TIME_BASE units, microseconds, not in the track's time
    // base: 5000000 is 5 seconds.
    if (d.format->duration > 0 && d.format->duration != AV_NOPTS_VALUE)
        return double(d.format->duration) / AV_TIME_BASE;
    const AVStream* stream = d.format->streams[d.stream];
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        return d.secondsOf(stream->duration);
    return std::nan("");
}

FfmpegFrames::Frame FfmpegFrames::frame(double seconds, QSize box)
{
    Impl& d = *m_impl;
    const AVStream* stream = d.format->streams[d.stream];
    const int64_t target = int64_t(std::floor(seconds / av_q2d(stream->time_base)));
    // A backward seek aims for a keyframe at or before the target, as decoding has to start from
    // one; the loop below then passes over the frames in between. If the seek fails, timestamp 0
    // is tried.
    int code = av_seek_frame(d.format, d.stream, target, AVSEEK_FLAG_BACKWARD);
    if (code < 0)
        code = av_seek_frame(d.format, d.stream, 0, AVSEEK_FLAG_BACKWARD);
    // Drops frames buffered from the old position and lets a decoder that has been sent its end
    // accept packets again.
    avcodec_flush_buffers(d.codec);

    std::optional<double> last;
    av_frame_unref(d.previous);
    bool draining = false;
    for (;;) {
        if (!draining) {
            code = av_read_frame(d.format, d.packet);
            if (code < 0) {
                draining = true;
                avcodec_send_packet(d.codec, nullptr);
            } else {
                if (d.packet->stream_index == d.stream)
                    avcodec_send_packet(d.codec, d.packet);
                av_packet_unref(d.packet);
            }
        }
        for (;;) {
            code = avcodec_receive_frame(d.codec, d.decoded);
            if (code == AVERROR(EAGAIN))
                break;
            // The decoder's end of stream arrives here too, so a time past the end gives the last
            // frame passed over.
            if (code < 0) {
                if (last)
                    return Frame{d.convert(d.previous, box), *last};
                Impl::fail(QStringLiteral("no frame could be decoded"), code);
            }
            const int64_t pts = d.decoded->best_effort_timestamp != AV_NOPTS_VALUE ? d.decoded->best_effort_timestamp
                                                                                   : d.decoded->pts;
            // A frame without a timestamp is taken to be at the time asked, so it is returned at
            // once.
            const double at = pts == AV_NOPTS_VALUE ? seconds : d.secondsOf(pts);
            // The margin absorbs rounding in the tick conversion: asked for 2 s, a frame at
            // 1.9999995 s is accepted.
            if (at + 1e-6 >= seconds) {
                Frame frame{d.convert(d.decoded, box), at};
                av_frame_unref(d.decoded);
                return frame;
            }
            // `av_frame_move_ref` overwrites its target without releasing it, so the older frame's
            // buffers must be let go first.
            av_frame_unref(d.previous);
            av_frame_move_ref(d.previous, d.decoded);
            last = at;
        }
        if (draining) {
            if (last)
                return Frame{d.convert(d.previous, box), *last};
            throw FfmpegError("no frame could be decoded");
        }
    }
}

std::optional<FfmpegFrames::Frame> FfmpegFrames::next(QSize box)
{
    Impl& d = *m_impl;
    for (;;) {
        const int code = avcodec_receive_frame(d.codec, d.decoded);
        if (code == 0) {
            const int64_t pts = d.decoded->best_effort_timestamp != AV_NOPTS_VALUE ? d.decoded->best_effort_timestamp
                                                                                   : d.decoded->pts;
            Frame frame{d.convert(d.decoded, box), pts == AV_NOPTS_VALUE ? std::nan("") : d.secondsOf(pts)};
            av_frame_unref(d.decoded);
            return frame;
        }
        if (code == AVERROR_EOF)
            return std::nullopt;
        if (code != AVERROR(EAGAIN))
            Impl::fail(QStringLiteral("no frame could be decoded"), code);
        if (d.drained)
            return std::nullopt;
        // A failed read is taken as the end. The null packet starts the drain, and looping again
        // collects the frames the decoder still holds back.
        if (av_read_frame(d.format, d.packet) < 0) {
            d.drained = true;
            avcodec_send_packet(d.codec, nullptr);
            continue;
        }
        if (d.packet->stream_index == d.stream)
            avcodec_send_packet(d.codec, d.packet);
        av_packet_unref(d.packet);
    }
}
