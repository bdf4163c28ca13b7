#include "platform/FfmpegMovieJoin.h"

#include "base/PrivateFiles.h"
#include "platform/FfmpegMovieFile.h"
#include "platform/FfmpegMovieReader.h"
#include "platform/FfmpegShared.h"
#include <QFile>
#include <fcntl.h>
#include <unistd.h>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

struct Movie {
    AVFormatContext* format = nullptr;
    // Output stream of each input stream (-1: not copied).
    std::vector<int> target;
};

[[noreturn]] void fail(const QString& what, int rc)
{
    throw FfmpegError((what + QStringLiteral(": ") + ffmpegErrorText(rc)).toStdString());
}

} // namespace

void ffmpegJoinMovies(const QStringList& paths, const QString& outputPath)
{
    ffmpegQuietLogs();
    std::vector<Movie> movies(std::size_t(paths.size()));
    AVFormatContext* output = nullptr;
    AVPacket* packet = av_packet_alloc();
    bool opened = false;
    auto cleanUp = [&] {
        for (auto& movie : movies)
            avformat_close_input(&movie.format);
        if (output) {
            if (output->pb)
                avio_closep(&output->pb);
            avformat_free_context(output);
            output = nullptr;
        }
        av_packet_free(&packet);
    };
    try {
        const QByteArray outFile = QFile::encodeName(outputPath);
        if (int rc = avformat_alloc_output_context2(&output, nullptr, "mov", outFile.constData()); rc < 0)
            fail(outputPath, rc);

        // Output tracks per media type, video first: track j of a type gathers track j of every movie.
        std::map<AVMediaType, std::vector<int>> tracksOfType;
        for (std::size_t m = 0; m < movies.size(); ++m) {
            // Opened as the movie reader opens it: a piece whose writing stopped inside a fragment header still
            // gives its whole fragments.
            movies[m].format = ffmpegOpenMovie(paths[int(m)]);
            movies[m].target.assign(movies[m].format->nb_streams, -1);
        }
        for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
            for (auto& movie : movies) {
                int j = 0;
                for (unsigned i = 0; i < movie.format->nb_streams; ++i) {
                    AVStream* source = movie.format->streams[i];
                    if (source->codecpar->codec_type != type)
                        continue;
                    auto& list = tracksOfType[type];
                    if (int(list.size()) < j + 1) {
                        AVStream* made = avformat_new_stream(output, nullptr);
                        if (!made)
                            throw FfmpegError("cannot add a track to the joined movie");
                        avcodec_parameters_copy(made->codecpar, source->codecpar);
                        made->time_base = source->time_base;
                        // The enabled flag comes from the track that made the output track.
                        made->disposition = source->disposition & AV_DISPOSITION_DEFAULT;
                        made->avg_frame_rate = source->avg_frame_rate;
                        list.push_back(made->index);
                    }
                    movie.target[i] = list[std::size_t(j)];
                    ++j;
                }
            }
        }

        // The joined take is the user's alone, as its pieces: made 0600 before FFmpeg opens it (FFmpeg keeps that
        // mode). From here a failure removes it.
        opened = true;
        PrivateFiles::makeFile(outputPath);
        if (int rc = avio_open(&output->pb, outFile.constData(), AVIO_FLAG_WRITE); rc < 0)
            fail(outputPath, rc);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "avoid_negative_ts", "disabled", 0);
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
        int rc = avformat_write_header(output, &options);
        av_dict_free(&options);
        if (rc < 0)
            fail(outputPath, rc);

        // Copy each movie's packets shifted by the length of the movies before it.
        const AVRational nanos{1, 1'000'000'000};
        std::int64_t cursor = 0;
        std::vector<std::int64_t> lastDts(output->nb_streams, INT64_MIN);
        for (std::size_t m = 0; m < movies.size(); ++m) {
            AVFormatContext* input = movies[m].format;
            std::int64_t movieEnd = 0;
            while ((rc = av_read_frame(input, packet)) >= 0) {
                const int target = movies[m].target[std::size_t(packet->stream_index)];
                if (target < 0) {
                    av_packet_unref(packet);
                    continue;
                }
                const AVRational inBase = input->streams[packet->stream_index]->time_base;
                const AVRational outBase = output->streams[target]->time_base;
                if (packet->pts != AV_NOPTS_VALUE)
                    movieEnd = std::max(movieEnd, av_rescale_q(packet->pts + packet->duration, inBase, nanos));
                const std::int64_t shift = av_rescale_q(cursor, nanos, outBase);
                av_packet_rescale_ts(packet, inBase, outBase);
                if (packet->pts != AV_NOPTS_VALUE)
                    packet->pts += shift;
                if (packet->dts != AV_NOPTS_VALUE) {
                    packet->dts += shift;
                    // Decode times must grow on each track across the seams.
                    if (packet->dts <= lastDts[std::size_t(target)])
                        packet->dts = lastDts[std::size_t(target)] + 1;
                    if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts)
                        packet->pts = packet->dts;
                    lastDts[std::size_t(target)] = packet->dts;
                }
                packet->stream_index = target;
                packet->pos = -1;
                rc = av_write_frame(output, packet);
                av_packet_unref(packet);
                if (rc < 0)
                    fail(outputPath, rc);
            }
            // A piece cut off in a fragment (its writing stopped there) ends at the damage, as it reads.
            if (rc != AVERROR_EOF && rc != AVERROR_INVALIDDATA)
                fail(paths[int(m)], rc);
            // A movie's length: its container's duration, or its last sample's end when that is later.
            std::int64_t duration = input->duration != AV_NOPTS_VALUE ? av_rescale(input->duration, 1000, 1) : 0;
            cursor += std::max(duration, movieEnd);
        }
        if ((rc = av_write_trailer(output)) < 0)
            fail(outputPath, rc);
        avio_flush(output->pb);
        if (output->pb->error < 0)
            fail(outputPath, output->pb->error);
        avio_closep(&output->pb);
        // On disk before it replaces anything.
        if (int fd = ::open(outFile.constData(), O_RDONLY); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        cleanUp();
    } catch (...) {
        cleanUp();
        if (opened)
            QFile::remove(outputPath);
        throw;
    }
}
