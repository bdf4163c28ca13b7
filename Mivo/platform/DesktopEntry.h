#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The application's desktop entry and icon for the user: "<data home>/applications/<id>.desktop" and
// "<data home>/icons/hicolor/scalable/apps/<icon>.svg", so that the window, the tray item and notifications
// carry the product's name and icon. Written at launch when missing or different; the data home is
// $XDG_DATA_HOME, else ~/.local/share. An installed copy brings its own entry and icon in the system's folders:
// then nothing is written, and an entry this writer left earlier (a run from a build folder) is removed, so the
// launcher shows one Mivo, the installed one.
//
// Thread rule: any thread (files only).
namespace DesktopEntry {

struct Entry {
    QString id;         // the desktop file's name without ".desktop" (the application's bundle identifier)
    QString name;       // "Mivo"
    QString comment;
    QString exec;       // the program's absolute path
    QString iconName;   // "mivo"
    QByteArray iconSvg; // the icon's picture
};

// This program's entry: the build's id and name, the running executable, the icon name "mivo"; no icon picture.
[[nodiscard]] Entry application();
// The desktop file's text. The program path is quoted by the desktop entry rules.
[[nodiscard]] QString text(const Entry& entry);
// Writes both files when they differ from what is there; false (and a log line) when a file cannot be written.
// With an installed entry of the same id in one of `systemFolders` (AppFolders::systemApplicationFolders), writes
// nothing and removes the user's entry when this writer made it (every line but Exec as `text` writes it).
bool install(const Entry& entry, const QStringList& systemFolders);
// The installed entry of `id` in the first of `systemFolders` holding one; empty when none.
[[nodiscard]] QString installedEntry(const QString& id, const QStringList& systemFolders);
[[nodiscard]] QString dataHome();

} // namespace DesktopEntry
