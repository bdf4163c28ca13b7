// FFmpeg is opened the first time a movie is written, read or joined, not when Mivo starts: its libraries bring
// about a hundred codec and protocol libraries with them, and loading those before the first window costs more
// than everything else Mivo loads. Each FFmpeg function the platform layer calls is defined here and forwards to
// the library's own, found once with dlsym.
//
// The definitions carry FFmpeg's own declarations (the headers are included), so a changed signature fails the
// build. Without the libraries every call fails as FFmpeg reports an unsupported call (AVERROR(ENOSYS)) or returns
// null, and the reason is logged once; a function missing here is an undefined symbol at link time.
#include "platform/FfmpegShared.h"

#include "base/LogCategories.h"

#include <dlfcn.h>
#include <cerrno>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Turns its argument into a string literal. It has to be a separate step: `#` applied directly in
// MIVO_SONAME would give the name of the version macro instead of its number.
#define MIVO_TEXT(x) #x
// Builds the file name from adjacent literals: "avutil" with a major version of 59 becomes
// "libavutil.so.59". The major comes from the headers used in the build, so a library with another
// major, whose structures may be laid out differently, is not picked up.
#define MIVO_SONAME(lib, major) "lib" lib ".so." MIVO_TEXT(major)

// Holds the open libraries for the life of the process. There is no destructor that closes them,
// because the forwarders below keep function pointers into them in statics, and those would dangle
// after a dlclose.
struct Libraries {
    // Dependencies first, so each library finds what it needs already open.
    void* handles[6] = {};
    // The loader's message for the first library that did not open, empty when all six did. A
    // message here does not mean that nothing opened: the other handles may still be usable.
    QString error;

    Libraries()
    {
        // The order here is the order of `handles` and so also the order in which `lookUp`
        // searches. The array, `handles` and the loop bound all have to agree on the number of
        // entries.
        const char* names[] = {
            MIVO_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),     MIVO_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
            MIVO_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),   MIVO_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
            MIVO_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), MIVO_SONAME("avfilter", LIBAVFILTER_VERSION_MAJOR),
        };
        // A failure does not stop the loop, so functions from the libraries that do open still
        // work when, for example, only avfilter is absent.
        for (int i = 0; i < 6; ++i) {
            // RTLD_NOW resolves the library's functions while it opens, so an unresolved one shows
            // up as a failed open and not as a crash in a later call. RTLD_LOCAL keeps its symbols
            // out of the global scope; they are reached through the handle.
            handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
            // Only the first message is kept, since a library that others depend on tends to make
            // those fail as well. dlerror describes the most recent failure, so it is read before
            // the next dlopen can replace it.
            if (!handles[i] && error.isEmpty())
                error = QString::fromLocal8Bit(dlerror());
        }
        if (!error.isEmpty())
            qCWarning(lcFfmpeg).noquote() << "FFmpeg's libraries could not be opened:" << error;
    }
};

// C++ runs the initializer of a local static once and makes other threads wait for it, so no
// caller sees `handles` half filled. After that the object is only read, and no lock is needed.
Libraries& libraries()
{
    static Libraries shared; // opened on first use, once, whichever thread asks first
    return shared;
}

// Returns the address of an FFmpeg function, or null when no open library has it. A forwarder
// comes here on its first call only, so searching up to six libraries is not repeated for each
// frame or packet.
void* lookUp(const char* name)
{
    for (void* handle : libraries().handles) {
        // This skip matters beyond saving time. With glibc a null handle equals RTLD_DEFAULT,
        // which searches the whole program and could find the forwarder of the same name defined
        // below; that forwarder would then call itself without end.
        if (!handle)
            continue;
        // Searching by handle looks in that library and its dependencies, not in the program
        // itself, so the result is FFmpeg's function and not the forwarder.
        if (void* symbol = dlsym(handle, name))
            return symbol;
    }
    // One flag serves all names, so only the first function not found is logged. If no library
    // opened, the log gets the loader's message and one such line, not one for every function
    // called.
    static std::once_flag reported;
    std::call_once(reported, [name] { qCWarning(lcFfmpeg) << "FFmpeg has no" << name; });
    return nullptr;
}

