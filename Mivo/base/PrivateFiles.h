#pragma once
// The one rule for Mivo's own files (the library, the log, the settings, the search index and models, the crash
// reports, the drag copies): they hold meetings, transcripts, names and recordings, so folders are the user's alone
// (0700) and files readable and writable by the user alone (0600). Programs the same user runs (the file manager,
// an application a file is opened in, a drop target) still read them. Files the user saves somewhere of their own
// choosing (a copy of a recording in Downloads) are theirs and keep the usual mode.
//
//     PrivateFiles::makeFolder(media);          // before writing into it
//     QSaveFile out(path);
//     PrivateFiles::open(out);                  // the file is 0600 from its first byte
//     PrivateFiles::narrowTree(library);        // once at launch: what an earlier version left readable
//
// Any thread. Nothing here follows a symbolic link or changes what another user owns.
#include <QFileDevice>
#include <QString>

class QSaveFile;

namespace PrivateFiles {

// Read and write for the owner alone: what every file gets.
inline constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Whether the folder may be reached through a symbolic link: a library moved to another disk and linked back is
// followed; a folder in a place other users write to (the temporary folder) must be a folder of its own.
enum class Link { follow, refuse };
// Creates the folder and any missing parents as 0700 and narrows the folder itself to 0700 when it was there
// before (parents that were there are left as they are). False when it cannot be made or narrowed, when the path
// names something that is not a folder, or a folder of another user.
bool makeFolder(const QString& path, Link link = Link::follow);
// Narrows one existing file or folder (0600 or 0700); true when it is narrow afterwards or is not there. A link
// is left alone (true), as is an entry of another user (false).
bool narrow(const QString& path);
// Makes an empty file 0600 when none is there (never replacing one), else narrows the one there; true when the
// file is there and narrow afterwards.
bool makeFile(const QString& path);
// Opens the save file for writing and makes what it writes 0600 (an existing file's wider mode is not carried
// over); false, with the file's error, when it cannot be opened.
bool open(QSaveFile& file);
// Narrows the folder and everything below it: folders 0700, files 0600. Links are neither followed nor changed.
// Returns how many entries could not be narrowed (0 when all are, or when the folder is not there).
int narrowTree(const QString& root);

} // namespace PrivateFiles
