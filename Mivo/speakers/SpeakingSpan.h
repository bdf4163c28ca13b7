#pragma once
// One stretch in which the meeting page showed a participant speaking, and the stored form of a take's list of
// them (the meeting's speaking JSON). An empty name marks a blind stretch: the page could not be read (its window
// was minimised or covered).
//
// Thread rule: plain values and pure functions; any thread.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

struct SpeakingSpan {
    QString name;     // as the page's tile shows it; empty for a blind stretch
    double start = 0; // seconds from the take's start
    double end = 0;
    bool operator==(const SpeakingSpan&) const = default;
};

namespace SpeakingSpans {
// The named spans, in order.
[[nodiscard]] std::vector<SpeakingSpan> seen(const std::vector<SpeakingSpan>& spans);
// The blind spans, in order.
[[nodiscard]] std::vector<SpeakingSpan> blind(const std::vector<SpeakingSpan>& spans);

// A compact JSON array of {"name","start","end"} in the given order (the watcher hands them sorted by start).
// Non-finite times have no JSON form and are written as 0.
[[nodiscard]] QByteArray encode(const std::vector<SpeakingSpan>& spans);
// All or nothing: anything but an array of objects each with a string "name" and numbers "start" and "end" gives
// none; further keys are ignored.
[[nodiscard]] std::optional<std::vector<SpeakingSpan>> decode(const QByteArray& json);
} // namespace SpeakingSpans
