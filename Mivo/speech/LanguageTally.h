#pragma once
#include <QString>
#include <map>
#include <optional>

// The weighted vote that settles the spoken language from repeated automatic detections. A plain value; owners
// start a new vote by replacing the tally with an empty one.
//
// Thread rule: a value; changed only by its owner.
struct LanguageTally {
    std::map<QString, double> weights; // code -> summed seconds × confidence; never holds "ur"
    double seconds = 0;

    void add(const QString& code, double confidence, double seconds);
    [[nodiscard]] std::optional<QString> leader() const;
    [[nodiscard]] std::optional<QString> decided() const;
    bool operator==(const LanguageTally&) const = default;
};
