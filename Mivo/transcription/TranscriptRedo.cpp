#include "transcription/TranscriptRedo.h"

#include "capture/EchoRemover.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "platform/FfmpegMovieFile.h"
#include "speech/ChunkAccumulator.h"
#include "speech/WhisperPool.h"

#include <algorithm>
#include <cmath>

namespace TranscriptRedo {

namespace {
// The chunker sees 20 ms slices.
constexpr std::size_t kSlice = 320;

void checkStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw Cancelled();
}

// The state of one track's pass.
class TrackPass {
public:
    TrackPass(Side side, CallSamples* call, TrackEcho* echo, Vote& vote, WhisperPool& pool, std::stop_token stop)
        : m_side(side), m_call(call), m_echo(call ? echo : nullptr), m_vote(vote), m_pool(pool), m_stop(std::move(stop))
    {
    }

    void block(const FfmpegDecodedAudio& block, bool first, const std::function<void(double)>& progress)
    {
        checkStop(m_stop);
        const bool finite = std::isfinite(block.start);
        if (first)
            m_origin = finite ? block.start : 0.0;
        if (finite && !first) {
            std::int64_t gap = std::int64_t((block.start - m_origin - m_fed) * kRate);
            while (gap > kGapSamples) {
                const std::int64_t piece = std::min(gap, kZeroPiece);
                feed(cleanedAtPosition(std::vector<float>(std::size_t(piece), 0.0f)));
                gap -= piece;
                m_fed += double(piece) / kRate;
            }
        }
        feed(cleanedAtPosition(block.samples));
        m_fed += double(block.samples.size()) / kRate;
        if (progress)
            progress(m_origin + m_fed);
    }

    void finish()
    {
        // What the canceller still holds back is the end of the microphone: without it the last 60 ms are lost.
        if (m_echo)
            feed(m_echo->drain());
        if (auto chunk = m_accumulator.flush())
            transcribe(std::move(*chunk));
    }

    std::vector<TranscriptLine> lines() { return std::move(m_lines); }

private:
    // The microphone samples starting at the current position, cleaned against the call of the same stretch.
    std::vector<float> cleanedAtPosition(const std::vector<float>& samples)
    {
        if (!m_echo)
            return samples;
        m_echo->heard(m_call->samples(m_origin + m_fed, int(samples.size())));
        return m_echo->cleaned(samples);
    }

    void feed(const std::vector<float>& samples)
    {
        for (std::size_t at = 0; at < samples.size(); at += kSlice) {
            const std::size_t n = std::min(kSlice, samples.size() - at);
            if (auto chunk = m_accumulator.append(samples.data() + at, n))
                transcribe(std::move(*chunk));
        }
    }

    void transcribe(ChunkAccumulator::Chunk chunk)
    {
        checkStop(m_stop);
        QString language;
        std::optional<std::pair<QString, double>> detection;
        if (m_vote.fixed) {
            language = *m_vote.fixed;
        } else if (const auto decided = m_vote.tally.decided()) {
            language = *decided;
        } else {
            try {
                auto [code, confidence] = m_pool.detectLanguage(chunk.samples);
                if (code == QLatin1String("ur"))
                    code = QStringLiteral("hi");
                language = code;
                detection = std::make_pair(code, confidence);
            } catch (const std::exception&) {
                language = QStringLiteral("en");
            }
        }
        const auto heard = m_pool.transcribe(chunk.samples, language, true);
        if (!heard)
            return;
        const double seconds = double(chunk.samples.size()) / kRate;
        if (detection)
            m_vote.tally.add(detection->first, detection->second, seconds);
        TranscriptLine line;
        line.speaker = m_side;
        line.start = m_origin + chunk.start;
        line.text = heard->text;
        line.isFinal = true;
        if (!heard->words.empty()) {
            std::vector<TranscriptWord> words;
            words.reserve(heard->words.size());
            for (const TranscriptWord& w : heard->words)
                words.push_back({w.w, w.s + line.start, w.e + line.start});
            line.words = std::move(words);
        }
        m_lines.push_back(std::move(line));
    }

    Side m_side;
    CallSamples* m_call;
    TrackEcho* m_echo;
    Vote& m_vote;
    WhisperPool& m_pool;
    std::stop_token m_stop;
    ChunkAccumulator m_accumulator;
    double m_origin = 0;
    double m_fed = 0; // seconds taken from the track, zeros for gaps included, counted before cleaning
    std::vector<TranscriptLine> m_lines;
};

} // namespace

EchoMaker& standardEcho()
{
    static EchoMaker maker;
    return maker;
}

namespace {

class RemoverEcho final : public TrackEcho {
public:
    explicit RemoverEcho(std::unique_ptr<EchoRemover> remover) : m_remover(std::move(remover)) {}
    void heard(const std::vector<float>& call) override { m_remover->heard(call); }
    std::vector<float> cleaned(const std::vector<float>& mic) override
    {
        std::vector<float> out = m_remover->cleaned(mic);
        m_owed += mic.size();
        m_owed -= out.size();
        return out;
    }
    std::vector<float> drain() override
    {
        // The remover holds the microphone back until the call of the same time has gone in: pushing quiet on
        // both sides brings the held samples out, and only those are kept.
        if (m_owed == 0)
            return {};
        const std::vector<float> quiet(std::size_t(m_remover->hold() + m_remover->frame()), 0.0f);
        m_remover->heard(quiet);
        std::vector<float> out = m_remover->cleaned(quiet);
        out.resize(std::min(out.size(), m_owed));
        m_owed = 0;
        return out;
    }

private:
    std::unique_ptr<EchoRemover> m_remover;
    std::size_t m_owed = 0; // microphone samples taken in and not yet handed back
};

} // namespace

