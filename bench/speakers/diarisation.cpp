// Diarisation bench: synthetic meetings of two to four speakers (espeak-ng voice variants of both sexes, three to
// five minutes, known turns, some one-word replies and pauses), diarised through the movie reader and the
// standard runner. Every utterance is synthesised on its own with its pitch, speed and level varied; turns
// overlap, short replies run under long turns, and pink noise lies over each meeting at 10 to 30 dB below the
// speech. Reports the diarisation error rate (0.25 s collar, best one-to-one mapping, overlapping speech scored),
// whether the speaker count was right, and the time per minute of audio. Goals: mean DER at most 15 % for two
// speakers and 25 % for three or four, the count right in 4 of 5 meetings; exits 1 when a size misses them.
//
//     bench_diarisation [--meetings 5] [--speakers 2,3,4] [--expected] [--accents] [--keep DIR] [--threshold T]
//
// --expected passes the true count to the runner (as speaker finding does when the page or the invite knows it).
// --accents takes the third and fourth speakers from other accents. --keep keeps (and reuses) the movies.
#include "speakers/SpeakerFinder.h"
#include "speakers/VoiceClusters.h"
#include "speakers/TakeMovies.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 16000;

struct VoiceKind {
    const char* voice;
    int pitch;
};
// Clearly different voices: variants of both sexes, far-apart pitches.
const VoiceKind kVoices[] = {
    {"en-us+m3", 30},
    {"en-gb+f3", 75},
    {"en-us+m7", 55},
    {"en-gb+f5", 95},
};
// "--accents": the third and fourth speakers from other accents instead.
const VoiceKind kAccents[] = {
    {"en-us+m3", 30},
    {"en-gb+f3", 75},
    {"en-gb-scotland+m1", 50},
    {"en-029+f4", 95},
};
const VoiceKind* gVoices = kVoices;

const char* kSentences[] = {
    "Thanks for joining, I wanted to go through the launch plan before Friday.",
    "The budget for next quarter is mostly settled, but the travel line is still open.",
    "I spoke with the design team yesterday and they need two more weeks for the review.",
    "Can we move the customer interviews to the second half of the month?",
    "The numbers from the pilot look better than we expected, especially on retention.",
    "I think the pricing page needs a clearer comparison between the two plans.",
    "Our support queue doubled after the last release, mostly questions about exports.",
    "Let us keep the scope small and ship the first version to ten customers.",
    "The contract renewal is due in March, so we should start the talks soon.",
    "I will send the draft to everyone this afternoon and collect comments by Wednesday.",
    "We could also try a shorter onboarding flow and measure how many people finish it.",
    "The new hire starts on Monday and will take over the reporting work.",
    "I am worried about the timeline, because the vendor has not confirmed the dates.",
    "If we cut the second workshop we save about a week of preparation.",
    "Marketing wants a short video for the announcement, maybe ninety seconds long.",
    "The test results from the staging server came back clean this morning.",
    "Please remember to update the shared calendar when you book the rooms.",
    "I would rather wait for the survey before we change the roadmap again.",
};
const char* kShort[] = {"Yes.", "Right.", "Okay, sure.", "Exactly.", "Good point.", "Mm, agreed."};

struct Turn {
    int speaker;
    double start;
    double end;
};

struct Meeting {
    std::vector<float> samples;
    std::vector<Turn> turns;
    double snr = 0; // speech to noise, dB
};

// Adds `piece` into `track` from sample `at`, growing the track as needed.
void mix(std::vector<float>& track, std::size_t at, const std::vector<float>& piece, float gain)
{
    if (track.size() < at + piece.size())
        track.resize(at + piece.size(), 0.0f);
    for (std::size_t i = 0; i < piece.size(); ++i)
        track[at + i] += gain * piece[i];
}

// Pink noise (Paul Kellet's filter over white noise), unit power.
std::vector<float> pinkNoise(std::size_t count, std::mt19937& rng)
{
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<float> out(count);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, power = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = white(rng);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        const double v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        out[i] = float(v);
        power += v * v;
    }
    const float scale = float(1.0 / std::sqrt(std::max(1e-12, power / double(std::max<std::size_t>(1, count)))));
    for (float& v : out)
        v *= scale;
    return out;
}

