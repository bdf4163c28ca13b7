/*
 * Supplies the names, purpose sentences and byte sizes of the on-device models, and the line shown
 * while a download waits. Names and sizes come from the engines' own modules where those define
 * them. The purpose sentences build on modelName, and neededBytes on downloadBytes except for the
 * search model.
 */
#include "services/OnDeviceModels.h"

#include "preferences/DesktopTexts.h"
#include "search/SearchModelStore.h"
#include "speech/WhisperModels.h"
#include "speech/WhisperPool.h"
#include "summaries/LocalLLMEngine.h"
#include "summaries/ModelNames.h"

QString ModelWait::line() const
{
    switch (kind) {
    case Kind::disk:
        // With 5'100'000'000 bytes needed, the line begins "Needs 5.1 GB free on".
        return QStringLiteral("Needs ") + OnDeviceModels::byteCount(needed) + QStringLiteral(" free on ") + DesktopTexts::thisComputer();
    case Kind::call: return QStringLiteral("Waiting until your call ends");
    case Kind::battery: return QStringLiteral("Waiting for more battery — plug in to continue");
    case Kind::offline: return QStringLiteral("Waiting for internet");
    }
    return {};
}

namespace OnDeviceModels {

QString rawValue(OnDeviceModel model)
{
    switch (model) {
    case OnDeviceModel::speech: return QStringLiteral("speech");
    case OnDeviceModel::whisper: return QStringLiteral("whisper");
    case OnDeviceModel::summaries: return QStringLiteral("summaries");
    case OnDeviceModel::search: return QStringLiteral("search");
    }
    return {};
}

std::optional<OnDeviceModel> fromRawValue(const QString& raw)
{
    // Searches through rawValue rather than a second table, so the two directions cannot disagree.
    // The match is exact, and unknown text gives none.
    for (OnDeviceModel m : allCases)
        if (rawValue(m) == raw)
            return m;
    return std::nullopt;
}

QString modelName(OnDeviceModel model)
{
    switch (model) {
    case OnDeviceModel::speech: return QStringLiteral("System speech model");
    case OnDeviceModel::whisper: return ModelNames::whisper();
    case OnDeviceModel::summaries: return ModelNames::summaries();
    case OnDeviceModel::search: return QStringLiteral("EmbeddingGemma 300M by Google");
    }
    return {};
}

QString purpose(OnDeviceModel model)
{
    switch (model) {
    case OnDeviceModel::speech:
        // Its row's status already says it is not on this computer.
        return QStringLiteral("Whisper writes your transcripts instead.");
    case OnDeviceModel::whisper:
        return modelName(model) + QStringLiteral(". Needed for transcripts: writes down every call, even with accents and names.");
    case OnDeviceModel::summaries:
        return modelName(model) + QStringLiteral(". Writes your summaries, recaps and follow-ups on ") + DesktopTexts::thisComputer() +
               QLatin1Char('.');
    case OnDeviceModel::search:
        return modelName(model) + QStringLiteral(". Searches your meetings by meaning: “pricing” also finds “what it costs”.");
    }
    return {};
}

qint64 downloadBytes(OnDeviceModel model)
{
    switch (model) {
    case OnDeviceModel::speech: return 0;
    case OnDeviceModel::whisper: {
        const auto entry = WhisperModels::entry(WhisperPool::defaultVariant);
        // An unknown variant and a negative size both come out as 0, which callers read as nothing
        // pinned.
        return entry ? std::max<qint64>(entry->size, 0) : 0;
    }
    case OnDeviceModel::summaries: return std::max<qint64>(LocalLLMEngine::defaultFile().size, 0);
    case OnDeviceModel::search: return SearchModelStore::totalSize();
    }
    return 0;
}

qint64 neededBytes(OnDeviceModel model)
{
    // Read at each call because searchModelBytes can change while the program runs: it holds
    // 1'230'000'000 until the model store sets it, whereas downloadBytes asks the store for its
    // total. The other models are reckoned to need exactly what they download.
    return model == OnDeviceModel::search ? searchModelBytes : downloadBytes(model);
}

} // namespace OnDeviceModels
