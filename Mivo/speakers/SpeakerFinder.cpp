/*
 * Turns a call track into voice turns that keep their voice numbers across windows. `listen` reads
 * the tuning, makes a runner and passes each window of the track through `diarise` into
 * `Listening::add`, which translates the window's own speaker ids into voice numbers for the whole
 * track. Windows must be added in track order, because the first one to bring a voice fixes its
 * number and its centroid. The state belongs to one call, and the runner is unloaded on a pool
 * thread afterwards.
 */
#include "speakers/SpeakerFinder.h"

#include "base/AppFolders.h"

#include "speakers/VoiceClusters.h"
#include "transcription/RecordingTracks.h"

#include <QDir>
#include <QRegularExpression>
#include <QThreadPool>
#include <cmath>
#include <limits>

namespace SpeakerFinder {
namespace {

bool hasSpace(const QString& piece)
{
    return std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isSpace(); });
}

std::optional<double> wholeNumber(const QString& piece)
{
    if (piece.isEmpty() || hasSpace(piece))
        return std::nullopt;
    bool ok = false;
    const double value = piece.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<int> wholeInteger(const QString& piece)
{
    // The pattern admits only a sign and digits; a number too large for an int passes it but then
    // fails in `toInt`, which gives none.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(piece).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = piece.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

Tuning Tuning::parse(const std::optional<QString>& value)
{
    if (!value)
        return {};
    // Empty pieces are dropped before the count, so "300,1,,1" has three pieces and gives the
    // defaults. "60,2,3,1" means 60 s windows, 2 and 3 workers and full redundancy. One unusable
    // number rejects all four values.
    const QStringList pieces = value->split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 4)
        return {};
    const auto window = wholeNumber(pieces[0]);
    const auto segmenters = wholeInteger(pieces[1]);
    const auto embedders = wholeInteger(pieces[2]);
    if (!window || !segmenters || !embedders)
        return {};
    // A window that is not finite or under a second would have the track reader hand out empty windows forever.
    if (!std::isfinite(*window) || *window < 1)
        return {};
    Tuning t;
    t.windowSeconds = *window;
    t.segmenterWorkers = *segmenters;
    t.embedderWorkers = *embedders;
    // Any other text here means false; it does not reject the value.
    t.fullRedundancy = pieces[3] == QLatin1String("1");
    return t;
}

Tuning Tuning::current()
{
    if (!qEnvironmentVariableIsSet("MIVO_SPEAKERS"))
        return {};
    return parse(qEnvironmentVariable("MIVO_SPEAKERS"));
}

QString folder()
{
    return AppFolders::dataPath(QStringLiteral("SpeakerModels"));
}

bool modelsPresent(const QString& root)
{
    for (const char* name : {"speaker_segmenter", "speaker_embedder", "speaker_clusterer"}) {
        const QDir dir(QDir(root).filePath(QString::fromLatin1(name)));
        // Hidden and system entries count too; an empty subfolder is treated like a missing one.
        if (!dir.exists() || dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
            return false;
    }
    return true;
}

bool isBundled()
{
    return true;
}

RunnerFactory standardRunner()
{
    return [](const Tuning& tuning) -> std::unique_ptr<Runner> {
        VoiceClusters::Options options;
        // One worker count serves the whole runner: the larger of the two, and at least 1, since
        // `parse` lets zero and negative counts through.
        options.workers = std::max({1, tuning.segmenterWorkers, tuning.embedderWorkers});
        return std::make_unique<VoiceClusters>(options);
    };
}

void Listening::add(const Diarisation& window, double offset)
{
    std::map<int, int> voiceOf;
    for (const auto& [speaker, centroid] : window.centroids) {
        std::optional<int> best;
        float bestDistance = std::numeric_limits<float>::infinity();
        // `heard.centroids` grows while this window's speakers are matched, so two speakers of one
        // window that lie close together can end up as the same voice.
        for (const auto& [voice, stored] : heard.centroids) {
            const float d = SpeakerNames::cosineDistance(stored, centroid);
            if (d < 0.5f && d < bestDistance) {
                best = voice;
                bestDistance = d;
            }
        }
        if (best) {
            // The stored centroid stays as it is, so a voice cannot drift from window to window.
            voiceOf[speaker] = *best;
        } else {
            voiceOf[speaker] = nextVoice;
            heard.centroids[nextVoice] = centroid;
            ++nextVoice;
        }
    }
    for (const Segment& segment : window.segments) {
        if (!segment.speaker)
            continue;
        // The new number is remembered for the rest of this window, so the speaker's later
        // segments share it. Without a centroid, no later window can match that voice.
        auto it = voiceOf.find(*segment.speaker);
        if (it == voiceOf.end())
            it = voiceOf.emplace(*segment.speaker, nextVoice++).first;
        // Widened to double before adding, which keeps precision on long tracks: 2.5 s into a
        // window at 600 s becomes 602.5.
        heard.turns.push_back({it->second, offset + double(segment.start), offset + double(segment.end)});
    }
}

Heard listen(const QString& path, std::optional<int> expected, std::stop_token stop)
{
    return listen(path, expected, standardRunner(), stop);
}

Heard listen(const QString& path, std::optional<int> expected, const RunnerFactory& makeRunner, std::stop_token stop)
{
    const Tuning tuning = Tuning::current();
    // Shared, because the unload task may still hold the runner after this call has returned. If
    // the factory throws, `release` does not exist yet and nothing is unloaded.
    std::shared_ptr<Runner> runner = makeRunner(tuning);
    // Whichever way the listening ends, the runner is released on another thread; nothing waits for it.
    struct Release {
        std::shared_ptr<Runner> runner;
        ~Release()
        {
            QThreadPool::globalInstance()->start([r = std::move(runner)] { r->unload(); });
        }
    } release{runner};
    Listening state;
    // The reader calls the lambda within this call, so its references to locals stay valid, and
    // `release` fires only after the last `diarise` has ended.
    TranscriptRedo::readCallTrack(
        path, tuning.windowSeconds, TranscriptRedo::Side::them,
        [&](const std::vector<float>& samples, double offset) { state.add(runner->diarise(samples, expected), offset); },
        stop);
    // The explicit move is needed: a member of a local object would otherwise be copied.
    return std::move(state.heard);
}

} // namespace SpeakerFinder
