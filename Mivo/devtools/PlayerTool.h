#pragma once
// "--dev-player <movie> [--seek seconds] [--play]": a window with the recording player over a movie file, its
// action row and its keys (Space plays or pauses, Left and Right skip 10 s), until the window closes. For trying
// the player and looking at it before a page hosts it.
//
// Thread rule: main thread, once per launch, after the application object exists.
#include <QStringList>
#include <optional>

namespace PlayerTool {

[[nodiscard]] bool wanted(const QStringList& arguments);
// Runs the window; the exit status (2 when the movie argument is missing).
int run(const QStringList& arguments);

} // namespace PlayerTool
