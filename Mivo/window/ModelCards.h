#pragma once
// The on-device models as Home's cards and the quick panel's warnings show them: one row per model with its
// badge, title, the sentence on what it is for and what it costs, and the control its state calls for; the
// transcript-choice card's list (Whisper first), the getting-started card's list, and the panel's download and
// "No transcripts yet" rows. Everything is read from the model setup at each change; nothing is kept.
//
// Thread rule: main thread only.
#include "services/OnDeviceModels.h"
#include "services/ModelsList.h"
#include "window/HomeRows.h"
#include "window/WindowCards.h"

#include <QDateTime>
#include <optional>
#include <vector>

class ModelSetup;

class ModelRows : public HomeRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window model")
public:
    enum Role {
        ModelRole = Qt::UserRole + 1, TitleRole, LineRole, SymbolRole, HueRole, StateRole, StateTextRole, PercentRole,
        FractionRole, SinceRole, CancellableRole, NoticeRole, NoticeAddressRole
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

// The rows themselves (one model's row, whether the choice card shows, the percent text) are shared with the
// settings page (core/ModelsList.h); these are the lists of Home's cards and the panel.
using ModelsList::percent;
using ModelsList::transcriptChoiceShown;

// The choice card's rows: Whisper alone (this desktop has no speech model of its own).
[[nodiscard]] std::vector<ModelRow> transcriptChoices(const ModelSetup& setup);
// The getting-started card's rows, in the setup's order.
[[nodiscard]] std::vector<ModelRow> gettingStarted(const ModelSetup& setup);
// The panel's model warnings: "No transcripts yet" (unless a speech model is downloading), then one untinted
// download row per downloading model, without action.
[[nodiscard]] std::vector<ActionRow> panelWarnings(const ModelSetup& setup);

} // namespace ModelCards
