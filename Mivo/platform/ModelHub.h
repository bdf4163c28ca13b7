#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Client of the public model hub, sharing the hub's local cache with its other clients:
//   <cache>/models--<owner>--<name>/refs/<branch>            the commit a branch pointed at when last fetched
//   <cache>/models--<owner>--<name>/blobs/<etag>             file contents, named by their SHA-256 (large files)
//   <cache>/models--<owner>--<name>/snapshots/<commit>/<path>  links into blobs/
// where <cache> is $HF_HUB_CACHE, else $HF_HOME/hub, else ~/.cache/huggingface/hub.
//
// Downloads go to "blobs/<etag>.incomplete" and are renamed into place once complete and checked; an interrupted
// download resumes from the bytes already there. Repository ids, revisions and file paths that come from outside
// are checked before they touch a URL or a path (owner/name of plain characters, commits of 40 hex digits, paths
// of plain components).
//
// Thread rule: any thread; the network calls block their caller (each runs its own event loop), so never call
// them on the main thread of a running interface. The progress function runs on the calling thread.
class ModelHub {
public:
    struct Options {
        QString endpoint;  // empty: $HF_ENDPOINT, else the public hub
        QString cacheRoot; // empty: as described above
        int timeoutMs = 30000; // without any bytes arriving
        // Asked as bytes arrive and every 100 ms (on the calling thread); true ends the request at once with a
        // NetworkError, keeping the partial file.
        std::function<bool()> cancelled;
    };

    struct File {
        QString path;   // inside the repository, "/"-separated
        qint64 size = -1;
        QString sha256; // lower-case hex of the content when the hub publishes it (large files), else empty
        QString oid;    // the hub's object id (the cache blob name): the SHA-256 for large files, else git's
    };

    struct Revision {
        QString commit; // 40 hex digits
        std::vector<File> files;
    };

    ModelHub();
    explicit ModelHub(Options options);

    [[nodiscard]] const QString& endpoint() const { return m_endpoint; }
    [[nodiscard]] const QString& cacheRoot() const { return m_cacheRoot; }
    [[nodiscard]] static QString defaultCacheRoot();

    [[nodiscard]] static bool isValidRepository(const QString& repo);
    [[nodiscard]] static bool isValidCommit(const QString& commit);
    [[nodiscard]] static bool isValidFilePath(const QString& path);

    // "models--owner--name" inside the cache root.
    [[nodiscard]] QString repositoryFolder(const QString& repo) const;
    // Every snapshot folder of the repository, in directory-listing order; none when the folder is missing.
    [[nodiscard]] QStringList snapshots(const QString& repo) const;
    // The commit a revision names in the cache: itself when it is a commit with a snapshot, else refs/<revision>.
    [[nodiscard]] std::optional<QString> cachedCommit(const QString& repo, const QString& revision) const;
    // The snapshot's copy of a file when it exists.
    [[nodiscard]] std::optional<QString> cachedFile(const QString& repo, const QString& revision,
                                                    const QString& path) const;
    // The blob name behind a snapshot file (the hub's object id), or empty when it is no link into blobs/.
    [[nodiscard]] static QString blobNameOf(const QString& snapshotFile);

    // The commit and file list of a revision, from the hub. Throws NetworkError or MivoError.
    [[nodiscard]] Revision revision(const QString& repo, const QString& revision) const;
    // What the caller knows a file must be, from its own record rather than from the hub: its bytes and the
    // SHA-256 of its content. A pinned file's blob is named by that SHA-256.
    struct Pin {
        qint64 size = -1; // -1: the size is not pinned (the hub's listing is used)
        QString sha256;   // 64 lower-case hex digits
    };

    // Downloads one file of a revision into the cache (resuming a partial download) and returns the snapshot
    // path. The bytes are checked before they are renamed into place: against `pin` when given (a listing that
    // disagrees with it is refused before anything downloads), else a large file against the hub's SHA-256. A
    // mismatch deletes the partial file and throws MivoError. `progress` gets the fraction 0…1 of this file.
    QString download(const QString& repo, const Revision& revision, const QString& path,
                     const std::function<void(double)>& progress, const std::optional<Pin>& pin = std::nullopt) const;
    // Every file of a revision (those `wanted` accepts, all when empty); progress is over their total size.
    QString snapshotDownload(const QString& repo, const QString& revision,
                             const std::function<bool(const File&)>& wanted,
                             const std::function<void(double)>& progress) const;

private:
    QString m_endpoint;
    QString m_cacheRoot;
    int m_timeoutMs;
    std::function<bool()> m_cancelled;
};
