#include "onboarding/AccessItems.h"

#include "preferences/DesktopTexts.h"
#include "ui/Theme.h"

#include <algorithm>

namespace AccessItems {

QString id(Item item)
{
    switch (item) {
    case Item::microphone: return QStringLiteral("microphone");
    case Item::calendar: return QStringLiteral("calendar");
    case Item::contacts: return QStringLiteral("contacts");
    case Item::notifications: return QStringLiteral("notifications");
    case Item::accessibility: return QStringLiteral("accessibility");
    case Item::screen: return QStringLiteral("screen");
    }
    return {};
}

std::optional<Item> fromId(const QString& text)
{
    for (Item i : allCases)
        if (id(i) == text)
            return i;
    return std::nullopt;
}

Look look(Item item)
{
    switch (item) {
    case Item::microphone: return {QStringLiteral("Microphone"), QStringLiteral("Records your own voice."), QStringLiteral("mic.fill"), Theme::Orange};
    case Item::calendar:
        return {QStringLiteral("Calendar"), QStringLiteral("Shows your meetings and who is in them."), QStringLiteral("calendar"), Theme::Red};
    case Item::contacts:
        return {QStringLiteral("Contacts"), QStringLiteral("Shows real faces instead of initials."), QStringLiteral("person.crop.circle.fill"), Theme::Green};
    case Item::notifications:
        return {QStringLiteral("Notifications"), QStringLiteral("Tells you when a recap is ready."), QStringLiteral("bell.fill"), Theme::Amber};
    case Item::accessibility:
        return {QStringLiteral("Accessibility"), QStringLiteral("Pastes meeting links and tells a call from its lobby."),
                QStringLiteral("hand.tap"), Theme::Blue};
    case Item::screen:
        return {QStringLiteral("Screen & call audio"), QStringLiteral("Records the call and the other side's voice."),
                QStringLiteral("rectangle.inset.filled.badge.record"), Theme::Violet};
    }
    return {};
}

bool isEssential(Item item) { return item == Item::microphone || item == Item::accessibility || item == Item::screen; }

std::optional<Permissions::Kind> kind(Item item)
{
    switch (item) {
    case Item::microphone: return Permissions::Kind::microphone;
    case Item::calendar: return Permissions::Kind::calendar;
    case Item::contacts: return Permissions::Kind::contacts;
    case Item::accessibility: return Permissions::Kind::accessibility;
    case Item::screen: return Permissions::Kind::screenRecording;
    case Item::notifications: return std::nullopt;
    }
    return std::nullopt;
}

Permissions::State state(Item item, const Permissions& permissions, const AccessState& access)
{
    if (item == Item::notifications)
        return access.notifications();
    if (item == Item::screen) {
        const Permissions::State s = permissions.state(Permissions::Kind::screenRecording);
        if (s != Permissions::State::granted)
            return s;
        // A grant only a relaunch makes effective keeps the row open.
        return permissions.screenRecordingNeedsRelaunch() ? Permissions::State::needed : Permissions::State::granted;
    }
    return permissions.state(*kind(item));
}

Action action(Item item, const Permissions& permissions, const AccessState& access)
{
    if (item == Item::accessibility && permissions.accessibilityNeedsRepair())
        return {QStringLiteral("Repair"), Operation::grant, Permissions::Kind::accessibility};
    if (item == Item::screen && permissions.screenRecordingNeedsRelaunch())
        return {QStringLiteral("Reopen"), Operation::restart, std::nullopt};
    if (item == Item::screen && permissions.screenRecordingBlocked())
        return {QStringLiteral("Show me"), Operation::showScreenPane, std::nullopt};
    const QString label = state(item, permissions, access) == Permissions::State::denied ? QStringLiteral("Open Settings")
                                                                                         : QStringLiteral("Allow");
    if (item == Item::notifications)
        return {label, Operation::requestNotifications, std::nullopt};
    return {label, Operation::grant, kind(item)};
}

QString detailLine(Item item, const Permissions& permissions, const AccessState& access)
{
    if (item == Item::screen && permissions.screenAskedAtRecording())
        return DesktopTexts::screenAskedAtRecording();
    if (item == Item::screen && permissions.screenRecordingBlocked() &&
        state(item, permissions, access) != Permissions::State::granted)
        return DesktopTexts::screenBlockedLine();
    return look(item).detail;
}

QString allowName(Item item) { return look(item).title; }

QString allowSymbol(Item item) { return item == Item::accessibility ? QStringLiteral("hand.tap.fill") : look(item).symbol; }

QString skipCost(const std::vector<Item>& missing)
{
    const auto has = [&](Item i) { return std::find(missing.begin(), missing.end(), i) != missing.end(); };
    const bool recording = has(Item::microphone) || has(Item::screen);
    const QString accessibilityLine = QStringLiteral("Without Accessibility, Alt+C can't paste links and recording may start in a lobby.");
    if (has(Item::accessibility))
        return recording ? QStringLiteral("Without these, Mivo can't record calls or paste links.") : accessibilityLine;
    return recording ? QStringLiteral("Without these, Mivo can't record your calls.") : accessibilityLine;
}

QVariantMap row(Item item, const Permissions& permissions, const AccessState& access)
{
    const Look l = look(item);
    const Permissions::State s = state(item, permissions, access);
    return {{QStringLiteral("id"), id(item)},
            {QStringLiteral("title"), l.title},
            {QStringLiteral("detail"), detailLine(item, permissions, access)},
            {QStringLiteral("symbol"), l.symbol},
            {QStringLiteral("hue"), l.hue},
            {QStringLiteral("state"), Permissions::stateName(s)},
            {QStringLiteral("granted"), s == Permissions::State::granted},
            {QStringLiteral("grantedText"), item == Item::screen && permissions.screenAskedAtRecording()
                                                ? QStringLiteral("Asked at recording")
                                                : QStringLiteral("Allowed")},
            {QStringLiteral("essential"), isEssential(item)},
            {QStringLiteral("actionLabel"), action(item, permissions, access).label},
            {QStringLiteral("blocked"), item == Item::screen && permissions.screenRecordingBlocked() && s != Permissions::State::granted}};
}

} // namespace AccessItems
