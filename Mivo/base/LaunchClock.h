#pragma once
// Timestamps of the launch's steps, as debug lines of the launch area ("mivo.launch.debug=true" shows them).
//
// Thread rule: main thread only, but frameDrawn (any thread).
#include <QString>

namespace LaunchClock {
// Starts the clock (the first call does; later ones leave it running).
void start();
// One debug line "launch +N ms: <step>", N since start().
void mark(const QString& step);
// When the launch's debug lines are shown: watches the calling thread's event loop for the next `forMs` and then
// writes one debug line with the longest time it did not answer (a timer's tick that came late), the figure the
// window bench reads after the first frame. Each stall of more than a frame's time gets a line of its own too, with
// the steps marked and the frames drawn during it, so the longest block is known by name. Nothing otherwise.
void watchStalls(int forMs);
// Counts a frame drawn (named in the line of the stall it was drawn in). Any thread.
void frameDrawn();
} // namespace LaunchClock
