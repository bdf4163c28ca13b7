#include "window/SetupCardModel.h"

#include "ui/Theme.h"

namespace {
constexpr int essentialCount = 3;

QString extraId(SetupCardModel::Extra extra)
{
    switch (extra) {
    case SetupCardModel::Extra::contacts: return QStringLiteral("contacts");
    case SetupCardModel::Extra::calendar: return QStringLiteral("calendar");
    case SetupCardModel::Extra::alerts: return QStringLiteral("alerts");
    }
    return {};
}
} // namespace

QVariant SetupRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_rows.size())
        return {};
    const SetupRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case IdRole: return r.id;
    case TitleRole: return r.title;
    case DetailRole: return r.detail;
    case SymbolRole: return r.symbol;
    case ButtonRole: return r.button;
    case ActionRole: return r.action;
    case HueRole: return r.hue;
    case PrimaryRole: return r.primary;
    default: return {};
    }
}

QHash<int, QByteArray> SetupRows::roleNames() const
{
    return {{IdRole, "rowId"},   {TitleRole, "title"},   {DetailRole, "detail"}, {SymbolRole, "symbol"},
            {ButtonRole, "button"}, {ActionRole, "action"}, {HueRole, "hue"},     {PrimaryRole, "primary"}};
}

SetupCardModel::SetupCardModel(QObject* parent) : QObject(parent), m_rows(new SetupRows(this)), m_extras(new SetupRows(this)) {}

void SetupCardModel::setAppModel(AppModel* model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    if (Permissions* p = permissions())
        disconnect(p, nullptr, this, nullptr);
    delete m_access;
    m_access = nullptr;
    m_model = model;
    if (model) {
        // The card's own notification state, kept for its life: needed and not yet read.
        m_access = new AccessState(&model->notifier(), this);
        connect(m_access, &AccessState::changed, this, &SetupCardModel::rebuild);
        connect(model, &AppModel::settingsChanged, this, &SetupCardModel::rebuild);
        if (Permissions* p = permissions())
            connect(p, &Permissions::changed, this, &SetupCardModel::rebuild);
    }
    rebuild();
}

Permissions* SetupCardModel::permissions() const { return m_model ? m_model->permissions().watcher() : nullptr; }

std::vector<Permissions::Kind> SetupCardModel::outstanding() const
{
    std::vector<Permissions::Kind> list;
    if (Permissions* p = permissions())
        for (Permissions::Kind k : p->outstanding())
            if (Permissions::isEssential(k))
                list.push_back(k);
    return list;
}

std::vector<SetupCardModel::Extra> SetupCardModel::extraList() const
{
    std::vector<Extra> list;
    Permissions* p = permissions();
    if (!p || m_model->settings().setupExtrasHidden)
        return list;
    if (p->state(Permissions::Kind::contacts) != Permissions::State::granted)
        list.push_back(Extra::contacts);
    if (p->state(Permissions::Kind::calendar) != Permissions::State::granted)
        list.push_back(Extra::calendar);
    if (m_access && m_access->checked() && m_access->notifications() != Permissions::State::granted)
        list.push_back(Extra::alerts);
    return list;
}

QString SetupCardModel::detail() const
{
    return hasOutstanding() ? QStringLiteral("Allow what Mivo needs to record both sides of a call and paste meeting links.")
                            : QStringLiteral("Optional extras. Add any, or hide them.");
}

QString SetupCardModel::progress() const
{
    return QStringLiteral("%1 of %2 ready").arg(essentialCount - int(m_rows->rows().size())).arg(essentialCount);
}

double SetupCardModel::fraction() const { return double(essentialCount - int(m_rows->rows().size())) / essentialCount; }

