#pragma once
// The four on-device models (system speech, Whisper, the summary model, the search model): their names, what
// they are for, what one download brings and needs on disk, and the values the model rows read: why downloads
// wait, what a row shows, the state of the system speech assets. Names and sizes are those of the files this build
// downloads, read from the engines' pins.
//
// Thread rule: values and functions of file checks; main thread (the names read the disk, cached by the engines).
#include "base/ByteCount.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

enum class OnDeviceModel { speech, whisper, summaries, search };

// The state of the system speech model's assets for the transcript locale. This platform has none: the model
// status refresh finds them unsupported.
enum class SpeechAssets { unknown, installed, downloadable, unsupported };

// Why model downloads are waiting.
struct ModelWait {
    enum class Kind { disk, call, battery, offline };
    Kind kind = Kind::call;
    qint64 needed = 0; // disk: bytes that must be free

    [[nodiscard]] static ModelWait disk(qint64 needed) { return {Kind::disk, needed}; }
    [[nodiscard]] static ModelWait call() { return {Kind::call, 0}; }
    [[nodiscard]] static ModelWait battery() { return {Kind::battery, 0}; }
    [[nodiscard]] static ModelWait offline() { return {Kind::offline, 0}; }
    [[nodiscard]] QString line() const;
    bool operator==(const ModelWait&) const = default;
};

// What one model's row shows.
struct ModelRowState {
    enum class Kind { ready, downloading, preparing, waiting, unavailable, download };
    Kind kind = Kind::download;
    QString text;                   // ready: the status word; waiting: the line; unavailable: the reason
    std::optional<double> fraction; // downloading, when known
    QDateTime since;                // preparing

    [[nodiscard]] static ModelRowState ready(QString t) { return {Kind::ready, std::move(t), {}, {}}; }
    [[nodiscard]] static ModelRowState downloading(std::optional<double> f) { return {Kind::downloading, {}, f, {}}; }
    [[nodiscard]] static ModelRowState preparing(QDateTime s) { return {Kind::preparing, {}, {}, std::move(s)}; }
    [[nodiscard]] static ModelRowState waiting(QString line) { return {Kind::waiting, std::move(line), {}, {}}; }
    [[nodiscard]] static ModelRowState unavailable(QString why) { return {Kind::unavailable, std::move(why), {}, {}}; }
    [[nodiscard]] static ModelRowState download() { return {}; }
    bool operator==(const ModelRowState&) const = default;
};

namespace OnDeviceModels {

// Every model in catalogue order; every loop over the models uses it.
inline constexpr std::array<OnDeviceModel, 4> allCases{OnDeviceModel::speech, OnDeviceModel::whisper,
                                                       OnDeviceModel::summaries, OnDeviceModel::search};
[[nodiscard]] QString rawValue(OnDeviceModel model);
[[nodiscard]] std::optional<OnDeviceModel> fromRawValue(const QString& raw);
[[nodiscard]] QString modelName(OnDeviceModel model);
[[nodiscard]] QString purpose(OnDeviceModel model);
// The bytes of the files one download brings, from the pins of the engine that downloads them: the default
// Whisper variant's ggml file, the summary model's GGUF file, the search model's files. 0 when nothing is pinned
// (the system speech model, which this desktop does not have; a search model whose files are not recorded).
[[nodiscard]] qint64 downloadBytes(OnDeviceModel model);
// Bytes one download is expected to take on disk.
[[nodiscard]] qint64 neededBytes(OnDeviceModel model);
// The search model's download size as the disk check reckons it: the sum of its files' pinned sizes, set by the
// search engine's model store when it is built; an estimate until its files are pinned.
inline qint64 searchModelBytes = 1'230'000'000;
// A byte count as the desktop's file sizes read: decimal units, one decimal ("5.1 GB").
inline QString byteCount(qint64 bytes) { return ByteCount::text(bytes); }

} // namespace OnDeviceModels
