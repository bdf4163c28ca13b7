#pragma once
// The crash report files of this application: one file per crash, written by the fatal-signal handler (there is
// no per-user crash reporter on Linux) in the two-object form of the system crash reports: a header object on
// the first line, a body object after it. Only read here, never changed, moved or deleted.
//
// Thread rule: any thread; nothing is cached.
#include "diagnostics/CrashReport.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace CrashFiles {

// "DiagnosticReports" in the build's state folder ($XDG_STATE_HOME/<build>).
[[nodiscard]] QString folder();

// This build's reports modified less than 7 days before `now` (later dates count), newest first. Never fails.
[[nodiscard]] std::vector<CrashReport> recent(const QDateTime& now, const QString& folder = CrashFiles::folder(),
                                              const QString& bundle = QString());

// One file's report of kind crash, or none when `text` is not a crash report of `bundle`. A file without an
// incident id gets one derived from `fileName` and the text, so every reading gives the same id.
[[nodiscard]] std::optional<CrashReport> parse(const QString& text, const QString& bundle, const QDateTime& date,
                                               const QString& fileName = QString());

} // namespace CrashFiles
