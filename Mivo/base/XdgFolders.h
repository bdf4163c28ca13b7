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

// Creates the folder and any missing parents; true when it exists afterwards. For a folder of Mivo's own data
// use PrivateFiles::makeFolder (base/PrivateFiles.h), which makes it the user's alone.
bool ensure(const QString& path);

} // namespace XdgFolders
