#include "window/ModelCards.h"

#include "core/ModelSetup.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace {
struct Look {
    const char* title;
    const char* symbol;
    Theme::Hue hue;
};

Look lookOf(OnDeviceModel model)
{
    switch (model) {
    case OnDeviceModel::speech: return {"Transcripts", "waveform", Theme::Pink};
    case OnDeviceModel::whisper: return {"More accurate transcripts", "waveform.badge.plus", Theme::Violet};
    case OnDeviceModel::summaries: return {"Summaries", "sparkles", Theme::Teal};
    case OnDeviceModel::search: return {"Smart search", "magnifyingglass", Theme::Orange};
    }
    return {"", "", Theme::Slate};
}

// " 574 MB.": the size of what the download brings, from the engine's pins; nothing when none is pinned.
QString sizeSentence(OnDeviceModel model)
{
    const qint64 bytes = OnDeviceModels::downloadBytes(model);
    return bytes > 0 ? QLatin1Char(' ') + OnDeviceModels::byteCount(bytes) + QLatin1Char('.') : QString();
}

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
    return {};
}

// What the model is for and, while it is still to come, what it costs: "…. 2.7 GB.". The summary model never
// stands beside a system language model here, so its sentence is the generic one too.
QString sentence(OnDeviceModel model, ModelRowState::Kind kind)
{
    const QString purpose = OnDeviceModels::purpose(model);
    if (kind == ModelRowState::Kind::ready || kind == ModelRowState::Kind::unavailable)
        return purpose;
    return purpose + sizeSentence(model);
}
} // namespace

QVariant ModelRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ModelRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case ModelRole: return r.model;
    case TitleRole: return r.title;
    case LineRole: return r.line;
    case SymbolRole: return r.symbol;
    case HueRole: return r.hue;
    case StateRole: return r.state;
    case StateTextRole: return r.stateText;
    case PercentRole: return r.percent;
    case FractionRole: return r.fraction;
    case SinceRole: return r.since;
    case CancellableRole: return r.cancellable;
    default: return {};
    }
}

QHash<int, QByteArray> ModelRows::roleNames() const
{
    return {{ModelRole, "raw"},         {TitleRole, "title"},     {LineRole, "line"},
            {SymbolRole, "symbol"},       {HueRole, "hue"},         {StateRole, "state"},
            {StateTextRole, "stateText"}, {PercentRole, "percent"}, {FractionRole, "fraction"},
            {SinceRole, "since"},         {CancellableRole, "cancellable"}};
}

namespace ModelCards {

QString percent(std::optional<double> fraction)
{
    const double f = fraction && std::isfinite(*fraction) ? std::clamp(*fraction, 0.0, 1.0) : 0.0;
    return QString::number(qint64(std::floor(f * 100))) + QLatin1Char('%');
}

ModelRow row(const ModelSetup& setup, OnDeviceModel model, const std::optional<Choice>& choice)
{
    const ModelRowState state = setup.rowState(model);
    const Look look = lookOf(model);
    ModelRow r;
    r.model = OnDeviceModels::rawValue(model);
    r.title = choice ? choice->title : QString::fromUtf8(look.title);
    r.line = choice ? choice->line : sentence(model, state.kind);
    r.symbol = QLatin1String(look.symbol);
    r.hue = int(look.hue);
    r.state = stateName(state.kind);
    r.stateText = state.text;
    r.percent = percent(state.fraction);
    r.fraction = state.fraction && std::isfinite(*state.fraction) ? std::clamp(*state.fraction, 0.0, 1.0) : 0.0;
    r.since = state.since;
    r.cancellable = state.kind == ModelRowState::Kind::waiting && setup.requestedModels().count(model) > 0;
    return r;
}

bool transcriptChoiceShown(const ModelSetup& setup)
{
    return setup.speechAssets() != SpeechAssets::unknown && !setup.isReady(OnDeviceModel::speech) &&
           !setup.isReady(OnDeviceModel::whisper);
}

std::vector<ModelRow> transcriptChoices(const ModelSetup& setup)
{
    std::vector<ModelRow> rows;
    if (!transcriptChoiceShown(setup))
        return rows;
    // This desktop has no speech model of its own, so Whisper is the one choice.
    rows.push_back(row(setup, OnDeviceModel::whisper,
                       Choice{QStringLiteral("Whisper (recommended)"),
                              QStringLiteral("Writes your calls accurately, even with accents and names.") +
                                  sizeSentence(OnDeviceModel::whisper)}));
    return rows;
}

std::vector<ModelRow> gettingStarted(const ModelSetup& setup)
{
    std::vector<ModelRow> rows;
    for (OnDeviceModel m : setup.gettingStartedModels())
        rows.push_back(row(setup, m));
    return rows;
}

std::vector<ActionRow> panelWarnings(const ModelSetup& setup)
{
    std::vector<ActionRow> downloads;
    bool speechDownloading = false;
    for (OnDeviceModel m : OnDeviceModels::allCases) {
        const ModelRowState state = setup.rowState(m);
        if (state.kind != ModelRowState::Kind::downloading)
            continue;
        speechDownloading = speechDownloading || m == OnDeviceModel::speech || m == OnDeviceModel::whisper;
        ActionRow r;
        r.symbol = QStringLiteral("arrow.down.circle");
        r.hue = int(Theme::Blue);
        r.title = QStringLiteral("Downloading ") + QString::fromUtf8(lookOf(m).title).toLower();
        r.detail = state.fraction ? QString::number(qint64(std::floor(*state.fraction * 100))) + QLatin1Char('%')
                                  : QStringLiteral("Starting\u2026");
        downloads.push_back(std::move(r));
    }
    std::vector<ActionRow> rows;
    if (transcriptChoiceShown(setup) && !speechDownloading)
        rows.push_back({QStringLiteral("waveform"), int(Theme::Amber), QStringLiteral("No transcripts yet"),
                        QStringLiteral("Choose a model"), {}, QStringLiteral("transcriptChoice"), true});
    rows.insert(rows.end(), downloads.begin(), downloads.end());
    return rows;
}

} // namespace ModelCards
