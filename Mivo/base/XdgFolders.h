#pragma once
#include <QString>

// Where the application keeps its files on a freedesktop system. Any thread.
//
// The macOS places map as follows, keeping every file and folder name:
//   Application Support/<build>  ->  $XDG_DATA_HOME/<build>        (default ~/.local/share)
//   Library/Logs                 ->  $XDG_STATE_HOME/<build>       (default ~/.local/state)
//   user defaults of <app id>    ->  $XDG_CONFIG_HOME/<app id>.conf (default ~/.config)
//   the user's Trash             ->  $XDG_DATA_HOME/Trash
namespace XdgFolders {

QString dataHome();
QString stateHome();
QString configHome();
QString cacheHome();
QString home();
QString temporary();

// Creates the folder and any missing parents; true when it exists afterwards.
bool ensure(const QString& path);
// The same, and the folder itself (not its parents) is made owner-only (0700), also when it was there before:
// for the folders of the log and the reports, which hold meeting titles and people.
bool ensurePrivate(const QString& path);

} // namespace XdgFolders
