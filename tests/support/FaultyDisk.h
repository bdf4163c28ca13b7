#pragma once
// A disk that fails as a user's disk does, for SQLite: a file system of its own ("mivo-faulty-disk", registered
// once, over the system's "unix" one) that passes every call through, counts the reads, writes and locks of each
// file, and fails the Nth of them with a chosen error: an I/O error midway through a read, a short read (the file
// ends before the page it claims), a lock another process holds, a disk that fills during a write.
//
// While a FaultyDisk lives it is the default, so every connection opened meanwhile (the store's, its page check's,
// another program's) goes through it; a connection opened before it does not. A connection keeps the file system it
// opened with: once the FaultyDisk is gone, its files still pass through here, with no fault armed.
//
// Basic usage:
//
//     FaultyDisk disk;                       // before the store opens
//     auto store = std::make_unique<MeetingStore>(options);
//     store->opened();                       // the page check's reads are over
//     disk.fail(store->storePath(), FaultyDisk::read, 40, SQLITE_IOERR_READ);  // the 40th read from now
//     ...                                    // the read that meets it returns the error
//     disk.clear();                          // sound again
//
// Thread rule: any thread (the page check reads on a worker); the counts and faults are behind one lock.
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <sqlite3.h>

class FaultyDisk {
public:
    // What is counted and may fail: xRead, xWrite, xSync, xLock (a step up to a shared, reserved or exclusive lock
    // of the file) and xShmLock (taking a lock of the write-ahead log's shared memory, which a read of a WAL file
    // takes instead of a file lock; counted on the database file). Truncations and unlocks never fail.
    enum Op { read, write, sync, lock, shmLock, opCount };

    static inline const char* const name = "mivo-faulty-disk";

    FaultyDisk()
    {
        registerOnce();
        sqlite3_vfs_register(&state().vfs, 1);
        clear();
    }
    ~FaultyDisk()
    {
        clear();
        sqlite3_vfs_register(state().real, 1);
    }
    FaultyDisk(const FaultyDisk&) = delete;
    FaultyDisk& operator=(const FaultyDisk&) = delete;

    // The `nth` (from 1) `op` of the file at `path` from now fails with `error`, and so do the `times - 1` after it
    // (0: every one from then on). The counts start again from zero. For a short read (SQLITE_IOERR_SHORT_READ)
    // the first `kept` bytes of the real read are handed back and the rest is zeros, as SQLite asks of a read
    // past the end of a file. One fault at a time; a new one replaces the last.
    void fail(const QString& path, Op op, int nth, int error, int times = 1, int kept = 0)
    {
        std::lock_guard lock(state().mutex);
        state().counts.clear();
        state().fault = Fault{canonical(path), op, nth, error, times, kept};
        state().delivered = 0;
    }
    // No fault armed; the counts start again from zero.
    void clear()
    {
        std::lock_guard lock(state().mutex);
        state().counts.clear();
        state().fault = Fault{};
        state().delivered = 0;
    }
    // How many times `op` reached the file at `path` since the last fail() or clear(), failed ones included.
    [[nodiscard]] int count(const QString& path, Op op) const
    {
        std::lock_guard lock(state().mutex);
        const auto found = state().counts.find(canonical(path));
        return found == state().counts.end() ? 0 : found->second[op];
    }
    // How many calls failed by the armed fault.
    [[nodiscard]] int delivered() const
    {
        std::lock_guard lock(state().mutex);
        return state().delivered;
    }

    // The write-ahead log of a store file.
    static QString walOf(const QString& path) { return path + QStringLiteral("-wal"); }

private:
    struct Fault {
        QString path;
        Op op = opCount;
        int nth = 0;
        int error = SQLITE_OK;
        int times = 1;
        int kept = 0;
    };
    struct File {
        sqlite3_file base;   // must come first: SQLite sees this struct as its sqlite3_file
        sqlite3_file* real;  // the unix file, in the same allocation after this struct
        QString* path;       // canonical, or nullptr for a file without a name (a temporary one)
    };
    struct State {
        std::mutex mutex;
        sqlite3_vfs vfs{};
        sqlite3_vfs* real = nullptr;
        sqlite3_io_methods methods{};
        std::map<QString, std::array<int, opCount>> counts;
        Fault fault;
        int delivered = 0;
    };

    static State& state()
    {
        static State s;
        return s;
    }

    // The same text for a path whatever spelling reaches it: the folder resolved, the name kept (a -wal file may
    // not exist yet).
    static QString canonical(const QString& path)
    {
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    }

