#pragma once
#include <QString>

// FFmpeg's description of an error code (av_strerror).
[[nodiscard]] QString ffmpegErrorText(int code);

// FFmpeg's own log stays quiet: every failure is reported through our own errors. Any thread; once per process is enough.
void ffmpegQuietLogs();

// Why FFmpeg's libraries could not be opened, or empty when they are open. Opens them on the first call.
[[nodiscard]] QString ffmpegLibrariesError();
