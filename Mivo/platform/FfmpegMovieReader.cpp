#include "platform/FfmpegMovieReader.h"
#include "base/Log.h"
#include "base/LogCategories.h"
#include "platform/FfmpegMovieFile.h"
#include "platform/FfmpegShared.h"
#include <QFile>
#include <cmath>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace {

struct InputCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

Input openInput(const QString& path)
{
    return Input(ffmpegOpenMovie(path));
}

} // namespace

AVFormatContext* ffmpegOpenMovie(const QString& path)
{
    ffmpegQuietLogs();
    AVFormatContext* format = nullptr;
    const QByteArray file = QFile::encodeName(path);
    int rc = avformat_open_input(&format, file.constData(), nullptr, nullptr);
    if (rc == AVERROR_INVALIDDATA) {
        // The reader looks through every fragment header first, and a cut-off one fails the whole file.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "fflags", "+ignidx", 0);
        rc = avformat_open_input(&format, file.constData(), nullptr, &options);
        av_dict_free(&options);
    }
    if (rc < 0)
        throw FfmpegError((path + QStringLiteral(": ") + ffmpegErrorText(rc)).toStdString());
    Input input(format);
    if (int rc = avformat_find_stream_info(format, nullptr); rc < 0)
        throw FfmpegError((path + QStringLiteral(": ") + ffmpegErrorText(rc)).toStdString());
    return input.release();
}

std::vector<FfmpegTrackInfo> ffmpegMovieTracks(const QString& path, bool scanPackets)
{
    Input input = openInput(path);
    std::vector<FfmpegTrackInfo> tracks;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* codec = stream->codecpar;
        FfmpegTrackInfo info;
        info.streamIndex = int(i);
        info.kind = codec->codec_type == AVMEDIA_TYPE_VIDEO   ? FfmpegTrackInfo::Kind::video
                    : codec->codec_type == AVMEDIA_TYPE_AUDIO ? FfmpegTrackInfo::Kind::audio
                                                              : FfmpegTrackInfo::Kind::other;
        // The mov reader marks tracks whose header says "enabled" as default ones.
        info.enabled = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        info.channels = codec->ch_layout.nb_channels;
        info.sampleRate = codec->sample_rate;
        info.codec = QString::fromUtf8(avcodec_get_name(codec->codec_id));
        info.bitRate = codec->bit_rate;
        info.width = codec->width;
        info.height = codec->height;
        info.start = std::numeric_limits<double>::infinity();
        info.end = 0;
        tracks.push_back(info);
    }
    if (scanPackets) {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(input.get(), packet) >= 0) {
            auto& info = tracks[std::size_t(packet->stream_index)];
            const AVRational base = input->streams[packet->stream_index]->time_base;
            if (packet->pts != AV_NOPTS_VALUE) {
                const double start = double(packet->pts) * av_q2d(base);
                info.start = std::min(info.start, start);
                info.end = std::max(info.end, start + double(packet->duration) * av_q2d(base));
                if (info.kind == FfmpegTrackInfo::Kind::video && (packet->flags & AV_PKT_FLAG_KEY))
                    info.keyFrames.push_back(start);
            }
            ++info.packets;
            info.bytes += packet->size;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    for (auto& info : tracks)
        if (!std::isfinite(info.start))
            info.start = 0;
    return tracks;
}

double ffmpegMovieDuration(const QString& path)
{
    const Input input = openInput(path);
    if (input->duration == AV_NOPTS_VALUE || input->duration <= 0)
        return 0;
    return double(input->duration) / double(AV_TIME_BASE);
}

std::vector<MovieBox> movieTopLevelBoxes(const QString& path)
{
    std::vector<MovieBox> boxes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    const qint64 length = file.size();
    qint64 offset = 0;
    while (offset < length) {
        QByteArray head;
        if (file.seek(offset))
            head = file.read(16);
        const auto number = [&](int from, int bytes) {
            quint64 value = 0;
            for (int i = 0; i < bytes; ++i)
                value = value << 8 | quint8(head[from + i]);
            return value;
        };
        MovieBox box{head.mid(4, 4), offset, length - offset, false};
        quint64 size = head.size() >= 8 ? number(0, 4) : 0;
        if (head.size() < 8 || (size == 1 && head.size() < 16)) {
            box.type.clear(); // the header itself is cut off
            boxes.push_back(box);
            break;
        }
        if (size == 1)
            size = number(8, 8);
        else if (size == 0)
            size = quint64(length - offset); // up to the end of the file
        if (size < 8 || size > quint64(length - offset)) {
            boxes.push_back(box); // cut off, or no box at all
            break;
        }
        box.size = qint64(size);
        box.whole = true;
        boxes.push_back(box);
        offset += box.size;
    }
    return boxes;
}

