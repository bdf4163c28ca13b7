#pragma once
// The developer echo tool ("--dev-echo recording.mov"): reads a stored take's call audio and its microphone as
// captured (the raw-microphone track when the movie has one), runs the 16 kHz echo remover over the microphone
// with the call as its far end, and transcribes the microphone twice — as read, and with the echo removed — so
// the two passes can be compared line by line.
//
// Thread rule: main thread, once per launch; blocks while the engine works.
#include "speech/WhisperPool.h"

#include <QString>
#include <QTextStream>
#include <vector>

namespace EchoTool {

// The call audio ("them") and the microphone as captured of a recording, 16 kHz mono each. Throws MivoError
// when the file cannot be read or has no such track.
struct Sides {
    std::vector<float> call;
    std::vector<float> mic;
};
[[nodiscard]] Sides read(const QString& recording);

// The microphone with the call's echo removed: 10 ms of each side at a time, over the shorter side's length (the
// last piece only when a sample follows it). Nothing when the remover cannot start.
[[nodiscard]] std::optional<std::vector<float>> removeEcho(const Sides& sides);

// Prints to `out`; the process's exit status (1 when the recording cannot be read, the remover cannot start or a
// pass failed, else 0). Tests pass their own engine options.
int run(const QString& recording, QTextStream& out, const WhisperPool::Options& engine = {});

} // namespace EchoTool