EchoMaker removerEcho()
{
    return []() -> std::unique_ptr<TrackEcho> {
        EchoRemover::Options options;
        options.headphones = [] { return false; };
        auto remover = EchoRemover::make(kRate, std::move(options));
        if (!remover)
            return nullptr;
        return std::make_unique<RemoverEcho>(std::move(remover));
    };
}

std::vector<TranscriptLine> transcribeTrack(const BlockSource& source, Side side, CallSamples* call, TrackEcho* echo,
                                            Vote& vote, WhisperPool& pool, const std::function<void(double)>& progress,
                                            std::stop_token stop, const std::function<std::optional<QString>()>& failure)
{
    TrackPass pass(side, call, echo, vote, pool, stop);
    bool first = true;
    while (auto block = source()) {
        pass.block(*block, first, progress);
        first = false;
    }
    if (failure)
        if (auto reason = failure())
            throw MivoError(QStringLiteral("Couldn't read the recording's sound: ") +
                            (reason->isEmpty() ? QStringLiteral("unknown") : *reason));
    pass.finish();
    return pass.lines();
}

Result transcribeTracks(const QString& file, const std::optional<QString>& language, WhisperPool& pool,
                        const Progress& progress, const Options& options)
{
    std::vector<FfmpegTrackInfo> tracks;
    double duration = 0;
    try {
        tracks = audioTracks(file);
        duration = std::max(ffmpegMovieDuration(file), 1.0);
    } catch (const FfmpegError& error) {
        throw MivoError(QStringLiteral("Couldn't read the recording's sound: ") + QString::fromUtf8(error.what()));
    }
    if (tracks.empty())
        throw MivoError(QStringLiteral("This recording has no sound to write down."));
    std::vector<TrackRole> roles = speakers(tracks);
    std::stable_sort(roles.begin(), roles.end(), [](const TrackRole& a, const TrackRole& b) {
        return a.speaker == Side::them && b.speaker == Side::me;
    });
    const bool rawMic = hasRawMic(tracks);
    const auto callRole = std::find_if(roles.begin(), roles.end(), [](const TrackRole& r) { return r.speaker == Side::them; });
    const std::optional<FfmpegTrackInfo> callTrack =
        callRole != roles.end() ? std::optional<FfmpegTrackInfo>(callRole->track) : std::nullopt;

    Vote vote;
    vote.fixed = language;
    Result result;
    const auto n = double(roles.size());
    for (std::size_t i = 0; i < roles.size(); ++i) {
        checkStop(options.stop);
        const TrackRole& role = roles[i];
        std::unique_ptr<FfmpegAudioReader> reader;
        try {
            reader = std::make_unique<FfmpegAudioReader>(file, role.track.streamIndex);
        } catch (const FfmpegError& error) {
            throw MivoError(QStringLiteral("Couldn't read the recording's sound: ") + QString::fromUtf8(error.what()));
        }
        std::unique_ptr<CallSamples> call;
        std::unique_ptr<TrackEcho> echo;
        if (role.speaker == Side::me && !rawMic && callTrack) {
            call = std::make_unique<CallSamples>(file, *callTrack);
            if (options.echo)
                echo = options.echo();
            qCInfo(lcRedo).noquote() << QStringLiteral("taking the speakers' echo out of the mic");
        }
        FfmpegAudioReader* r = reader.get();
        const auto index = double(i);
        const auto trackProgress = [&progress, index, n, duration](double reached) {
            if (progress)
                progress((index + std::min(reached / duration, 1.0)) / n);
        };
        struct CancelOnExit {
            FfmpegAudioReader* reader;
            ~CancelOnExit() { reader->cancel(); }
        } cancelOnExit{r};
        auto lines = transcribeTrack([r] { return r->next(); }, role.speaker, call.get(), echo.get(), vote, pool,
                                     trackProgress, options.stop, [r]() -> std::optional<QString> {
                                         if (!r->failed())
                                             return std::nullopt;
                                         return r->error();
                                     });
        result.lines.insert(result.lines.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    }
    result.language = language ? language : vote.tally.decided() ? vote.tally.decided() : vote.tally.leader();
    qCInfo(lcRedo).noquote() << QStringLiteral("%1 line(s) in %2 from %3 track(s)")
                                    .arg(result.lines.size())
                                    .arg(result.language.value_or(QStringLiteral("?")))
                                    .arg(roles.size());
    return result;
}

Result transcribe(const QString& file, const std::optional<QString>& language, WhisperPool& pool,
                  const Progress& progress, const Options& options)
{
    Result result = transcribeTracks(file, language, pool, progress, options);
    result.lines = merged(result.lines);
    return result;
}

} // namespace TranscriptRedo
