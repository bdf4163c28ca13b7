#pragma once
// Where the search embedding model lives, whether it is complete, and its verified download: one pinned revision
// of one model-hub repository, every file checked by size and SHA-256, downloaded to a temporary file and moved
// into a private folder only once verified. Also the build's search cache folder that holds the index file.
//
// Thread rule: every function may be called from any thread; `ensure` blocks its caller for the downloads (never
// the main thread). Progress callbacks run on the calling thread.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SearchModelStore {
public:
    SearchModelStore() = delete;

    struct Asset {
        QString path;            // relative to the model folder
        qint64 size = 0;         // expected bytes
        std::optional<QString> sha256; // 64 lower-case hex digits; none: size only
        // Where the file is published when it is not the model's own repository and revision (the tokenizer
        // definition comes from an ungated copy of the model's original repository); empty: those.
        QString repository;
        QString revision;
    };
    // The model's repository and its one pinned revision (40 lower-case hex digits), used everywhere: folder
    // names, download addresses and the index file's model field.
    static const QString repository;
    static const QString revision;
    // The files of that revision, in checking and downloading order.
    [[nodiscard]] static const std::vector<Asset>& assets();
    [[nodiscard]] static qint64 totalSize();
    // The address a file is downloaded from: the hub, the file's repository, "/resolve/", its revision and path.
    [[nodiscard]] static QString downloadAddress(const Asset& asset);
    // The terms the model is released under, shown wherever it is offered: the notice's text and where the
    // terms are published.
    static const QString licenceNotice;
    static const QString licenceAddress;
    // The GGUF file and the tokenizer the embedder reads.
    static const QString modelFile;
    static const QString tokenizerFile;

    // "$XDG_DATA_HOME/Mivo Models/Search/<revision>": the model folder, shared by both builds.
    [[nodiscard]] static QString shared();
    // "$XDG_CACHE_HOME/<application id>/Search": the build's own search folder (the index file lives here).
    [[nodiscard]] static QString root();
    // root()/Models/<revision>: where earlier versions kept the model.
    [[nodiscard]] static QString legacy();
    // The folder to use: shared when complete, else a complete legacy copy (moved to shared when nothing is
    // there yet), else shared (the place to download to). Never fails.
    [[nodiscard]] static QString directory();
    // Every asset present at its expected size (digests are not computed).
    [[nodiscard]] static bool installed(const QString& folder);
    // The file's size, or -1 when its attributes cannot be read.
    [[nodiscard]] static qint64 size(const QString& path);
    // Creates the folder with its parents as 0700, narrows it to 0700, and excludes it from backups (a cache
    // directory tag; its failure is ignored). Throws MivoError when the folder cannot be made or narrowed.
    static void makePrivate(const QString& folder);
    // Lower-case hex SHA-256 of a file, read 1 MiB at a time; a set stop flag throws Cancelled between reads.
    [[nodiscard]] static QString sha256(const QString& path, const std::shared_ptr<std::atomic<bool>>& stop = {});
    // Makes the model folder complete and verified, downloading what is missing or wrong. Throws
    // EmbeddingGemma2Error ("Search model download could not be verified. Try again."), NetworkError,
    // MivoError for file failures, Cancelled.
    static void ensure(const std::function<void(double)>& progress, const std::shared_ptr<std::atomic<bool>>& stop);

    // The published files of the pinned revision, whatever the overrides say.
    [[nodiscard]] static const std::vector<Asset>& publishedAssets();

    // Tests and the bench: their own asset list, revision-free hub address and folders.
    struct Overrides {
        std::vector<Asset> assets;
        QString endpoint; // the hub's base address
    };
    static void setOverridesForTesting(const std::optional<Overrides>& overrides);
    // The hub's base address ($HF_ENDPOINT, else the public hub).
    [[nodiscard]] static QString endpoint();
};
