#pragma once
#include "platform/ModelHub.h"

#include <QString>
#include <optional>
#include <vector>

// The speech models this build can use: each model identifier that settings and logs show is one ggml file of one
// model-hub repository at one pinned commit. A file that this build downloads is pinned here by its size and
// SHA-256 (and the SHA-1 of the runtime's published model list): the download is checked against them before it
// is renamed into place, and the file again before its first load in a process. Files the catalogue names
// without a SHA-256 are only used as another program left them (checked against the hub's published SHA-256, the
// name of their cache blob) and never downloaded.
//
// Thread rule: any thread; the catalogue is fixed unless a test replaces it before use.
namespace WhisperModels {

struct Entry {
    QString variant;  // the model identifier ("openai_whisper-base")
    QString file;     // ggml file name in the repository ("ggml-base.bin")
    QString sha1;     // 40 hex digits, lower case; empty when not pinned
    QString sha256;   // 64 hex digits, lower case; empty: the hub's published SHA-256 is used
    QString quantisation;
    qint64 size = -1; // the file's bytes; -1 when not pinned
};

struct Repository {
    QString id;       // "owner/name"
    QString revision; // the commit downloads are taken from (a test's repository may name a branch)
    std::vector<Entry> entries;
};

[[nodiscard]] const Repository& repository();
[[nodiscard]] std::optional<Entry> entry(const QString& variant);

// Tests install their own repository (a generated model), or nullptr to go back to the built-in one. Entries of
// a test's repository without a SHA-256 are downloaded against the digest the (loopback) hub publishes for the
// file it serves; the built-in repository downloads only what it pins.
void setRepositoryForTesting(const Repository* repository);

// What a download of `entry` must match: its pinned size and SHA-256; none for a test's entry without a SHA-256
// (the hub's published digest is checked instead). Throws MivoError "The speech model <file> can't be downloaded:
// no checksum is pinned for it." for an entry of the built-in repository without one.
[[nodiscard]] std::optional<ModelHub::Pin> downloadPin(const Entry& entry);

// Checks `path` against the entry's pins; `publishedSha256` is the hub's SHA-256 for the file when known (the
// name of its cache blob). Reads the whole file; a file already checked with the same size and modification time
// in this process is not read again. Throws MivoError "The speech model file is damaged or incomplete." on any
// mismatch, and "The speech model can't be checked: no checksum is known for it." when nothing pins it.
void verify(const Entry& entry, const QString& path, const QString& publishedSha256);

// Whether a copy at `path` could be checked at all: a SHA-256 is known here or the hub published one for it.
[[nodiscard]] bool checkable(const Entry& entry, const QString& path);

// A model file given by path alone (a developer's MIVO_WHISPER_MODEL): the catalogue entry of its file name,
// checked like any model before it is loaded. Throws MivoError "The speech model <name> isn't available for this
// build." for a file the catalogue does not name, and what `verify` throws.
Entry checkedFile(const QString& path);

} // namespace WhisperModels