// A meeting as a call sounds: each utterance synthesised on its own, at the speaker's voice with its pitch moved
// by up to 8 either way, at 130 to 200 words a minute and a level within 4 dB; about one turn in five starts
// before the last one ends (an overlap of 0.3 to 1.2 s); about one long turn in six has another speaker's short
// reply under it 8 dB down (crosstalk); pink noise over the whole at `snr` dB below the speech.
Meeting compose(int speakers, unsigned seed, double snr)
{
    std::mt19937 rng(seed);
    Meeting m;
    m.snr = snr;
    const double length = 180 + double(rng() % 120);
    int last = -1;
    std::uniform_real_distribution<double> pause(0.2, 1.2), overlap(0.3, 1.2), level(-4.0, 4.0), place(0.2, 0.7);
    std::uniform_int_distribution<int> pitchShift(-8, 8), speed(130, 200);
    auto utterance = [&](int who, const QString& text) {
        const VoiceKind& v = gVoices[who];
        const int pitch = std::clamp(v.pitch + pitchShift(rng), 0, 99);
        const int wordsPerMinute = speed(rng);
        return TakeMovies::speak(QString::fromLatin1(v.voice), pitch, text, wordsPerMinute);
    };
    auto gain = [&] { return float(std::pow(10.0, level(rng) / 20)); };
    std::size_t end = 0;       // where the last turn ended
    std::size_t lastStart = 0; // where the last turn began
    while (double(end) / kRate < length) {
        int who = int(rng() % unsigned(speakers));
        if (who == last)
            who = (who + 1) % speakers;
        const bool brief = rng() % 6 == 0;
        const int index = brief ? int(rng() % std::size(kShort)) : int(rng() % std::size(kSentences));
        const std::vector<float> u = utterance(who, QString::fromLatin1(brief ? kShort[index] : kSentences[index]));
        if (u.empty())
            continue;
        std::size_t at = end + std::size_t(pause(rng) * kRate);
        if (last >= 0 && rng() % 5 == 0) // over the last turn's end, never before its first 0.3 s
            at = std::max(lastStart + kRate * 3 / 10, end - std::min(end, std::size_t(overlap(rng) * kRate)));
        lastStart = at;
        last = who;
        mix(m.samples, at, u, gain());
        m.turns.push_back({who, double(at) / kRate, double(at + u.size()) / kRate});
        end = std::max(end, at + u.size());
        // Crosstalk: someone else's short reply under a long turn.
        if (!brief && speakers > 1 && rng() % 6 == 0) {
            const int other = (who + 1 + int(rng() % unsigned(speakers - 1))) % speakers;
            const std::vector<float> reply = utterance(other, QString::fromLatin1(kShort[rng() % std::size(kShort)]));
            if (!reply.empty() && reply.size() < u.size()) {
                const std::size_t under = at + std::size_t(place(rng) * double(u.size() - reply.size()));
                mix(m.samples, under, reply, 0.4f * gain());
                m.turns.push_back({other, double(under) / kRate, double(under + reply.size()) / kRate});
            }
        }
    }
    m.samples.resize(end + kRate / 2, 0.0f);
    // The speech's power over the samples where someone speaks, and noise at `snr` below it.
    double speech = 0;
    std::size_t active = 0;
    for (float v : m.samples)
        if (std::abs(v) > 0.01f) {
            speech += double(v) * v;
            ++active;
        }
    const double noiseLevel = std::sqrt(speech / double(std::max<std::size_t>(1, active)) / std::pow(10.0, snr / 10));
    const std::vector<float> noise = pinkNoise(m.samples.size(), rng);
    for (std::size_t i = 0; i < m.samples.size(); ++i)
        m.samples[i] = std::clamp(m.samples[i] + float(noiseLevel) * noise[i], -1.0f, 1.0f);
    std::sort(m.turns.begin(), m.turns.end(), [](const Turn& a, const Turn& b) { return a.start < b.start; });
    return m;
}

