#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <source_location>
#include <vector>

// The behaviour self-checks of the preview run. Each check states one rule as a sentence (its failure message)
// and fixes it with exact inputs and expected values. The first check that fails ends the process: the report
// "CHECK FAILED at <file>:<line> — <message>" goes to standard error in one write and the exit status is 1.
// Check groups come with their subsystems and register their rule group's number (102 the crash reports … 127
// Home and the calendar); runOrder() puts them in the run's fixed order.
//
// Thread rule: main thread only.
namespace CheckRunner {

// The file identifier every check of the developer modes reports.
inline constexpr const char* checkFile = "Mivo/PreviewRenderer";
// Written after the last check.
inline constexpr const char* successLine =
    "History, notch resize, teleprompter, recording visibility and parked-feature checks passed.";
// Written instead when no group of checks is in this build: nothing was checked, so nothing passed.
inline constexpr const char* noChecksLine = "No behaviour checks ran: no check group is in this build.";

// A list as failure messages write it: each item in double quotes, ", " between, in brackets (["a", "b"]).
[[nodiscard]] QString printed(const QStringList& items);

// The report text, line feed included; an empty message adds no dash.
[[nodiscard]] QString failureReport(const QString& message, const char* file, unsigned line);

// Writes the report and ends the process with status 1. Never returns. The line defaults to the caller's.
[[noreturn]] void preconditionFailure(const QString& message, const char* file = checkFile,
                                      unsigned line = std::source_location::current().line());
// Returns at once when `condition` holds; otherwise builds the message (only then) and fails.
void precondition(bool condition, const std::function<QString()>& message, const char* file = checkFile,
                  unsigned line = std::source_location::current().line());

struct Group {
    int step = 0; // the rule group's number
    QString name;
    std::function<void()> run;
    // The rows of the rule group that run apart from its first ones (the whiteboard's eraser and the meeting
    // history after the summaries; the stored-settings row after Home and the calendar).
    bool later = false;
};
// The place of a group in the run: 1 for the crash-report rules … 28 for the stored-settings row. A number the
// run does not list runs after every listed one, in number order.
[[nodiscard]] int runOrder(int step, bool later = false);
// Adds a group of checks at its place in the run order (a later group with the same place runs after).
void addGroup(Group group);
// The groups in run order.
[[nodiscard]] std::vector<Group> groups();
// Runs every registered group (or `groups` when given), then writes the success line to standard output, or
// noChecksLine when there was no group with checks to run.
void verifyBehavior();
void verifyBehavior(const std::vector<Group>& groups);

} // namespace CheckRunner

// A check in place: the message is built only when the condition is false; the line is the check's own.
#define MIVO_CHECK(condition, message)                                                                           \
    CheckRunner::precondition((condition), [&]() -> QString { return QString(message); }, CheckRunner::checkFile, \
                              __LINE__)
