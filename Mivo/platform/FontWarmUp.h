#pragma once
// The desktop's font configuration (fontconfig) read on a worker thread while the application starts. The first
// text the main window lays out would otherwise wait on the interface thread for fontconfig to parse its
// configuration files and open its font caches, which no part of the start before it needs.
//
// fontconfig's configuration is safe to load from any thread: Qt's own first use finds it loaded and returns at
// once, or, should Qt come first, loads it itself (the later of the two loads is dropped by fontconfig). Nothing
// waits for the worker.
//
// Thread rule: any thread, once per process (a second call does nothing).
namespace FontWarmUp {
void start();
} // namespace FontWarmUp