// Diarisation error rate over 10 ms frames, frames within 0.25 s of a reference boundary not scored, with the
// one-to-one mapping of found voices to speakers that gives the least error. A frame may hold several speakers
// (overlap, crosstalk): its error is the larger of the reference and found counts less the mapped matches, so a
// missed second speaker counts as missed speech, an extra found one as a false alarm.
double errorRate(const std::vector<Turn>& ref, const std::vector<SpeakerNames::Turn>& hyp, double seconds)
{
    const int frames = int(seconds * 100) + 1;
    std::vector<uint32_t> r(size_t(frames), 0), h(size_t(frames), 0);
    std::vector<bool> scored(size_t(frames), true);
    for (const Turn& t : ref) {
        for (int f = int(t.start * 100); f < int(t.end * 100) && f < frames; ++f)
            r[size_t(f)] |= 1u << t.speaker;
        for (double edge : {t.start, t.end})
            for (int f = std::max(0, int((edge - 0.25) * 100)); f < std::min(frames, int((edge + 0.25) * 100)); ++f)
                scored[size_t(f)] = false;
    }
    std::map<int, int> hypIndex;
    for (const auto& t : hyp)
        hypIndex.emplace(t.voice, int(hypIndex.size()));
    const int hypCount = std::min(int(hypIndex.size()), 32);
    for (const auto& t : hyp) {
        const int index = hypIndex[t.voice];
        if (index >= hypCount)
            continue;
        for (int f = std::max(0, int(t.start * 100)); f < int(t.end * 100) && f < frames; ++f)
            h[size_t(f)] |= 1u << index;
    }
    int refCount = 0;
    for (const Turn& t : ref)
        refCount = std::max(refCount, t.speaker + 1);
    std::vector<std::vector<int>> overlap(size_t(hypCount), std::vector<int>(size_t(refCount), 0));
    long total = 0, worst = 0;
    for (int f = 0; f < frames; ++f) {
        if (!scored[size_t(f)])
            continue;
        const int nr = std::popcount(r[size_t(f)]), nh = std::popcount(h[size_t(f)]);
        total += nr;
        worst += std::max(nr, nh);
        for (int i = 0; i < hypCount; ++i)
            if (h[size_t(f)] >> i & 1u)
                for (int j = 0; j < refCount; ++j)
                    if (r[size_t(f)] >> j & 1u)
                        ++overlap[size_t(i)][size_t(j)];
    }
    // Best assignment by search (few found voices).
    long best = 0;
    std::vector<bool> used(size_t(refCount), false);
    std::function<void(int, long)> search = [&](int i, long sum) {
        if (i == hypCount) {
            best = std::max(best, sum);
            return;
        }
        search(i + 1, sum);
        for (int j = 0; j < refCount; ++j)
            if (!used[size_t(j)]) {
                used[size_t(j)] = true;
                search(i + 1, sum + overlap[size_t(i)][size_t(j)]);
                used[size_t(j)] = false;
            }
    };
    search(0, 0);
    return total ? double(worst - best) / double(total) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int meetings = 5;
    std::vector<int> counts{2, 3, 4};
    bool expected = false;
    QString keep;
    std::optional<double> threshold;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--meetings" && i + 1 < args.size())
            meetings = args[++i].toInt();
        else if (args[i] == "--speakers" && i + 1 < args.size()) {
            counts.clear();
            for (const QString& c : args[++i].split(','))
                counts.push_back(c.toInt());
        } else if (args[i] == "--expected")
            expected = true;
        else if (args[i] == "--accents")
            gVoices = kAccents;
        else if (args[i] == "--keep" && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == "--threshold" && i + 1 < args.size())
            threshold = args[++i].toDouble();
    }
    if (QStandardPaths::findExecutable("espeak-ng").isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        std::printf("bench_diarisation needs espeak-ng and ffmpeg\n");
        return 1;
    }
    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    // Each meeting of a size gets its own noise level, 10 to 30 dB below the speech.
    const double snrs[] = {10, 15, 20, 25, 30};
    bool missed = false;
    std::printf("speakers  meeting  minutes  SNR dB  DER     found  s/min\n");
    for (int n : counts) {
        double derSum = 0, audioMinutes = 0, seconds = 0;
        int hits = 0;
        for (int k = 0; k < meetings; ++k) {
            const Meeting m = compose(n, unsigned(n * 100 + k + 1), snrs[k % std::size(snrs)]);
            const QString movie = QDir(dir).filePath(QStringLiteral("%1meeting-varied-%2-%3.mov").arg(gVoices == kAccents ? QStringLiteral("accents-") : QString()).arg(n).arg(k));
            if (!QFile::exists(movie) && !TakeMovies::write(movie, m.samples)) {
                std::printf("could not make %s\n", qPrintable(movie));
                return 1;
            }
            const double minutes = double(m.samples.size()) / kRate / 60;
            QElapsedTimer clock;
            clock.start();
            SpeakerFinder::RunnerFactory runner = SpeakerFinder::standardRunner();
            if (threshold)
                runner = [t = *threshold](const SpeakerFinder::Tuning&) -> std::unique_ptr<SpeakerFinder::Runner> {
                    VoiceClusters::Options o;
                    o.threshold = t;
                    return std::make_unique<VoiceClusters>(o);
                };
            const SpeakerFinder::Heard heard =
                SpeakerFinder::listen(movie, expected ? std::optional<int>(n) : std::nullopt, runner);
            const double took = double(clock.nsecsElapsed()) / 1e9;
            std::map<int, double> talk;
            for (const auto& t : heard.turns)
                talk[t.voice] += t.end - t.start;
            const int found = int(talk.size());
            const double der = errorRate(m.turns, heard.turns, double(m.samples.size()) / kRate);
            std::printf("%8d  %7d  %7.1f  %6.0f  %5.1f%%  %5d  %5.2f\n", n, k + 1, minutes, m.snr, der * 100, found, took / minutes);
            derSum += der;
            hits += found == n;
            audioMinutes += minutes;
            seconds += took;
        }
        if (meetings == 0)
            continue;
        // Goals: mean DER at most 15 % for two speakers and 25 % for more; the count right in 4 of 5 meetings.
        const double goal = n <= 2 ? 0.15 : 0.25;
        const bool good = derSum / meetings <= goal && 5 * hits >= 4 * meetings;
        missed = missed || !good;
        std::printf("%d speakers: mean DER %.1f%% (goal at most %.0f%%), count right in %d of %d (goal 4 of 5), %.2f s per "
                    "minute of audio · %s\n",
                    n, derSum / meetings * 100, goal * 100, hits, meetings, seconds / audioMinutes,
                    good ? "within the goals" : "OUTSIDE the goals");
    }
    return missed ? 1 : 0;
}
