#pragma once
// Sample crash and freeze reports for the renders and the self-checks of the crash-report screens.
//
// Thread rule: any thread; every call builds new values with the current date.
#include "diagnostics/CrashReport.h"

#include <vector>

namespace CrashSamples {
// A crash ("c1") and a freeze ("f1") of version 1.0 (17) on Debian 12, a ThinkPad X1 Carbon Gen 9 with 8 GB.
[[nodiscard]] std::vector<CrashReport> fixtures();
// The crash report file of the self-checks (header and body lines), as the crash handler writes it.
[[nodiscard]] QString crashFile();
} // namespace CrashSamples

namespace DiagnosticsChecks {
// The crash and freeze report checks, first of the self-check groups.
void registerGroup();
void run();
} // namespace DiagnosticsChecks
