#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// The application the desktop opens a file with by default (the MIME defaults of xdg-mime), and the names its
// windows are known by: the desktop entry's StartupWMClass and its program's name.
//
// Thread rule: any thread; it waits up to 3 s for xdg-mime, so callers on the main thread ask once per file.
namespace DefaultApplication {

struct App {
    QString id;          // the desktop entry's name without ".desktop"
    QStringList classes; // lower-case window classes and program name, most specific first
};

[[nodiscard]] std::optional<App> forFile(const QString& path);

// The first line a desktop command prints (xdg-mime, xdg-settings), trimmed; empty when it fails or does not
// answer within 3 s. A command that does not answer in time is ended and waited for, never left running.
[[nodiscard]] QString firstLineOf(const QString& program, const QStringList& arguments);

} // namespace DefaultApplication