    // Counts `op` on `file`; the error to return when the armed fault is due, else SQLITE_OK (and `kept` set).
    static int due(const File* file, Op op, int* kept = nullptr)
    {
        if (!file->path)
            return SQLITE_OK;
        std::lock_guard lock(state().mutex);
        auto& counts = state().counts[*file->path];
        const int n = ++counts[op];
        const Fault& f = state().fault;
        if (f.op != op || f.path != *file->path || n < f.nth || (f.times > 0 && n >= f.nth + f.times))
            return SQLITE_OK;
        ++state().delivered;
        if (kept)
            *kept = f.kept;
        return f.error;
    }

    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static File* own(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

    static int xClose(sqlite3_file* f)
    {
        const int rc = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
        delete own(f)->path;
        own(f)->path = nullptr;
        return rc;
    }
    static int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
    {
        int kept = 0;
        const int error = due(own(f), read, &kept);
        if (error == SQLITE_OK)
            return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
        if (error == SQLITE_IOERR_SHORT_READ) {
            const int rc = real(f)->pMethods->xRead(real(f), buffer, amount, offset);
            if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
                return rc;
            std::memset(static_cast<char*>(buffer) + std::min(kept, amount), 0, size_t(amount - std::min(kept, amount)));
        }
        return error;
    }
    static int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
    {
        const int error = due(own(f), write);
        return error == SQLITE_OK ? real(f)->pMethods->xWrite(real(f), buffer, amount, offset) : error;
    }
    static int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
    static int xSync(sqlite3_file* f, int flags)
    {
        const int error = due(own(f), sync);
        return error == SQLITE_OK ? real(f)->pMethods->xSync(real(f), flags) : error;
    }
    static int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
    static int xLock(sqlite3_file* f, int level)
    {
        const int error = due(own(f), lock);
        return error == SQLITE_OK ? real(f)->pMethods->xLock(real(f), level) : error;
    }
    static int xUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
    static int xFileControl(sqlite3_file* f, int op, void* arg)
    {
        // The file system's name as SQLite reports it: this one's over the real one's.
        const int rc = real(f)->pMethods->xFileControl(real(f), op, arg);
        if (op == SQLITE_FCNTL_VFSNAME && rc == SQLITE_OK) {
            char** out = static_cast<char**>(arg);
            char* named = sqlite3_mprintf("%s/%z", name, *out);
            *out = named;
        }
        return rc;
    }
    static int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    static int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
    {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    }
    static int xShmLock(sqlite3_file* f, int offset, int n, int flags)
    {
        if (flags & SQLITE_SHM_LOCK) {
            const int error = due(own(f), shmLock);
            if (error != SQLITE_OK)
                return error;
        }
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    }
    static void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }

    static int xOpen(sqlite3_vfs* vfs, const char* fileName, sqlite3_file* f, int flags, int* outFlags)
    {
        sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
        File* file = own(f);
        file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
        file->path = nullptr;
        file->base.pMethods = nullptr;
        const int rc = base->xOpen(base, fileName, file->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            // SQLite calls no xClose after a failed open: a real file left half open is closed here.
            if (file->real->pMethods)
                file->real->pMethods->xClose(file->real);
            return rc;
        }
        if (fileName)
            file->path = new QString(canonical(QString::fromUtf8(fileName)));
        file->base.pMethods = &state().methods;
        return rc;
    }

    static void registerOnce()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            State& s = state();
            s.real = sqlite3_vfs_find("unix");
            s.vfs = *s.real;
            s.vfs.iVersion = std::min(s.real->iVersion, 3);
            s.vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
            s.vfs.pNext = nullptr;
            s.vfs.zName = name;
            s.vfs.pAppData = s.real;
            s.vfs.xOpen = xOpen;
            // The other file-system calls (names, access, delete, randomness, time) are the real ones'; they
            // take the file system they were called through only to read its app data, which none of them use
            // in the unix file system.
            sqlite3_io_methods& m = s.methods;
            m.iVersion = 2; // shared memory, no memory mapping: every page is read through xRead
            m.xClose = xClose;
            m.xRead = xRead;
            m.xWrite = xWrite;
            m.xTruncate = xTruncate;
            m.xSync = xSync;
            m.xFileSize = xFileSize;
            m.xLock = xLock;
            m.xUnlock = xUnlock;
            m.xCheckReservedLock = xCheckReservedLock;
            m.xFileControl = xFileControl;
            m.xSectorSize = xSectorSize;
            m.xDeviceCharacteristics = xDeviceCharacteristics;
            m.xShmMap = xShmMap;
            m.xShmLock = xShmLock;
            m.xShmBarrier = xShmBarrier;
            m.xShmUnmap = xShmUnmap;
            sqlite3_vfs_register(&s.vfs, 0);
        });
    }
};
