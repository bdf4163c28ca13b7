/*
 * Holds the catalogue of speech models and checks files against its checksums. Look-ups go through
 * `repository`, which answers a test's override when one is set and the built-in catalogue
 * otherwise. `downloadPin` states what a download must match; `verify` hashes a file on disk and
 * remembers its size, modification time and pins, so that later calls can skip the reading. That
 * memory is shared by the process behind one mutex.
 */
#include "speech/WhisperModels.h"
#include "platform/ModelHub.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

namespace WhisperModels {
namespace {

// whisper.cpp's ggml conversions of the published Whisper checkpoints, at one commit of the repository. SHA-1
// pins are those of the runtime's own model list (whisper.cpp 1.9.1, models/README.md); sizes and SHA-256 are
// those of the files at that commit. The default variant, its unquantised sibling and the base model (the fallback
// when the default does not load) are the ones this build downloads.
const Repository& builtIn()
{
    static const Repository repo{
        QStringLiteral("ggerganov/whisper.cpp"),
        QStringLiteral("5359861c739e955e79d9a303bcbc70fb988958b1"),
        {
            {QStringLiteral("openai_whisper-large-v3-v20240930_turbo"), QStringLiteral("ggml-large-v3-turbo-q5_0.bin"),
             QStringLiteral("e050f7970618a659205450ad97eb95a18d69c9ee"),
             QStringLiteral("394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2"), QStringLiteral("q5_0"),
             574'041'195},
            {QStringLiteral("openai_whisper-large-v3-v20240930"), QStringLiteral("ggml-large-v3.bin"),
             QStringLiteral("ad82bf6a9043ceed055076d0fd39f5f186ff8062"), {}, QStringLiteral("f16")},
            {QStringLiteral("openai_whisper-large-v3-v20240930_626MB"), QStringLiteral("ggml-large-v3-q5_0.bin"),
             QStringLiteral("e6e2ed78495d403bef4b7cff42ef4aaadcfea8de"), {}, QStringLiteral("q5_0")},
            {QStringLiteral("openai_whisper-large-v3_turbo"), QStringLiteral("ggml-large-v3-turbo.bin"),
             QStringLiteral("4af2b29d7ec73d781377bfd1758ca957a807e941"),
             QStringLiteral("1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69"), QStringLiteral("f16"),
             1'624'555'275},
            {QStringLiteral("openai_whisper-large-v3"), QStringLiteral("ggml-large-v3.bin"),
             QStringLiteral("ad82bf6a9043ceed055076d0fd39f5f186ff8062"), {}, QStringLiteral("f16")},
            {QStringLiteral("openai_whisper-base"), QStringLiteral("ggml-base.bin"),
             QStringLiteral("465707469ff3a37a2b9b8d8f89f2f99de7299dac"),
             QStringLiteral("60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"), QStringLiteral("f16"),
             147'951'465},
        }};
    return repo;
}

// Borrowed, not owned: a repository installed here must outlive its use, as `repository` hands out
// a reference to it.
std::atomic<const Repository*> g_override{nullptr};

std::mutex g_checkedLock;
// The pins are part of the record, so a file that passed for one entry is read again when checked
// against different checksums.
std::map<QString, std::tuple<qint64, qint64, QString>> g_checked; // path -> size, mtime, pins it passed

} // namespace

const Repository& repository()
{
    const Repository* repo = g_override.load();
    return repo ? *repo : builtIn();
}

std::optional<Entry> entry(const QString& variant)
{
    for (const Entry& e : repository().entries) {
        if (e.variant == variant)
            return e;
    }
    return std::nullopt;
}

void setRepositoryForTesting(const Repository* repo) { g_override.store(repo); }

std::optional<ModelHub::Pin> downloadPin(const Entry& entry)
{
    if (entry.sha256.size() == 64)
        return ModelHub::Pin{entry.size, entry.sha256};
    if (g_override.load())
        return std::nullopt;
    throw MivoError(QStringLiteral("The speech model %1 can't be downloaded: no checksum is pinned for it.").arg(entry.file));
}

void verify(const Entry& entry, const QString& path, const QString& publishedSha256)
{
    // The entry's own pin wins over the published digest. The latter is lower-cased because it is
    // compared with lower-case hex below.
    const QString sha256 = !entry.sha256.isEmpty() ? entry.sha256 : publishedSha256.toLower();
    // Also turns away a name that isn't a SHA-256, such as one of 40 digits.
    if (sha256.size() != 64)
        throw MivoError(QStringLiteral("The speech model can't be checked: no checksum is known for it."));
    const QFileInfo info(path);
    // Costs no reading, so a partly written file is refused before any hashing. A size of -1 skips
    // the test.
    if (entry.size >= 0 && info.size() != entry.size) {
        qCWarning(lcWhisper).noquote() << QStringLiteral("%1 has %2 bytes, not %3").arg(info.fileName()).arg(info.size()).arg(entry.size);
        throw MivoError(QStringLiteral("The speech model file is damaged or incomplete."));
    }
    const QString pins = entry.sha1 + QLatin1Char(':') + sha256;
    // Taken before the file is read: if the file changes during hashing, its new size or time
    // won't match this record and the next call reads it again.
    const auto stamp = std::make_tuple(info.size(), info.lastModified().toMSecsSinceEpoch(), pins);
    {
        // Held for the look-up alone, so hashing a large file doesn't block other callers. Two
        // threads may then hash the same file at once and store the same result.
        std::lock_guard lock(g_checkedLock);
        const auto it = g_checked.find(info.absoluteFilePath());
        if (it != g_checked.end() && it->second == stamp)
            return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MivoError(QStringLiteral("The speech model file can't be read."));
    QCryptographicHash h256(QCryptographicHash::Sha256);
    QCryptographicHash h1(QCryptographicHash::Sha1);
    // Reads in pieces of 4 MiB, so memory use stays the same for any model size; a file of
    // 574,041,195 bytes takes 137 of them.
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // A negative count is a read error and zero is the end of the file. Mixing them up would
        // report a failing disk as a damaged model.
        if (n < 0)
            throw MivoError(QStringLiteral("The speech model file can't be read."));
        if (n == 0)
            break;
        const QByteArrayView piece(buffer.constData(), n);
        h256.addData(piece);
        if (!entry.sha1.isEmpty())
            h1.addData(piece);
    }
    const bool ok256 = QString::fromLatin1(h256.result().toHex()) == sha256;
    // An entry without a SHA-1 passes on its SHA-256 alone.
    const bool ok1 = entry.sha1.isEmpty() || QString::fromLatin1(h1.result().toHex()) == entry.sha1;
    if (!ok256 || !ok1) {
        qCWarning(lcWhisper).noquote() << QStringLiteral("%1 failed its checksum (%2)").arg(info.fileName(),
                                                                                                 ok256 ? QStringLiteral("SHA-1") : QStringLiteral("SHA-256"));
        throw MivoError(QStringLiteral("The speech model file is damaged or incomplete."));
    }
    std::lock_guard lock(g_checkedLock);
    // Reached when each pinned checksum matched. Failures are not remembered, so a replaced file
    // gets a fresh check.
    g_checked[info.absoluteFilePath()] = stamp;
}

// Looks at digest lengths and doesn't hash the file, so true means `verify` has something to
// compare with, not that the file would pass.
bool checkable(const Entry& entry, const QString& path)
{
    return entry.sha256.size() == 64 || ModelHub::blobNameOf(path).size() == 64;
}

Entry checkedFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Two variants share "ggml-large-v3.bin" with the same pins. The first in catalogue order is
    // returned, so the variant may differ from the one a user chose, but the check is the same.
    for (const Entry& e : repository().entries) {
        if (e.file != name)
            continue;
        verify(e, path, ModelHub::blobNameOf(path));
        return e;
    }
    throw MivoError(QStringLiteral("The speech model %1 isn't available for this build.").arg(name));
}

} // namespace WhisperModels
