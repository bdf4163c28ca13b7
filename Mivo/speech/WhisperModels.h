#pragma once
#include <QString>
#include <optional>
#include <vector>

// The speech models this build can use: each model identifier that settings and logs show is one ggml file of one
// model-hub repository. The file's content is pinned (SHA-1 from the runtime's published model list; SHA-256 when
// known here, else the SHA-256 the hub publishes for the file); a file is never loaded before it was checked.
//
// Thread rule: any thread; the catalogue is fixed unless a test replaces it before use.
namespace WhisperModels {

struct Entry {
    QString variant;  // the model identifier ("openai_whisper-base")
    QString file;     // ggml file name in the repository ("ggml-base.bin")
    QString sha1;     // 40 hex digits, lower case; empty when not pinned
    QString sha256;   // 64 hex digits, lower case; empty: the hub's published SHA-256 is used
    QString quantisation;
};

struct Repository {
    QString id;       // "owner/name"
    QString revision; // branch or commit downloads are taken from
    std::vector<Entry> entries;
};

[[nodiscard]] const Repository& repository();
[[nodiscard]] std::optional<Entry> entry(const QString& variant);

// Tests install their own repository (a generated model), or nullptr to go back to the built-in one.
void setRepositoryForTesting(const Repository* repository);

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
