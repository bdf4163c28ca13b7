#pragma once
// The first run's steps and their stored numbers (`Settings::onboardingStep`), and the one rule that turns a
// requested number into a step. The first three are full-window pages; the later ones are cards over the
// application.
//
//     OnboardingSteps::resolve(3, Step::access);    // the tour
//     OnboardingSteps::current(7);                  // welcome: a number that names no step reads as welcome
//
// Pure functions; any thread.
#include <QString>
#include <array>
#include <optional>

namespace OnboardingSteps {

enum class Step { welcome = 0, account = 1, access = 2, tour = 3, appearance = 4, ready = 6 };

inline constexpr std::array<Step, 6> allCases{Step::welcome, Step::account, Step::access,
                                              Step::tour,    Step::appearance, Step::ready};
inline constexpr std::array<Step, 3> pages{Step::welcome, Step::account, Step::access};

[[nodiscard]] constexpr int number(Step step) { return int(step); }
// The step stored under `n`; none for a number of no step (negative, 5, 7 or more).
[[nodiscard]] std::optional<Step> fromNumber(qint64 n);
// The stored number read as a step, no step counting as welcome.
[[nodiscard]] Step current(qint64 stored);
[[nodiscard]] bool isPage(Step step);
// The case name ("welcome", "account", ...).
[[nodiscard]] QString caseName(Step step);
// The first step whose case name is `name`; none when no case has it.
[[nodiscard]] std::optional<Step> named(const QString& name);
// The step a move to `n` from `from` lands on: `n` clamped into 0...6; a stored number gives its step, any other
// the next step in the direction of the move.
[[nodiscard]] Step resolve(qint64 n, Step from);

} // namespace OnboardingSteps