// `Function` cannot be deduced from the argument and must be given, as a function type and not a
// pointer type: `int(AVFrame*)` yields `int (*)(AVFrame*)`. The cast itself checks nothing, so the
// type has to come from the header's declaration, as the macros below do with decltype.
template <typename Function>
Function* resolve(const char* name)
{
    return reinterpret_cast<Function*>(lookUp(name));
}

} // namespace

// Defines one forwarder. `params` and `args` bring their own parentheses, which keeps their commas
// inside a single macro argument and makes `real args` a complete call, such as `real(s, pkt)`.
// The static is initialized once even with several threads, and a null result is kept too, so a
// failed lookup is not tried again. `fail` is evaluated only in that case.
#define MIVO_FORWARD(ret, fail, name, params, args)                                                              \
    ret name params                                                                                            \
    {                                                                                                          \
        static auto* const real = resolve<decltype(::name)>(#name);                                            \
        return real ? real args : fail;                                                                        \
    }
// The form for functions that return nothing, which have no way to report a failure: without the
// library the call does nothing. A freeing function such as `av_frame_free` then leaves the
// caller's pointer as it was.
#define MIVO_FORWARD_VOID(name, params, args)                                                                  \
    void name params                                                                                           \
    {                                                                                                          \
        static auto* const real = resolve<decltype(::name)>(#name);                                            \
        if (real)                                                                                              \
            real args;                                                                                         \
    }

extern "C" {
// The failure value follows the return type. Pointers give null and int results give
// AVERROR(ENOSYS), which is negative and so caught by the usual `code < 0` test;
// `av_index_search_timestamp` gives -1, its own answer for no entry found. The int64_t and double
// results give 0, which a caller cannot tell from a real zero. C linkage keeps the names
// unmangled, matching both the headers and the strings passed to dlsym.
MIVO_FORWARD(AVAudioFifo *, nullptr, av_audio_fifo_alloc, (enum AVSampleFormat sample_fmt, int channels, int nb_samples), (sample_fmt, channels, nb_samples))
MIVO_FORWARD_VOID(av_audio_fifo_free, (AVAudioFifo *af), (af))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_audio_fifo_read, (AVAudioFifo *af, void **data, int nb_samples), (af, data, nb_samples))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_audio_fifo_size, (AVAudioFifo *af), (af))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_audio_fifo_write, (AVAudioFifo *af, void **data, int nb_samples), (af, data, nb_samples))
MIVO_FORWARD_VOID(av_channel_layout_default, (AVChannelLayout *ch_layout, int nb_channels), (ch_layout, nb_channels))
MIVO_FORWARD_VOID(av_channel_layout_uninit, (AVChannelLayout *channel_layout), (channel_layout))
MIVO_FORWARD_VOID(av_dict_free, (AVDictionary **m), (m))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_dict_set, (AVDictionary **pm, const char *key, const char *value, int flags), (pm, key, value, flags))
MIVO_FORWARD(AVFrame *, nullptr, av_frame_alloc, (void), ())
MIVO_FORWARD_VOID(av_frame_free, (AVFrame **frame), (frame))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_frame_get_buffer, (AVFrame *frame, int align), (frame, align))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_frame_is_writable, (AVFrame *frame), (frame))
MIVO_FORWARD_VOID(av_frame_unref, (AVFrame *frame), (frame))
MIVO_FORWARD_VOID(av_log_set_level, (int level), (level))
MIVO_FORWARD(AVPacket *, nullptr, av_packet_alloc, (void), ())
MIVO_FORWARD_VOID(av_packet_free, (AVPacket **pkt), (pkt))
MIVO_FORWARD_VOID(av_packet_rescale_ts, (AVPacket *pkt, AVRational tb_src, AVRational tb_dst), (pkt, tb_src, tb_dst))
MIVO_FORWARD_VOID(av_packet_unref, (AVPacket *pkt), (pkt))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_read_frame, (AVFormatContext *s, AVPacket *pkt), (s, pkt))
MIVO_FORWARD(int64_t, 0, av_rescale, (int64_t a, int64_t b, int64_t c), (a, b, c))
MIVO_FORWARD(int64_t, 0, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_strerror, (int errnum, char *errbuf, size_t errbuf_size), (errnum, errbuf, errbuf_size))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_write_frame, (AVFormatContext *s, AVPacket *pkt), (s, pkt))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_write_trailer, (AVFormatContext *s), (s))
MIVO_FORWARD(AVCodecContext *, nullptr, avcodec_alloc_context3, (const AVCodec *codec), (codec))
MIVO_FORWARD(const AVCodec *, nullptr, avcodec_find_decoder, (enum AVCodecID id), (id))
MIVO_FORWARD(const AVCodec *, nullptr, avcodec_find_encoder, (enum AVCodecID id), (id))
MIVO_FORWARD(const AVCodec *, nullptr, avcodec_find_encoder_by_name, (const char *name), (name))
MIVO_FORWARD_VOID(avcodec_free_context, (AVCodecContext **avctx), (avctx))
MIVO_FORWARD(const char *, nullptr, avcodec_get_name, (enum AVCodecID id), (id))
MIVO_FORWARD(int, AVERROR(ENOSYS), avcodec_open2, (AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options), (avctx, codec, options))
MIVO_FORWARD(int, AVERROR(ENOSYS), avcodec_parameters_copy, (AVCodecParameters *dst, const AVCodecParameters *src), (dst, src))
MIVO_FORWARD(int, AVERROR(ENOSYS), avcodec_parameters_from_context, (AVCodecParameters *par, const AVCodecContext *codec), (par, codec))
MIVO_FORWARD(int, AVERROR(ENOSYS), avcodec_parameters_to_context, (AVCodecContext *codec, const AVCodecParameters *par), (codec, par))
MIVO_FORWARD(int, AVERROR(ENOSYS), avcodec_receive_frame, (AVCodecContext *avctx, AVFrame *frame), (avctx, frame))
MIVO_FORWARD(int, AVERROR(ENOSYS), avcodec_receive_packet, (AVCodecContext *avctx, AVPacket *avpkt), (avctx, avpkt))
MIVO_FORWARD(int, AVERROR(ENOSYS), avcodec_send_frame, (AVCodecContext *avctx, const AVFrame *frame), (avctx, frame))
MIVO_FORWARD(int, AVERROR(ENOSYS), avcodec_send_packet, (AVCodecContext *avctx, const AVPacket *avpkt), (avctx, avpkt))
MIVO_FORWARD(int, AVERROR(ENOSYS), avformat_alloc_output_context2, (AVFormatContext **ctx, const AVOutputFormat *oformat, const char *format_name, const char *filename), (ctx, oformat, format_name, filename))
MIVO_FORWARD_VOID(avformat_close_input, (AVFormatContext **s), (s))
MIVO_FORWARD(int, AVERROR(ENOSYS), avformat_find_stream_info, (AVFormatContext *ic, AVDictionary **options), (ic, options))
MIVO_FORWARD_VOID(avformat_free_context, (AVFormatContext *s), (s))
MIVO_FORWARD(AVStream *, nullptr, avformat_new_stream, (AVFormatContext *s, const AVCodec *c), (s, c))
MIVO_FORWARD(int, AVERROR(ENOSYS), avformat_open_input, (AVFormatContext **ps, const char *url, const AVInputFormat *fmt, AVDictionary **options), (ps, url, fmt, options))
MIVO_FORWARD(int, AVERROR(ENOSYS), avformat_write_header, (AVFormatContext *s, AVDictionary **options), (s, options))
MIVO_FORWARD(int, AVERROR(ENOSYS), avio_closep, (AVIOContext **s), (s))
MIVO_FORWARD_VOID(avio_flush, (AVIOContext *s), (s))
MIVO_FORWARD(int, AVERROR(ENOSYS), avio_open, (AVIOContext **s, const char *url, int flags), (s, url, flags))
MIVO_FORWARD(int, AVERROR(ENOSYS), swr_alloc_set_opts2, (struct SwrContext **ps, AVChannelLayout *out_ch_layout, enum AVSampleFormat out_sample_fmt, int out_sample_rate, AVChannelLayout *in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate, int log_offset, void *log_ctx), (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset, log_ctx))
MIVO_FORWARD(int, AVERROR(ENOSYS), swr_convert, (struct SwrContext *s, uint8_t **out, int out_count, const uint8_t **in , int in_count), (s, out, out_count, in, in_count))
MIVO_FORWARD_VOID(swr_free, (struct SwrContext **s), (s))
MIVO_FORWARD(int64_t, 0, swr_get_delay, (struct SwrContext *s, int64_t base), (s, base))
MIVO_FORWARD(int, AVERROR(ENOSYS), swr_get_out_samples, (struct SwrContext *s, int in_samples), (s, in_samples))
MIVO_FORWARD(int, AVERROR(ENOSYS), swr_init, (struct SwrContext *s), (s))
MIVO_FORWARD_VOID(sws_freeContext, (struct SwsContext *swsContext), (swsContext))
MIVO_FORWARD(struct SwsContext *, nullptr, sws_getContext, (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param), (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
MIVO_FORWARD(int, AVERROR(ENOSYS), sws_scale, (struct SwsContext *c, const uint8_t *const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH, uint8_t *const dst[], const int dstStride[]), (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
MIVO_FORWARD(double, 0, av_display_rotation_get, (const int32_t matrix[9]), (matrix))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_find_best_stream, (AVFormatContext *ic, enum AVMediaType type, int wanted_stream_nb, int related_stream, const AVCodec **decoder_ret, int flags), (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags))
MIVO_FORWARD_VOID(av_frame_move_ref, (AVFrame *dst, AVFrame *src), (dst, src))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_seek_frame, (AVFormatContext *s, int stream_index, int64_t timestamp, int flags), (s, stream_index, timestamp, flags))
MIVO_FORWARD(int, -1, av_index_search_timestamp, (AVStream *st, int64_t timestamp, int flags), (st, timestamp, flags))
MIVO_FORWARD(const AVIndexEntry *, nullptr, avformat_index_get_entry, (AVStream *st, int idx), (st, idx))
MIVO_FORWARD(uint8_t *, nullptr, av_stream_get_side_data, (const AVStream *stream, enum AVPacketSideDataType type, size_t *size), (stream, type, size))
MIVO_FORWARD_VOID(avcodec_flush_buffers, (AVCodecContext *avctx), (avctx))
MIVO_FORWARD(struct SwsContext *, nullptr, sws_getCachedContext, (struct SwsContext *context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param), (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
MIVO_FORWARD(AVFilterGraph *, nullptr, avfilter_graph_alloc, (void), ())
MIVO_FORWARD_VOID(avfilter_graph_free, (AVFilterGraph **graph), (graph))
MIVO_FORWARD(const AVFilter *, nullptr, avfilter_get_by_name, (const char *name), (name))
MIVO_FORWARD(int, AVERROR(ENOSYS), avfilter_graph_create_filter, (AVFilterContext **filt_ctx, const AVFilter *filt, const char *name, const char *args, void *opaque, AVFilterGraph *graph_ctx), (filt_ctx, filt, name, args, opaque, graph_ctx))
MIVO_FORWARD(int, AVERROR(ENOSYS), avfilter_link, (AVFilterContext *src, unsigned srcpad, AVFilterContext *dst, unsigned dstpad), (src, srcpad, dst, dstpad))
MIVO_FORWARD(int, AVERROR(ENOSYS), avfilter_graph_config, (AVFilterGraph *graphctx, void *log_ctx), (graphctx, log_ctx))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_buffersrc_add_frame_flags, (AVFilterContext *buffer_src, AVFrame *frame, int flags), (buffer_src, frame, flags))
MIVO_FORWARD(int, AVERROR(ENOSYS), av_buffersink_get_frame, (AVFilterContext *ctx, AVFrame *frame), (ctx, frame))
}

// Tells whether FFmpeg can be used: empty when all six libraries opened, else the loader's first
// message. Asking is not free, as the first call opens the libraries if no forwarder has done so
// yet. A single function absent from an opened library is not reported here, only in the log.
QString ffmpegLibrariesError()
{
    return libraries().error;
}
