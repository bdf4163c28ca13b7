#pragma once
#include <QString>
#include <vector>

// The user's Trash (the freedesktop Trash: "$XDG_DATA_HOME/Trash/files" with a matching
// "info/<name>.trashinfo" for every file).
//
// Thread rule: any thread; each call works on the file system synchronously.
class Trash {
public:
    struct Result {
        bool ok = false;
        QString path;  // the file's address in the Trash after a move or a rename
        QString error; // a readable reason when not ok
    };

    virtual ~Trash() = default;
    // Moves the file at `path` into the Trash; a failure comes back with its reason for the caller to log.
    virtual Result moveToTrash(const QString& path) = 0;
    // Gives a file already in the Trash the name `newName` (one path component), keeping its info record in
    // step. Fails when the name is taken.
    virtual Result renameInTrash(const QString& trashedPath, const QString& newName) = 0;
    // True when a file in the Trash folder of `trashedPath` already goes by `name`.
    [[nodiscard]] virtual bool isTaken(const QString& trashedPath, const QString& name) const = 0;

    // The process's Trash: the freedesktop one unless a test installed another.
    static Trash& shared();
    // Installs `trash` (not owned); nullptr goes back to the freedesktop Trash.
    static void setShared(Trash* trash);
};

// The home Trash of the freedesktop specification.
class FreedesktopTrash final : public Trash {
public:
    Result moveToTrash(const QString& path) override;
    Result renameInTrash(const QString& trashedPath, const QString& newName) override;
    [[nodiscard]] bool isTaken(const QString& trashedPath, const QString& name) const override;
    // "$XDG_DATA_HOME/Trash".
    [[nodiscard]] static QString homeTrash();
};
