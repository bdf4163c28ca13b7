#pragma once
// The permission rows of the first run and the set-up surfaces: the six kinds of row, their fixed lists, what
// each row shows, its state and the action of its button, and the caption that says what going on without the
// missing ones costs.
//
//     AccessItems::state(Item::screen, permissions, access);     // needed while a relaunch is still due
//     AccessItems::action(Item::accessibility, permissions, access).label;   // "Repair" once asked and untrusted
//
// Pure functions over the watchers' current states; main thread (the watchers are main-thread objects).
#include "onboarding/AccessState.h"
#include "onboarding/Permissions.h"

#include <QString>
#include <QVariantMap>
#include <array>
#include <optional>
#include <vector>

namespace AccessItems {

enum class Item { microphone, calendar, contacts, notifications, accessibility, screen };

inline constexpr std::array<Item, 6> allCases{Item::microphone, Item::calendar, Item::contacts,
                                              Item::notifications, Item::accessibility, Item::screen};
inline constexpr std::array<Item, 6> display{Item::microphone, Item::screen,   Item::accessibility,
                                             Item::calendar,   Item::contacts, Item::notifications};
inline constexpr std::array<Item, 3> onboarding{Item::microphone, Item::screen, Item::accessibility};
inline constexpr std::array<Item, 3> onboardingAskOrder{Item::microphone, Item::accessibility, Item::screen};

struct Look {
    QString title;
    QString detail;
    QString symbol;
    int hue = 0; // a Theme::Hue
};

// What a row's button does.
enum class Operation { grant, restart, showScreenPane, requestNotifications };
struct Action {
    QString label;
    Operation operation = Operation::grant;
    std::optional<Permissions::Kind> kind; // for `grant`
};

[[nodiscard]] QString id(Item item);
[[nodiscard]] std::optional<Item> fromId(const QString& id);
[[nodiscard]] Look look(Item item);
// The essential rows carry the "Needed" pill until granted.
[[nodiscard]] bool isEssential(Item item);
// The permission a row stands for; none for notifications.
[[nodiscard]] std::optional<Permissions::Kind> kind(Item item);
[[nodiscard]] Permissions::State state(Item item, const Permissions& permissions, const AccessState& access);
[[nodiscard]] Action action(Item item, const Permissions& permissions, const AccessState& access);
// The detail line, which for a blocked screen row tells how to fill the list.
[[nodiscard]] QString detailLine(Item item, const Permissions& permissions, const AccessState& access);
// The name and symbol of the access step's "Allow …" button.
[[nodiscard]] QString allowName(Item item);
[[nodiscard]] QString allowSymbol(Item item);
// The caption under the access step's buttons for the rows still missing.
[[nodiscard]] QString skipCost(const std::vector<Item>& missing);
// One row as the views read it: id, title, detail, symbol, hue, state, granted, essential, actionLabel, blocked.
[[nodiscard]] QVariantMap row(Item item, const Permissions& permissions, const AccessState& access);

} // namespace AccessItems
