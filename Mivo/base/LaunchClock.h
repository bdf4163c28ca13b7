#pragma once
// Timestamps of the launch's steps, as debug lines of the launch area ("mivo.launch.debug=true" shows them).
//
// Thread rule: main thread only.
#include <QString>

namespace LaunchClock {
// Starts the clock (the first call does; later ones leave it running).
void start();
// One debug line "launch +N ms: <step>", N since start().
void mark(const QString& step);
} // namespace LaunchClock
