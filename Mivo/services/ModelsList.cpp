/*
 * Turns the state ModelSetup holds for each on-device model into flat rows of text, symbol, colour
 * and progress. allRows walks the catalogue and calls row for each model; row reads the setup's
 * state once, joins it with the fixed look, the purpose and size sentence and the licence notice,
 * and toVariant then packs the result into a map with string keys. Nothing is stored here, so a
 * row is a snapshot and has to be built again after the setup changes.
 */
#include "services/ModelsList.h"

#include "services/ModelSetup.h"
#include "search/SearchModelStore.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace {
QString stateName(ModelRowState::Kind kind)
{
    switch (kind) {
    case ModelRowState::Kind::ready: return QStringLiteral("ready");
    case ModelRowState::Kind::downloading: return QStringLiteral("downloading");
    case ModelRowState::Kind::preparing: return QStringLiteral("preparing");
    case ModelRowState::Kind::waiting: return QStringLiteral("waiting");
    case ModelRowState::Kind::unavailable: return QStringLiteral("unavailable");
    case ModelRowState::Kind::download: return QStringLiteral("download");
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets the
    // compiler warn when a new kind has no name.
    return {};
}

// What the model is for and, while it is still to come, what it costs: "…. 2.7 GB.". The summary model never
// stands beside a system language model here, so its sentence is the generic one too.
QString sentence(OnDeviceModel model, ModelRowState::Kind kind)
{
    const QString purpose = OnDeviceModels::purpose(model);
    // A ready model has nothing left to fetch and an unavailable one cannot be fetched, so neither
    // mentions a size.
    if (kind == ModelRowState::Kind::ready || kind == ModelRowState::Kind::unavailable)
        return purpose;
    return purpose + ModelsList::sizeSentence(model);
}
} // namespace

QVariantMap ModelRow::toVariant() const
{
    // The keys are looked up by name, so the compiler won't catch a renamed one; note that the
    // model field travels as "raw".
    return {{QStringLiteral("raw"), model},          {QStringLiteral("title"), title},
            {QStringLiteral("line"), line},          {QStringLiteral("symbol"), symbol},
            {QStringLiteral("hue"), hue},            {QStringLiteral("state"), state},
            {QStringLiteral("stateText"), stateText}, {QStringLiteral("percent"), percent},
            {QStringLiteral("fraction"), fraction},  {QStringLiteral("since"), since},
            {QStringLiteral("cancellable"), cancellable}, {QStringLiteral("notice"), notice},
            {QStringLiteral("noticeAddress"), noticeAddress}};
}

namespace ModelsList {

Look lookOf(OnDeviceModel model)
{
    switch (model) {
    case OnDeviceModel::speech: return {QStringLiteral("Transcripts"), QStringLiteral("waveform"), Theme::Pink};
    case OnDeviceModel::whisper:
        return {QStringLiteral("More accurate transcripts"), QStringLiteral("waveform.badge.plus"), Theme::Violet};
    case OnDeviceModel::summaries: return {QStringLiteral("Summaries"), QStringLiteral("sparkles"), Theme::Teal};
    case OnDeviceModel::search: return {QStringLiteral("Smart search"), QStringLiteral("magnifyingglass"), Theme::Orange};
    }
    return {{}, {}, Theme::Slate};
}

QString sizeSentence(OnDeviceModel model)
{
    const qint64 bytes = OnDeviceModels::downloadBytes(model);
    // The leading space lets the result be appended straight to the purpose; an unknown size of
    // zero or less adds nothing.
    return bytes > 0 ? QLatin1Char(' ') + OnDeviceModels::byteCount(bytes) + QLatin1Char('.') : QString();
}

QString percent(std::optional<double> fraction)
{
    // The finite check comes first because clamp would pass NaN through, and converting that to an
    // integer is undefined.
    const double f = fraction && std::isfinite(*fraction) ? std::clamp(*fraction, 0.0, 1.0) : 0.0;
    // Rounds down, so 0.996 shows as 99% and 100% appears only at a full 1.0.
    return QString::number(qint64(std::floor(f * 100))) + QLatin1Char('%');
}

ModelRow row(const ModelSetup& setup, OnDeviceModel model, const std::optional<Choice>& choice)
{
    const ModelRowState state = setup.rowState(model);
    const Look look = lookOf(model);
    ModelRow r;
    r.model = OnDeviceModels::rawValue(model);
    // A given choice replaces only the title and line; symbol, hue and state still come from the
    // model.
    r.title = choice ? choice->title : look.title;
    r.line = choice ? choice->line : sentence(model, state.kind);
    r.symbol = look.symbol;
    r.hue = look.hue;
    r.state = stateName(state.kind);
    r.stateText = state.text;
    r.percent = percent(state.fraction);
    r.fraction = state.fraction && std::isfinite(*state.fraction) ? std::clamp(*state.fraction, 0.0, 1.0) : 0.0;
    r.since = state.since;
    // Waiting alone is not enough: the model must also be among the requested ones, or there is no
    // request to withdraw.
    r.cancellable = state.kind == ModelRowState::Kind::waiting && setup.requestedModels().count(model) > 0;
    const Notice terms = notice(model, state.kind);
    r.notice = terms.text;
    r.noticeAddress = terms.address;
    return r;
}

Notice notice(OnDeviceModel model, ModelRowState::Kind state)
{
    // Only the search model carries licence terms, shown while it can still be downloaded or is on
    // its way.
    if (model != OnDeviceModel::search || state == ModelRowState::Kind::ready || state == ModelRowState::Kind::unavailable)
        return {};
    return {SearchModelStore::licenceNotice, SearchModelStore::licenceAddress};
}

std::vector<ModelRow> allRows(const ModelSetup& setup)
{
    std::vector<ModelRow> rows;
    for (OnDeviceModel m : OnDeviceModels::allCases)
        rows.push_back(row(setup, m));
    return rows;
}

bool transcriptChoiceShown(const ModelSetup& setup)
{
    // Until the speech assets have been read, the choice stays hidden, so it doesn't appear and
    // then vanish; either speech model being ready also settles it.
    return setup.speechAssets() != SpeechAssets::unknown && !setup.isReady(OnDeviceModel::speech) &&
           !setup.isReady(OnDeviceModel::whisper);
}

} // namespace ModelsList
