#include "core/OnDeviceModels.h"

#include "summaries/ModelNames.h"

#include <QLocale>

QString ModelWait::line() const
{
    switch (kind) {
    case Kind::disk: return QStringLiteral("Needs ") + OnDeviceModels::byteCount(needed) + QStringLiteral(" free on this Mac");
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
    for (OnDeviceModel m : allCases)
        if (rawValue(m) == raw)
            return m;
    return std::nullopt;
}

QString modelName(OnDeviceModel model)
{
    switch (model) {
    case OnDeviceModel::speech: return QStringLiteral("Apple Speech, built into macOS");
    case OnDeviceModel::whisper: return ModelNames::whisper();
    case OnDeviceModel::summaries: return ModelNames::summaries();
    case OnDeviceModel::search: return QStringLiteral("EmbeddingGemma 2 by Google");
    }
    return {};
}

QString purpose(OnDeviceModel model)
{
    switch (model) {
    case OnDeviceModel::speech: return QStringLiteral("Apple Speech, built into macOS. Writes down every call as you talk.");
    case OnDeviceModel::whisper:
        return modelName(model) +
               QStringLiteral(". Needed for clear transcripts: far more accurate than Apple's speech model, even with accents and names.");
    case OnDeviceModel::summaries:
        return modelName(model) +
               QStringLiteral(". Writes your summaries, recaps and follow-ups, since Apple Intelligence isn't on this Mac.");
    case OnDeviceModel::search:
        return QStringLiteral("EmbeddingGemma 2 by Google. Searches your meetings by meaning: “pricing” also finds “what it costs”.");
    }
    return {};
}

qint64 neededBytes(OnDeviceModel model)
{
    switch (model) {
    case OnDeviceModel::speech: return 400'000'000;
    case OnDeviceModel::whisper: return 1'650'000'000;
    case OnDeviceModel::summaries: return 3'100'000'000;
    case OnDeviceModel::search: return searchModelBytes;
    }
    return 0;
}

QString byteCount(qint64 bytes)
{
    static const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    const QLocale locale;
    if (unit == 0)
        return locale.toString(bytes) + QLatin1Char(' ') + QLatin1String(units[0]);
    // Whole kilobytes, one decimal above (as the desktop's file sizes read), without a trailing ".0".
    QString number = locale.toString(value, 'f', unit == 1 ? 0 : 1);
    const QString zero = QString(locale.decimalPoint()) + QLatin1Char('0');
    if (number.endsWith(zero))
        number.chop(zero.size());
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace OnDeviceModels
