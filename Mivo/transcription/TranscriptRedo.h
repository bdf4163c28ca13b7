#pragma once
#include "transcription/RecordingTracks.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class WhisperPool;

// Transcribing a stored take again from its movie, track by track: the call side first, then the microphone
// (with the call's echo taken out when the movie holds no raw microphone track, that is when the microphone was
// stored as captured), each cut into speech chunks and transcribed in the given language or in the language a
// vote shared by all tracks settles on.
//
// Thread rule: the caller's thread, off the main thread for long movies; every call blocks while the engine works.
// The pool is shared with whoever else uses it (its calls take turns). `merged` of the result runs where the
// caller chooses: `transcribe` merges in the calling thread, `transcribeTracks` leaves it to the caller.
namespace TranscriptRedo {

// The echo canceller of a redo at 16 kHz: the call audio as the far end, the microphone cleaned of it. The
// canceller holds samples back; `drain` hands out what it still holds at the end of a track.
class TrackEcho {
public:
    virtual ~TrackEcho() = default;
    virtual void heard(const std::vector<float>& call) = 0;
    [[nodiscard]] virtual std::vector<float> cleaned(const std::vector<float>& mic) = 0;
    [[nodiscard]] virtual std::vector<float> drain() = 0;
};

// Makes the canceller of one microphone track; nullptr when it cannot be built (the track goes without).
using EchoMaker = std::function<std::unique_ptr<TrackEcho>()>;
// The canceller every redo uses unless told otherwise; empty until the application installs one.
EchoMaker& standardEcho();
// The echo remover at 16 kHz (EchoRemover) as a redo's canceller, cancelling whatever the output is now: a stored
// take's loudspeakers are not today's. Makes nothing when the canceller cannot be built. The application installs
// it as standardEcho() at launch.
[[nodiscard]] EchoMaker removerEcho();

struct Options {
    EchoMaker echo = standardEcho();
    std::stop_token stop;
};

struct Result {
    std::vector<TranscriptLine> lines;
    std::optional<QString> language;
};

// Fraction done, 0…1; called from the transcribing thread after each decoded block.
using Progress = std::function<void(double)>;

// The whole recording, both sides merged and ordered by start (the microphone's echo of call lines removed).
// Throws MivoError "This recording has no sound to write down." without an audio track, "Couldn't read the
// recording's sound…" or "Couldn't read the call's sound." when decoding fails, the engine's errors, FfmpegError
// when the file cannot be opened, and Cancelled when `options.stop` is requested.
[[nodiscard]] Result transcribe(const QString& file, const std::optional<QString>& language, WhisperPool& pool,
                                const Progress& progress, const Options& options = {});
// The same without the merge: the call tracks' lines, then the microphone tracks', each in chunk order.
[[nodiscard]] Result transcribeTracks(const QString& file, const std::optional<QString>& language, WhisperPool& pool,
                                      const Progress& progress, const Options& options = {});

// One track read from `source`: its lines in chunk order. With `call` and `echo` the microphone is cleaned against
// the call samples of the same stretch of movie time. `progress` gets the movie time reached after each block.
// `failure` is asked at the end whether the source failed (and why). Used by transcribeTracks; public for tests.
[[nodiscard]] std::vector<TranscriptLine> transcribeTrack(const BlockSource& source, Side side, CallSamples* call,
                                                          TrackEcho* echo, Vote& vote, WhisperPool& pool,
                                                          const std::function<void(double)>& progress,
                                                          std::stop_token stop = {},
                                                          const std::function<std::optional<QString>()>& failure = {});

} // namespace TranscriptRedo
