#pragma once
// A stored file handed to the desktop's application under the name the user gave it. The library keeps files
// under generated names; a PDF opened from there would show that name in its viewer's title and tab. Opening
// goes through a link (or, across file systems, a copy) named for the resource in a private folder of its own.
//
// The name comes from outside (a dropped file, a rename): it never leaves its folder (no separators, no leading
// dots, no control characters) and keeps the stored file's extension, so the desktop picks the same application.
//
// Thread rule: any thread (file-system work only).
#include <QString>
#include <optional>

namespace NamedOpening {

// `name` made a safe file name ending in the extension of `storedPath`; the stored file's own name when nothing
// of `name` is left.
[[nodiscard]] QString fileName(const QString& name, const QString& storedPath);

// The path to open: `storedPath` under `fileName(name, storedPath)` in `folder`/`resourceId` (made the user's
// alone), a hard link where the file system allows one, else a copy. An earlier one of the same resource is
// replaced. None when neither could be made (the caller opens the stored file).
[[nodiscard]] std::optional<QString> prepare(const QString& storedPath, const QString& name, const QString& folder,
                                             const QString& resourceId);

// The folder `prepare` works in: "Opened" in this program's cache folder.
[[nodiscard]] QString folder();

} // namespace NamedOpening
