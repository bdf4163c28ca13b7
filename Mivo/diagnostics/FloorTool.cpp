#include "diagnostics/FloorTool.h"

#include "base/MivoError.h"
#include "speakers/SpeakerFinder.h"
#include "transcription/TranscriptRedo.h"
#include "speakers/SpeakerFloor.h"
#include "speakers/SpeakerNames.h"
#include "speakers/SpeakingSpan.h"
#include "speakers/VoicePitch.h"
#include "speakers/MeetingPeople.h"
#include "speech/WhisperPool.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace FloorTool {
namespace {

void print(QTextStream& out, const QString& line)
{
    out << line << '\n';
    out.flush();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MivoError(QStringLiteral("Couldn't read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

} // namespace

Services standardServices()
{
    Services s;
    auto pool = std::make_shared<std::unique_ptr<WhisperPool>>();
    s.modelInstalled = [] { return WhisperPool::installed().has_value(); };
    s.loadModel = [pool] {
        *pool = std::make_unique<WhisperPool>();
        (*pool)->load(WhisperPool::defaultVariant, [](double) {});
    };
    s.transcribe = [pool](const QString& path) {
        const auto roles = TranscriptRedo::speakers(TranscriptRedo::audioTracks(path));
        if (std::none_of(roles.begin(), roles.end(), [](const auto& r) { return r.speaker == TranscriptRedo::Side::them; }))
            throw MivoError(QStringLiteral("This recording has no call audio."));
        return TranscriptRedo::transcribe(path, QStringLiteral("en"), **pool, [](double) {}).lines;
    };
    s.diarise = [](const QString& path, int expected) { return SpeakerFinder::listen(path, expected).turns; };
    s.read = [](const QString& path, double from, double to) { return VoicePitch::read(path, from, to); };
    if (const QString first = qEnvironmentVariable("MIVO_FIRST_NAME"); !first.isEmpty())
        s.firstName = first;
    return s;
}

int run(const QString& recording, const QString& spansPath, const std::optional<QString>& outputPath, QTextStream& out,
        const Services& services)
{
    using Speaker = TranscriptLine::Speaker;
    if (!services.modelInstalled()) {
        print(out, QStringLiteral("Whisper isn't downloaded on this computer"));
        return 1;
    }
    try {
        const auto decoded = SpeakingSpans::decode(readFile(spansPath));
        if (!decoded)
            throw MivoError(QStringLiteral("%1 is not a list of speaking spans.").arg(spansPath));
        const std::vector<SpeakingSpan> seen = SpeakingSpans::seen(*decoded);
        services.loadModel();
        const std::vector<TranscriptLine> lines = services.transcribe(recording);

        std::vector<SpeakingSpan> others;
        for (const SpeakingSpan& s : seen)
            if (!MeetingPeople::isYou(s.name, services.firstName))
                others.push_back(s);
        const std::vector<SpeakingSpan> kept = SpeakerNames::withoutYou(others, lines);
        const auto floor = SpeakerFloor::holders(kept, SpeakerFloor::speech(lines));
        const auto cuts = SpeakerFloor::cuts(lines, floor);

        std::vector<double> splits;
        if (!cuts.empty()) {
            if (services.diarise) {
                std::set<QString> names;
                for (const SpeakingSpan& s : kept)
                    names.insert(s.name);
                splits = SpeakerFloor::voiceChanges(services.diarise(recording, int(names.size())));
            }
            const auto confirmed = VoicePitch::confirmed(
                cuts, [&](double from, double to) { return services.read(recording, from, to); });
            splits.insert(splits.end(), confirmed.begin(), confirmed.end());
        }

        SpeakerFloor::Attribution result =
            SpeakerFloor::attribute(lines, floor, SpeakerFloor::Splitting::atVoiceChanges(splits));
        int timed = 0;
        for (const TranscriptLine& l : lines)
            timed += l.words.has_value();
        if (result.named >= 0.8 * result.total) {
            print(out, QStringLiteral("named %1 of %2 call lines · %3 timed").arg(result.named).arg(result.total).arg(timed));
        } else {
            std::map<QUuid, QString> known;
            for (const TranscriptLine& l : result.lines)
                if (l.speaker == Speaker::them && l.who)
                    known[l.id] = *l.who;
            const auto reader = [&](double from, double to) { return services.read(recording, from, to); };
            const auto pitched = VoicePitch::names(result.lines, known, reader, floor);
            print(out, QStringLiteral("Meet named %1 of %2; pitch named %3 more").arg(known.size()).arg(result.total).arg(pitched.size()));
            std::map<QUuid, QString> merged = known;
            for (const auto& [id, name] : pitched)
                merged[id] = name;
            for (TranscriptLine& l : result.lines) {
                if (l.speaker != Speaker::them)
                    continue;
                const auto it = merged.find(l.id);
                l.who = it == merged.end() ? std::nullopt : std::optional(it->second);
                l.voice.reset();
            }
            print(out, QStringLiteral("named %1 of %2 call lines · %3 timed").arg(merged.size()).arg(result.total).arg(timed));
        }
        for (const SpeakerFloor::Stretch& s : floor)
            print(out, QString::asprintf("  floor %6.1f\u2013%6.1f  ", s.start, s.end) + s.name +
                           QString::asprintf("  w%.2f", s.weight) + (s.anchored ? QStringLiteral(" anchored") : QString()));
        for (const TranscriptLine& l : result.lines) {
            const double at = l.words && !l.words->empty() ? l.words->front().s : l.start;
            const QString who = l.speaker == Speaker::me ? QStringLiteral("You") : l.who.value_or(QStringLiteral("Speaker"));
            print(out, QString::asprintf("%6.1f ", at) + who + QStringLiteral(": ") + l.text);
        }
        if (outputPath) {
            QSaveFile file(*outputPath);
            if (!file.open(QIODevice::WriteOnly) || file.write(TranscriptFile::encode(result.lines).json) < 0 || !file.commit())
                throw MivoError(QStringLiteral("Couldn't write %1: %2").arg(*outputPath, file.errorString()));
        }
    } catch (const std::exception& e) {
        print(out, QStringLiteral("failed: ") + friendly(e));
        return 1;
    }
    return 0;
}

} // namespace FloorTool
