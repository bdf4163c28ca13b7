#pragma once
#include <QString>
#include <QStringList>

// Where this program's own shipped files lie, found from the program's own place so that one build runs from
// anywhere: an installed copy (<prefix>/bin/mivo) reads them from <prefix>/share/mivo/, a build tree
// (build/bin/Mivo) from the folder of the program itself, where the build puts them. The choice is the data
// folder's presence, never a path compiled in.
//
// Thread rule: any thread (after the application object exists, for the program's own folder).
namespace AppFolders {

// "<prefix>/share/mivo" of an installed program, relative to its "bin" folder.
inline constexpr const char* installedDataFolder = "../share/mivo";

// The folder of the program's shipped data (the sample meeting, the notices, the speaker models): the installed
// data folder when it exists, else the program's own folder.
[[nodiscard]] QString data();
// The same rule for a program lying in `programFolder`.
[[nodiscard]] QString dataFor(const QString& programFolder);
// A file or folder of the shipped data.
[[nodiscard]] QString dataPath(const QString& name);

// The folders a system-wide desktop entry of this program may lie in: "<prefix>/share/applications" beside the
// program, then those of $XDG_DATA_DIRS (default /usr/local/share:/usr/share), never the user's data home.
[[nodiscard]] QStringList systemApplicationFolders();
// The same for a program lying in `programFolder`, with `dataDirs` as $XDG_DATA_DIRS would give them.
[[nodiscard]] QStringList systemApplicationFoldersFor(const QString& programFolder, const QString& dataDirs);

} // namespace AppFolders
