/*
 * Turns the state of the on-device models into rows for QML. The list model answers role lookups
 * from rows handed to it earlier through setRows, while the free functions read the setup afresh
 * at each call and return new vectors. They take the setup as const and keep nothing between
 * calls, so a shown list follows a change only once it is built and set again.
 */
#include "window/ModelCards.h"

#include "services/ModelSetup.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

QVariant ModelRows::data(const QModelIndex& index, int role) const
{
    // The index is checked for being valid and without a parent before its row number is used on
    // m_rows; a refused index gives an empty QVariant, as an unknown role does.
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
    case NoticeRole: return r.notice;
    case NoticeAddressRole: return r.noticeAddress;
    default: return {};
    }
}

QHash<int, QByteArray> ModelRows::roleNames() const
{
    // QML finds the values by these names. A new role needs an entry here, one in the enum and a
    // case in data(); ModelRole is the one whose name, "raw", differs from its field.
    return {{ModelRole, "raw"},         {TitleRole, "title"},     {LineRole, "line"},
            {SymbolRole, "symbol"},       {HueRole, "hue"},         {StateRole, "state"},
            {StateTextRole, "stateText"}, {PercentRole, "percent"}, {FractionRole, "fraction"},
            {SinceRole, "since"},         {CancellableRole, "cancellable"}, {NoticeRole, "notice"},
            {NoticeAddressRole, "noticeAddress"}};
}

namespace ModelCards {

using ModelsList::Choice;
using ModelsList::lookOf;
using ModelsList::row;
using ModelsList::sizeSentence;
using ModelsList::transcriptChoiceShown;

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

// Rows are built without a Choice, unlike the transcript card's, so no title or sentence is passed
// in here.
std::vector<ModelRow> gettingStarted(const ModelSetup& setup)
{
    std::vector<ModelRow> rows;
    for (OnDeviceModel m : setup.gettingStartedModels())
        rows.push_back(row(setup, m));
    return rows;
}

std::vector<ActionRow> panelWarnings(const ModelSetup& setup)
{
    // Downloads are collected apart because the transcript warning goes above them, yet whether it
    // shows is known only after the loop has seen each model.
    std::vector<ActionRow> downloads;
    bool speechDownloading = false;
    for (OnDeviceModel m : OnDeviceModels::allCases) {
        const ModelRowState state = setup.rowState(m);
        if (state.kind != ModelRowState::Kind::downloading)
            continue;
        // Either of the two speech models counts, and once set the flag stays set for the models
        // that follow.
        speechDownloading = speechDownloading || m == OnDeviceModel::speech || m == OnDeviceModel::whisper;
        ActionRow r;
        r.symbol = QStringLiteral("arrow.down.circle");
        r.hue = int(Theme::Blue);
        r.title = QStringLiteral("Downloading ") + lookOf(m).title.toLower();
        // Rounded down, so 0.996 reads "99%" and 100% appears only at a full fraction. A fraction
        // of zero reads "0%"; "Starting…" stands for a fraction that is absent.
        r.detail = state.fraction ? QString::number(qint64(std::floor(*state.fraction * 100))) + QLatin1Char('%')
                                  : QStringLiteral("Starting\u2026");
        downloads.push_back(std::move(r));
    }
    std::vector<ActionRow> rows;
    // A speech download already under way answers the missing transcripts, so its progress row
    // stands in place of the warning.
    if (transcriptChoiceShown(setup) && !speechDownloading)
        rows.push_back({QStringLiteral("waveform"), int(Theme::Amber), QStringLiteral("No transcripts yet"),
                        QStringLiteral("Choose a model"), {}, QStringLiteral("transcriptChoice"), true});
    rows.insert(rows.end(), downloads.begin(), downloads.end());
    return rows;
}

} // namespace ModelCards
