#pragma once
// The on-device models as Home's cards and the quick panel's warnings show them: one row per model with its
// badge, title, the sentence on what it is for and what it costs, and the control its state calls for; the
// transcript-choice card's list (Whisper first), the getting-started card's list, and the panel's download and
// "No transcripts yet" rows. Everything is read from the model setup at each change; nothing is kept.
//
// Thread rule: main thread only.
#include "core/OnDeviceModels.h"
#include "window/HomeRows.h"
#include "window/WindowCards.h"

#include <QDateTime>
#include <optional>
#include <vector>

class ModelSetup;

// One model as a row. `state` is the row state's name ("ready", "downloading", "preparing", "waiting",
// "unavailable", "download"); `stateText` the pill's word, the waiting line or the reason; `fraction` and
// `percent` the download's progress (0 and "0%" until it is known); `since` when preparing began.
struct ModelRow {
    QString model, title, line, symbol;
    int hue = 0;
    QString state, stateText, percent;
    double fraction = 0;
    QDateTime since;
    bool cancellable = false;
    bool operator==(const ModelRow&) const = default;
};

class ModelRows : public HomeRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window model")
public:
    enum Role {
        ModelRole = Qt::UserRole + 1, TitleRole, LineRole, SymbolRole, HueRole, StateRole, StateTextRole, PercentRole,
        FractionRole, SinceRole, CancellableRole
    };
    using HomeRowsModel::HomeRowsModel;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    [[nodiscard]] const std::vector<ModelRow>& rows() const { return m_rows; }
    void setRows(std::vector<ModelRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<ModelRow> m_rows;
};

namespace ModelCards {

// The choice card's texts, which replace a row's title and sentence.
struct Choice {
    QString title, line;
};

// The row of `model` in its current state; `choice` replaces the title and the sentence.
[[nodiscard]] ModelRow row(const ModelSetup& setup, OnDeviceModel model, const std::optional<Choice>& choice = std::nullopt);
// Whether no speech model can write transcripts while the speech assets are known: the choice card shows.
[[nodiscard]] bool transcriptChoiceShown(const ModelSetup& setup);
// The choice card's rows: Whisper alone (this desktop has no speech model of its own).
[[nodiscard]] std::vector<ModelRow> transcriptChoices(const ModelSetup& setup);
// The getting-started card's rows, in the setup's order.
[[nodiscard]] std::vector<ModelRow> gettingStarted(const ModelSetup& setup);
// The panel's model warnings: "No transcripts yet" (unless a speech model is downloading), then one untinted
// download row per downloading model, without action.
[[nodiscard]] std::vector<ActionRow> panelWarnings(const ModelSetup& setup);
// A download's progress as the rows show it: the whole percent, truncated and kept within 0…100.
[[nodiscard]] QString percent(std::optional<double> fraction);

} // namespace ModelCards
