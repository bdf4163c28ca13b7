#pragma once
// Opens a file, a folder or a web address with the desktop's default application through xdg-open, and says how
// it went. xdg-open answers with its exit status (0 opened, 2 a file that is not there, 3 nothing on this
// computer opens that kind of address, 4 the application failed); Qt's own opening only says that xdg-open
// started, so a file with no application for its type opened nothing and said nothing.
//
// Thread rule: main thread only. `done` runs once on the main thread: when xdg-open ends, or after `answerMs`
// while it still runs (on a desktop it does not know, xdg-open stays with the program it started): that counts
// as opened, and the opener is left running.
#include <QString>
#include <QUrl>
#include <functional>

namespace DesktopOpener {

enum class Outcome { opened, noApplication, missing, failed };

struct Options {
    QString program = QStringLiteral("xdg-open");
    int answerMs = 4000;
};

// The outcome of xdg-open's exit status.
[[nodiscard]] Outcome fromExitCode(int code);

void open(const QUrl& address, std::function<void(Outcome)> done = {}, const Options& options = {});

} // namespace DesktopOpener
