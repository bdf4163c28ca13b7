/*
 * Turns the current activity into plain strings for the chip, and answers the views' role lookups
 * for the sidebar and the action rows. An activity goes through ActivityCard::of into a set of
 * values, which setValues then compares with those on show. The two list models pick a field of a
 * row by its role. In both, roleNames has to name the same roles that data answers, or QML cannot
 * reach the field.
 */
#include "window/WindowCards.h"

ActivityCard::Values ActivityCard::of(const std::optional<MeetingActivity>& activity)
{
    Values v;
    if (!activity)
        return v;
    using P = MeetingActivity::Phase;
    // present() reads an empty phase as no card, so a phase missing from this table would hide the
    // chip even with a title set.
    static const std::pair<P, const char*> phases[] = {{P::detected, "detected"}, {P::preparing, "preparing"},
                                                      {P::recording, "recording"}, {P::paused, "paused"},
                                                      {P::saving, "saving"}, {P::saved, "saved"},
                                                      {P::attention, "attention"}};
    for (const auto& [phase, name] : phases)
        if (phase == activity->phase)
            v.phase = QLatin1String(name);
    v.title = activity->title;
    v.detail = activity->detail;
    if (!activity->action)
        return v;
    const MeetingActivity::Action& a = *activity->action;
    auto button = [&v](const char* action, const char* title, bool tinted) {
        v.action = QLatin1String(action);
        v.actionTitle = QLatin1String(title);
        v.tinted = tinted;
    };
    // Opening a meeting sets no title and no tint, as a click on the card itself runs it; the
    // Record action gives "record", "Record" and tinted.
    if (std::holds_alternative<MeetingActivity::OpenMeeting>(a))
        v.action = QStringLiteral("openMeeting");
    else if (std::holds_alternative<MeetingActivity::Record>(a))
        button("record", "Record", true);
    else if (std::holds_alternative<MeetingActivity::AllowScreenRecording>(a))
        button("allowScreenRecording", "Fix", true);
    else if (std::holds_alternative<MeetingActivity::AllowMicrophone>(a))
        button("allowMicrophone", "Fix", false);
    else if (std::holds_alternative<MeetingActivity::Reopen>(a))
        button("reopen", "Reopen", true);
    else if (std::holds_alternative<MeetingActivity::Retry>(a))
        button("retry", "Retry", true);
    return v;
}

QVariant SectionRows::data(const QModelIndex& index, int role) const
{
    // With these options an invalid index and one with a parent are turned away, so the cast to
    // size_t does not meet row -1.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SectionRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case NameRole: return r.name;
    case TitleRole: return r.title;
    case SymbolRole: return r.symbol;
    case SelectedRole: return r.selected;
    case DimmedRole: return r.dimmed;
    default: return {};
    }
}

QHash<int, QByteArray> SectionRows::roleNames() const
{
    return {{NameRole, "name"}, {TitleRole, "title"}, {SymbolRole, "symbol"}, {SelectedRole, "selected"}, {DimmedRole, "dimmed"}};
}

QVariant ActionRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ActionRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case SymbolRole: return r.symbol;
    case HueRole: return r.hue;
    case TitleRole: return r.title;
    case DetailRole: return r.detail;
    case ShortcutRole: return r.shortcut;
    case ActionRole: return r.action;
    case TintedRole: return r.tinted;
    default: return {};
    }
}

QHash<int, QByteArray> ActionRows::roleNames() const
{
    return {{SymbolRole, "symbol"},     {HueRole, "hue"},       {TitleRole, "title"}, {DetailRole, "detail"},
            {ShortcutRole, "shortcut"}, {ActionRole, "action"}, {TintedRole, "tinted"}};
}
