#include "diagnostics/SpeakerTool.h"

#include <QElapsedTimer>
#include <map>

namespace SpeakerTool {

Services standardServices()
{
    Services s;
    s.bundled = [] { return SpeakerFinder::isBundled(); };
    s.listen = [](const QString& path, std::optional<int> expected) { return SpeakerFinder::listen(path, expected); };
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    s.seconds = [clock] { return double(clock->nsecsElapsed()) / 1e9; };
    return s;
}

int run(const QString& recording, std::optional<int> expected, QTextStream& out, const Services& services)
{
    const auto print = [&](const QString& line) {
        out << line << '\n';
        out.flush();
    };
    if (!services.bundled()) {
        print(QStringLiteral("This build has no speaker models"));
        return 1;
    }
    const double started = services.seconds();
    SpeakerFinder::Heard heard;
    try {
        heard = services.listen(recording, expected);
    } catch (const std::exception& e) {
        print(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    std::map<int, double> spoken;
    for (const SpeakerNames::Turn& turn : heard.turns)
        spoken[turn.voice] += turn.end - turn.start;
    const auto took = qint64(services.seconds() - started);
    print(QStringLiteral("voices: %1 · turns: %2 · took %3 s").arg(spoken.size()).arg(heard.turns.size()).arg(took));
    for (const auto& [voice, seconds] : spoken)
        print(QString::asprintf("  voice %d: %.0f s", voice, seconds));
    for (size_t i = 0; i < heard.turns.size() && i < 40; ++i) {
        const SpeakerNames::Turn& t = heard.turns[i];
        print(QString::asprintf("  %6.1f\u2013%6.1f  voice %d", t.start, t.end, t.voice));
    }
    return 0;
}

} // namespace SpeakerTool
