#pragma once
// The value records of speaker naming and their stored forms: diarised turns, a meeting's voices (stored as the
// meeting's voices JSON), the people who may own a voice, and the voiceprint bytes with the small embedding
// operations that compare them.
//
// Thread rule: plain values and pure functions; any thread.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace SpeakerNames {

// One stretch of the call track spoken by one diarised voice; seconds from the take's start.
struct Turn {
    int voice = 0;
    double start = 0;
    double end = 0;
    bool operator==(const Turn&) const = default;
};

// One diarised voice of a meeting, named or not.
struct Voice {
    int id = 0;     // what the lines' `voice` carries; unique within a meeting
    int number = 0; // shown as "Speaker <number>": 2 for the first voice that spoke, then 3, 4 ...
    std::optional<QString> email;
    // How the name was found: "voice", "introduction", "invite", "meeting", "you"; none when unnamed.
    std::optional<QString> how;
    std::optional<QString> heardName; // a self-introduced name no invitee matched
    std::vector<float> centroid;      // may be empty
    bool operator==(const Voice&) const = default;
};

// A person who may own a voice.
struct Candidate {
    QString email;     // lower-case, as the library keeps it
    QString firstName; // as shown
    std::optional<std::vector<float>> voiceprint;
    bool operator==(const Candidate&) const = default;
};

// A stored voiceprint: little-endian binary32 values, 4 bytes each, no header. Absent, empty or a byte count that
// is not a multiple of 4 gives none.
[[nodiscard]] std::optional<std::vector<float>> decode(const std::optional<QByteArray>& bytes);
// The stored form `decode` reads.
[[nodiscard]] QByteArray encode(const std::vector<float>& vector);
// Scaled to unit length; empty or all-zero input is returned unchanged.
[[nodiscard]] std::vector<float> normalised(std::vector<float> vector);
// 1 − cosine similarity over the shorter length, summed in 32-bit float; 1 when either side has no length.
[[nodiscard]] float cosineDistance(const std::vector<float>& a, const std::vector<float>& b);

// A person's voiceprint after learning a voice's centroid: 0.7 of the stored print and 0.3 of the normalised
// centroid, normalised; the normalised centroid alone when nothing is stored or the lengths differ.
[[nodiscard]] std::vector<float> learned(const std::optional<std::vector<float>>& old, const std::vector<float>& centroid);

// The voices JSON of a meeting: a compact array of {"id","number","email"?,"how"?,"heardName"?,"centroid"}.
namespace VoicesJSON {
// None when a centroid value is not finite (JSON has no form for it; nothing is written then).
[[nodiscard]] std::optional<QByteArray> encode(const std::vector<Voice>& voices);
// All or nothing: a missing or mistyped "id", "number" or "centroid" anywhere gives none; null or missing
// "email", "how" and "heardName" are absent; other keys are ignored.
[[nodiscard]] std::optional<std::vector<Voice>> decode(const QByteArray& json);
} // namespace VoicesJSON

} // namespace SpeakerNames