SetupRow SetupCardModel::row(Permissions::Kind kind) const
{
    const Permissions& p = *permissions();
    const bool denied = p.state(kind) == Permissions::State::denied;
    SetupRow r;
    r.id = Permissions::rawValue(kind);
    switch (kind) {
    case Permissions::Kind::screenRecording:
        r.title = QStringLiteral("Screen Recording");
        r.symbol = p.screenRecordingNeedsRelaunch() ? QStringLiteral("arrow.clockwise")
                                                    : QStringLiteral("rectangle.inset.filled.badge.record");
        r.hue = int(p.screenRecordingNeedsRelaunch() || p.screenRecordingBlocked() ? Theme::Amber : Theme::Violet);
        r.detail = QStringLiteral("Records the call and the other side's voice.");
        break;
    case Permissions::Kind::microphone:
        r.title = QStringLiteral("Microphone");
        r.symbol = QStringLiteral("mic");
        r.hue = int(Theme::Orange);
        r.detail = QStringLiteral("Records your own voice.");
        break;
    default:
        r.title = QStringLiteral("Accessibility");
        r.symbol = QStringLiteral("hand.tap");
        r.hue = int(Theme::Blue);
        r.detail = QStringLiteral("Pastes meeting links and tells a call from its lobby.");
        break;
    }
    if (denied)
        r.detail += QStringLiteral(" It was turned down — switch it on in Settings.");
    // The special states replace the detail and the button; the first that holds wins.
    if (kind == Permissions::Kind::screenRecording && p.screenRecordingBlocked()) {
        r.detail = QStringLiteral("The X server refuses this copy of Mivo its screen grabs. Start Mivo from your desktop "
                                  "session itself, not over a remote or untrusted connection.");
        r.button = QStringLiteral("Show me");
        r.action = QStringLiteral("showMe");
    } else if (kind == Permissions::Kind::screenRecording && p.screenRecordingNeedsRelaunch()) {
        r.detail = QStringLiteral("Allowed. The desktop applies screen access the next time Mivo opens.");
        r.button = QStringLiteral("Reopen");
        r.action = QStringLiteral("reopen");
        r.primary = true;
    } else if (kind == Permissions::Kind::accessibility && p.accessibilityNeedsRepair()) {
        r.detail = QStringLiteral("The desktop did not turn accessibility on for Mivo. Switch on assistive technologies in "
                                  "Settings. If it still says Repair here, log out and in again.");
        r.button = QStringLiteral("Repair");
        r.action = QStringLiteral("grant");
    } else {
        r.button = denied ? QStringLiteral("Open Settings") : QStringLiteral("Allow");
        r.action = QStringLiteral("grant");
        r.primary = true;
    }
    return r;
}

SetupRow SetupCardModel::extraRow(Extra extra) const
{
    const Permissions& p = *permissions();
    SetupRow r;
    r.id = extraId(extra);
    r.action = QStringLiteral("grant");
    bool denied = false;
    switch (extra) {
    case Extra::contacts:
        r.title = QStringLiteral("Real faces");
        r.symbol = QStringLiteral("person.crop.circle");
        r.hue = int(Theme::Green);
        r.detail = QStringLiteral("Photos from your contacts instead of initials.");
        denied = p.state(Permissions::Kind::contacts) == Permissions::State::denied;
        break;
    case Extra::calendar:
        r.title = QStringLiteral("Desktop calendars");
        r.symbol = QStringLiteral("calendar");
        r.hue = int(Theme::Red);
        r.detail = QStringLiteral("Meetings from your other calendars too.");
        denied = p.state(Permissions::Kind::calendar) == Permissions::State::denied;
        break;
    case Extra::alerts:
        r.title = QStringLiteral("Recap alerts");
        r.symbol = QStringLiteral("bell.badge");
        r.hue = int(Theme::Amber);
        r.detail = QStringLiteral("A note when a call's summary is ready.");
        denied = m_access && m_access->notifications() == Permissions::State::denied;
        break;
    }
    if (denied) {
        r.detail += QStringLiteral(" Switch it on in Settings.");
        r.button = QStringLiteral("Open Settings");
    } else {
        r.button = extra == Extra::calendar ? QStringLiteral("Add") : QStringLiteral("Allow");
    }
    return r;
}

void SetupCardModel::rebuild()
{
    std::vector<SetupRow> rows, extras;
    // Until the states are first read every permission only seems missing: the card waits rather than make rows
    // for all of them that the launch's first read (before the first frame) takes away again.
    if (Permissions* p = permissions(); p && p->hasRead()) {
        for (Permissions::Kind k : outstanding())
            rows.push_back(row(k));
        for (Extra e : extraList())
            extras.push_back(extraRow(e));
    }
    m_rows->setRows(std::move(rows));
    m_extras->setRows(std::move(extras));
    emit changed();
}

void SetupCardModel::act(const QString& id, const QString& action)
{
    Permissions* p = permissions();
    if (!p)
        return;
    if (id == QLatin1String("alerts")) {
        if (m_access)
            m_access->request();
        return;
    }
    const auto kind = Permissions::kindFrom(id);
    if (!kind)
        return;
    if (action == QLatin1String("showMe"))
        p->openSettings(*kind);
    else if (action == QLatin1String("reopen"))
        p->restart();
    else
        m_model->accessRequests().grant(*kind);
}

void SetupCardModel::hideExtras()
{
    if (!m_model)
        return;
    Settings s = m_model->settings();
    s.setupExtrasHidden = true;
    m_model->setSettings(s);
}

void SetupCardModel::appeared()
{
    if (m_access)
        m_access->refresh();
}