struct FfmpegAudioReader::Impl {
    Input input;
    int streamIndex = 0;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool flushed = false;
    // A damaged packet is skipped (the decoder picks up at the next one); each is counted, not each logged.
    LogRepeats damaged{lcWhisper, QStringLiteral("skipped a damaged audio packet")};
    ~Impl()
    {
        avcodec_free_context(&codec);
        swr_free(&swr);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

FfmpegAudioReader::FfmpegAudioReader(const QString& path, int streamIndex) : m_impl(std::make_unique<Impl>())
{
    m_impl->input = openInput(path);
    m_impl->streamIndex = streamIndex;
    if (streamIndex < 0 || unsigned(streamIndex) >= m_impl->input->nb_streams)
        throw FfmpegError("no such track");
    const AVStream* stream = m_impl->input->streams[streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder || stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        throw FfmpegError("the track is not decodable audio");
    m_impl->codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(m_impl->codec, stream->codecpar);
    m_impl->codec->pkt_timebase = stream->time_base;
    if (int rc = avcodec_open2(m_impl->codec, decoder, nullptr); rc < 0)
        throw FfmpegError(ffmpegErrorText(rc).toStdString());
    // Every other track is skipped by the demuxer.
    for (unsigned i = 0; i < m_impl->input->nb_streams; ++i)
        m_impl->input->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_impl->packet = av_packet_alloc();
    m_impl->frame = av_frame_alloc();
}

FfmpegAudioReader::~FfmpegAudioReader() = default;

void FfmpegAudioReader::cancel()
{
    m_done = true;
}

std::optional<FfmpegDecodedAudio> FfmpegAudioReader::next()
{
    Impl& s = *m_impl;
    auto failWith = [&](int rc) {
        m_failed = true;
        m_done = true;
        m_error = ffmpegErrorText(rc);
        return std::nullopt;
    };
    while (!m_done) {
        int rc = avcodec_receive_frame(s.codec, s.frame);
        if (rc == 0) {
            AVFrame* frame = s.frame;
            if (!s.swr) {
                AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                rc = swr_alloc_set_opts2(&s.swr, &mono, AV_SAMPLE_FMT_FLT, kRate, &frame->ch_layout,
                                         AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                if (rc >= 0)
                    rc = swr_init(s.swr);
                if (rc < 0)
                    return failWith(rc);
            }
            FfmpegDecodedAudio block;
            const std::int64_t pts = frame->best_effort_timestamp;
            const AVRational base = s.input->streams[s.streamIndex]->time_base;
            // Resampling holds a few samples back: the block starts that much before the frame's own time.
            const double delay = double(swr_get_delay(s.swr, kRate)) / kRate;
            block.start = pts == AV_NOPTS_VALUE ? std::nan("") : double(pts) * av_q2d(base) - delay;
            block.samples.resize(std::size_t(swr_get_out_samples(s.swr, frame->nb_samples)));
            std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(block.samples.data())};
            const int got = swr_convert(s.swr, out, int(block.samples.size()),
                                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
            if (got < 0)
                return failWith(got);
            block.samples.resize(std::size_t(got));
            if (got == 0)
                continue;
            return block;
        }
        if (rc == AVERROR_EOF) {
            // The resampler's tail.
            m_done = true;
            if (s.swr) {
                FfmpegDecodedAudio block;
                block.start = std::nan("");
                block.samples.resize(std::size_t(swr_get_out_samples(s.swr, 0)));
                std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(block.samples.data())};
                const int got = swr_convert(s.swr, out, int(block.samples.size()), nullptr, 0);
                if (got > 0) {
                    block.samples.resize(std::size_t(got));
                    return block;
                }
            }
            return std::nullopt;
        }
        if (rc != AVERROR(EAGAIN))
            return failWith(rc);
        // The decoder wants more input.
        if (s.flushed)
            return failWith(AVERROR_EOF);
        rc = av_read_frame(s.input.get(), s.packet);
        if (rc == AVERROR_EOF) {
            s.flushed = true;
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (rc < 0)
            return failWith(rc);
        if (s.packet->stream_index == s.streamIndex) {
            rc = avcodec_send_packet(s.codec, s.packet);
            av_packet_unref(s.packet);
            if (rc == AVERROR_INVALIDDATA)
                s.damaged.failed(ffmpegErrorText(rc));
            else if (rc < 0)
                return failWith(rc);
        } else {
            av_packet_unref(s.packet);
        }
    }
    return std::nullopt;
}
