// Diarisation bench: synthetic meetings of two to four speakers (espeak-ng voices of clearly different kinds and
// pitches, three to five minutes, known turns, some one-word replies and pauses), diarised through the movie
// reader and the standard runner. Reports the diarisation error rate (0.25 s collar, best one-to-one mapping),
// whether the speaker count was right, and the time per minute of audio.
//
//     bench_diarisation [--meetings 5] [--speakers 2,3,4] [--expected] [--accents] [--keep DIR]
//
// --expected passes the true count to the runner (as speaker finding does when the page or the invite knows it).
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

std::vector<float> speak(std::map<int, std::vector<float>>& said, const VoiceKind& v, const QString& text, int key)
{
    auto it = said.find(key);
    if (it == said.end())
        it = said.emplace(key, TakeMovies::speak(QString::fromLatin1(v.voice), v.pitch, text)).first;
    return it->second;
}

struct Meeting {
    std::vector<float> samples;
    std::vector<Turn> turns;
};

Meeting compose(std::map<int, std::vector<float>>& said, int speakers, unsigned seed)
{
    std::mt19937 rng(seed);
    Meeting m;
    const double length = 180 + double(rng() % 120);
    int last = -1;
    std::uniform_real_distribution<double> pause(0.2, 1.2);
    while (double(m.samples.size()) / kRate < length) {
        int who = int(rng() % unsigned(speakers));
        if (who == last)
            who = (who + 1) % speakers;
        last = who;
        const bool brief = rng() % 6 == 0;
        const int index = brief ? int(rng() % std::size(kShort)) : int(rng() % std::size(kSentences));
        const QString text = QString::fromLatin1(brief ? kShort[index] : kSentences[index]);
        const int key = who * 1000 + (brief ? 500 : 0) + index;
        std::vector<float> u = speak(said, gVoices[who], text, key);
        if (u.empty())
            continue;
        m.samples.insert(m.samples.end(), size_t(pause(rng) * kRate), 0.0f);
        const double start = double(m.samples.size()) / kRate;
        m.samples.insert(m.samples.end(), u.begin(), u.end());
        m.turns.push_back({who, start, double(m.samples.size()) / kRate});
    }
    m.samples.insert(m.samples.end(), kRate / 2, 0.0f);
    return m;
}

// Diarisation error rate over 10 ms frames, frames within 0.25 s of a reference boundary not scored, with the
// one-to-one mapping of found voices to speakers that gives the least error.
double errorRate(const std::vector<Turn>& ref, const std::vector<SpeakerNames::Turn>& hyp, double seconds)
{
    const int frames = int(seconds * 100) + 1;
    std::vector<int> r(frames, -1), h(frames, -1);
    std::vector<bool> scored(frames, true);
    for (const Turn& t : ref) {
        for (int f = int(t.start * 100); f < int(t.end * 100) && f < frames; ++f)
            r[f] = t.speaker;
        for (double edge : {t.start, t.end})
            for (int f = std::max(0, int((edge - 0.25) * 100)); f < std::min(frames, int((edge + 0.25) * 100)); ++f)
                scored[f] = false;
    }
    std::map<int, int> hypIndex;
    for (const auto& t : hyp)
        hypIndex.emplace(t.voice, int(hypIndex.size()));
    for (const auto& t : hyp)
        for (int f = std::max(0, int(t.start * 100)); f < int(t.end * 100) && f < frames; ++f)
            h[f] = hypIndex[t.voice];
    int refCount = 0;
    for (const Turn& t : ref)
        refCount = std::max(refCount, t.speaker + 1);
    const int hypCount = int(hypIndex.size());
    std::vector<std::vector<int>> overlap(size_t(hypCount), std::vector<int>(size_t(refCount), 0));
    int total = 0, missed = 0, falseAlarm = 0, both = 0;
    for (int f = 0; f < frames; ++f) {
        if (!scored[f])
            continue;
        if (r[f] >= 0)
            ++total;
        if (r[f] >= 0 && h[f] < 0)
            ++missed;
        if (r[f] < 0 && h[f] >= 0)
            ++falseAlarm;
        if (r[f] >= 0 && h[f] >= 0) {
            ++both;
            ++overlap[size_t(h[f])][size_t(r[f])];
        }
    }
    // Best assignment by search (at most 8 found voices).
    int best = 0;
    std::vector<bool> used(size_t(refCount), false);
    std::function<void(int, int)> search = [&](int i, int sum) {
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
    const int confusion = both - best;
    return total ? double(missed + falseAlarm + confusion) / total : 0;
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
    std::map<int, std::vector<float>> said;
    std::printf("speakers  meeting  minutes  DER     found  s/min\n");
    for (int n : counts) {
        double derSum = 0, audioMinutes = 0, seconds = 0;
        int hits = 0;
        for (int k = 0; k < meetings; ++k) {
            const Meeting m = compose(said, n, unsigned(n * 100 + k + 1));
            const QString movie = QDir(dir).filePath(QStringLiteral("%1meeting-%2-%3.mov").arg(gVoices == kAccents ? QStringLiteral("accents-") : QString()).arg(n).arg(k));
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
            std::printf("%8d  %7d  %7.1f  %5.1f%%  %5d  %5.2f\n", n, k + 1, minutes, der * 100, found, took / minutes);
            derSum += der;
            hits += found == n;
            audioMinutes += minutes;
            seconds += took;
        }
        if (meetings > 0) std::printf("%d speakers: mean DER %.1f%%, count right in %d of %d, %.2f s per minute of audio\n", n,
                    derSum / meetings * 100, hits, meetings, seconds / audioMinutes);
    }
    return 0;
}
