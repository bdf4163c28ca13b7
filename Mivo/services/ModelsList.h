#pragma once
// The on-device models as their rows show them, on the settings page's model group and on Home's cards: one row
// per model with its badge, title, the sentence on what it is for and what it costs, and the control its state
// calls for. Everything is read from the model setup at each call; nothing is kept.
//
// Thread rule: main thread only.
#include "services/OnDeviceModels.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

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
    // The terms a model is released under, where it is offered (the search model's), and where they are published.
    QString notice, noticeAddress;
    bool operator==(const ModelRow&) const = default;
    // The row as the views read it: the keys are the roles of the window's row list ("raw", "title", ...).
    [[nodiscard]] QVariantMap toVariant() const;
};

namespace ModelsList {

// A choice card's texts, which replace a row's title and sentence.
struct Choice {
    QString title, line;
};

// The terms a model comes under and where they are published, for every place the model is offered (a row, the
// first run's all-set card): the search model's while it is not ready and can be had; nothing otherwise.
struct Notice {
    QString text, address;
};
[[nodiscard]] Notice notice(OnDeviceModel model, ModelRowState::Kind state);

// The title and badge of a model: "Transcripts" with "waveform" in pink, ...
struct Look {
    QString title;
    QString symbol;
    int hue = 0;
};
[[nodiscard]] Look lookOf(OnDeviceModel model);
// " 574 MB.": the size of what the download brings, from the engine's pins; nothing when none is pinned.
[[nodiscard]] QString sizeSentence(OnDeviceModel model);

// The row of `model` in its current state; `choice` replaces the title and the sentence.
[[nodiscard]] ModelRow row(const ModelSetup& setup, OnDeviceModel model, const std::optional<Choice>& choice = std::nullopt);
// The settings group's rows: every model in catalogue order, whatever its state.
[[nodiscard]] std::vector<ModelRow> allRows(const ModelSetup& setup);
// Whether no speech model can write transcripts while the speech assets are known: the choice card shows.
[[nodiscard]] bool transcriptChoiceShown(const ModelSetup& setup);
// A download's progress as the rows show it: the whole percent, truncated and kept within 0…100.
[[nodiscard]] QString percent(std::optional<double> fraction);

} // namespace ModelsList
