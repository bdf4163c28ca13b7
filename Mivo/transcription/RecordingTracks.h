#pragma once
#include "library/TranscriptLine.h"
#include "speech/LanguageTally.h"
#include "platform/FfmpegMovieReader.h"
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

// Reading a stored take's movie back for transcription: which audio track is which side of the call, whether a
// raw microphone track is there, the call audio read in step with another track, one side streamed in windows of
// 16 kHz mono float, the language vote of one re-transcription and the final merge of both sides' lines. A gap in
// a track's timestamps is filled with zeros so sample positions keep matching time.
//
// Thread rule: any thread (the caller's task, off the main thread); nothing is shared between calls but a Vote.
// `merged` runs on the main thread.
namespace TranscriptRedo {

inline constexpr int kRate = 16000;
// A jump in a track's timestamps longer than this many samples (50 ms) is filled with zeros, made in pieces of at
// most kZeroPiece samples (10 s).
inline constexpr std::int64_t kGapSamples = 800;
inline constexpr std::int64_t kZeroPiece = 160'000;

// The side of a track: the user's microphone (me), or the call audio (them, the other participants).
using Side = TranscriptLine::Speaker;

struct TrackRole {
    FfmpegTrackInfo track;
    Side speaker = Side::them;
};

// A source of decoded blocks in file order; nothing at the end. (FfmpegAudioReader in use; a list in tests.)
using BlockSource = std::function<std::optional<FfmpegDecodedAudio>()>;

// The roles of the enabled tracks among `audioTracks` (in the movie's order), in the same order: by channel count
// when the kept tracks differ in it or only one is kept (more than 1 channel: them, else me), else by order (the
// first is them, every later one me). Disabled tracks get no role.
[[nodiscard]] std::vector<TrackRole> speakers(const std::vector<FfmpegTrackInfo>& audioTracks);
// True when one of the tracks is not enabled (the raw microphone).
[[nodiscard]] bool hasRawMic(const std::vector<FfmpegTrackInfo>& audioTracks);
// The movie's audio tracks in file order; a sound file without video that marks no track enabled has all of them
// enabled. Throws FfmpegError when the file cannot be read.
[[nodiscard]] std::vector<FfmpegTrackInfo> audioTracks(const QString& path);

// The language vote shared by reference between the track transcriptions of one re-transcription: the language
// the caller chose (none: detect it) and the tally of detections. Used by one task at a time.
struct Vote {
    std::optional<QString> fixed;
    LanguageTally tally;
};

// The lines of all tracks merged: call lines as they are; a microphone line without words that repeats a call line
// dropped; every other microphone line cleared of the call words it repeats (or dropped when nothing is left);
// then sorted by start, lines with equal starts keeping their order. Each change is logged ("redo: …").
[[nodiscard]] std::vector<TranscriptLine> merged(const std::vector<TranscriptLine>& lines);

// A task was cancelled while reading.
class Cancelled : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "The reading was cancelled."; }
};

// Reads one track as 16 kHz mono float on demand, for a caller walking another track of the same movie.
// Requests are expected in increasing time, each following the previous one.
// Thread rule: one thread at a time.
class CallSamples {
public:
    // Throws MivoError "Couldn't read the call's sound." when the track cannot be decoded.
    CallSamples(const QString& path, const FfmpegTrackInfo& track);
    explicit CallSamples(BlockSource source);
    ~CallSamples();

    // Exactly `count` floats from time `from` (seconds, movie time): zeros before the first sample, in gaps and past
    // the end of the track.
    [[nodiscard]] std::vector<float> samples(double from, int count);
    // Blocks read from the track so far (for tests of read-ahead).
    [[nodiscard]] int blocksRead() const { return m_blocksRead; }

private:
    bool readBlock();
    std::unique_ptr<FfmpegAudioReader> m_reader;
    BlockSource m_source;
    std::vector<float> m_pending;
    std::optional<double> m_start;
    bool m_exhausted = false;
    int m_blocksRead = 0;
};

// Handler of one window: the samples and the window's start in seconds of movie time. May throw; its failure ends
// the reading.
using WindowHandler = std::function<void(const std::vector<float>& samples, double start)>;

// Streams the first track of `side` in windows of `window` seconds: every window but the last holds exactly
// window × 16000 samples; windows follow each other without gap or overlap; gaps over 50 ms in the timestamps are
// filled with zeros (in pieces of at most 10 s). Throws MivoError "This recording has no call audio." (them) or
// "This recording has no microphone audio." (me) when no track has that side, "Couldn't read the recording's
// sound…" when decoding fails, Cancelled when `stop` is requested, and whatever the handler throws.
void readCallTrack(const QString& path, double window, Side side, const WindowHandler& handle,
                   std::stop_token stop = {});
// The windowing of readCallTrack over any block source; `failure` is asked at the end whether the source failed
// (and why).
void readWindows(const BlockSource& source, double window, const WindowHandler& handle, std::stop_token stop = {},
                 const std::function<std::optional<QString>()>& failure = {});

} // namespace TranscriptRedo
