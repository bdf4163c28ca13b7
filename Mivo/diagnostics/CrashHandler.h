#pragma once
// The fatal-signal handler: on a segmentation fault, bus error, illegal instruction, floating-point error,
// abort or trap it writes one crash report file (the header and body objects CrashFiles reads) into the crash
// folder, then lets the signal's default action end the process.
//
// Thread rule: install once, on the main thread, early in the launch. The handler itself runs on the faulting
// thread, on an alternate stack, and allocates nothing: every text it needs is prepared at install.
#include <QString>

namespace CrashHandler {

struct Options {
    QString folder;   // where report files go; made by the first report
    QString bundle;   // the header's "bundleID"
    QString version;  // "app_version"
    QString build;    // "build_version"
    QString system;   // the body's "osVersion" "train"
};
// The standard options: CrashFiles::folder(), this build's identifier, version and system.
Options standardOptions();

// Installs the handler (and a message handler that keeps the last fatal message for the report). Later calls
// replace the options. The folder is made owner-only (0700; reports are written 0600), and the ".part" files of
// processes that no longer run (killed while they wrote a report) are removed.
void install(const Options& options = standardOptions());
// The ".part" files in `folder` whose process no longer runs are removed; those of running processes stay.
void removeLeftParts(const QString& folder);

// The report's file name prefix and extension: "Mivo-<seconds since 1970>-<pid>.ips".
inline constexpr const char* filePrefix = "Mivo-";

} // namespace CrashHandler
