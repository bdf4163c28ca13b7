/*
 * Turns grab and release calls into one wanted list and, on a later turn of the event loop, binds
 * that list as a whole through two chained portal requests, CreateSession and then BindShortcuts.
 * One chain runs at a time; a change made meanwhile is noted and taken up when the chain ends.
 * m_wanted holds what callers asked for, m_bound what the current session was given, and
 * m_triggers what the desktop says the keys are. A press or a key change counts only when its
 * signal names the current session and an id in m_bound.
 */
#include "platform/PortalKeyGrabber.h"

#include "base/LogCategories.h"
#include "platform/MacKeySyms.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QStringList>
#include <QTimer>

namespace {
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString shortcutIdPrefix = QStringLiteral("mivo-shortcut-");

// The xkb name of a keysym of the stored key table (letters and digits name themselves).
QString keysymName(uint32_t sym)
{
    if ((sym >= 'a' && sym <= 'z') || (sym >= '0' && sym <= '9'))
        return QString(QChar(char16_t(sym)));
    // 0xffbe is F1 and 0xffc9 is F12, so 0xffc2 gives 4 + 1 = F5.
    if (sym >= 0xffbe && sym <= 0xffc9)
        return QStringLiteral("F%1").arg(sym - 0xffbe + 1);
    switch (sym) {
    case ' ': return QStringLiteral("space");
    case 0xff0d: return QStringLiteral("Return");
    case 0xff09: return QStringLiteral("Tab");
    case 0xff1b: return QStringLiteral("Escape");
    case 0xff08: return QStringLiteral("BackSpace");
    case '.': return QStringLiteral("period");
    case ',': return QStringLiteral("comma");
    case '/': return QStringLiteral("slash");
    case ';': return QStringLiteral("semicolon");
    case '\'': return QStringLiteral("apostrophe");
    case '[': return QStringLiteral("bracketleft");
    case ']': return QStringLiteral("bracketright");
    case '-': return QStringLiteral("minus");
    case '=': return QStringLiteral("equal");
    case '`': return QStringLiteral("grave");
    case 0xff51: return QStringLiteral("Left");
    case 0xff52: return QStringLiteral("Up");
    case 0xff53: return QStringLiteral("Right");
    case 0xff54: return QStringLiteral("Down");
    // The empty name travels up through trigger to grab, which then refuses the key.
    default: return {};
    }
}

// A handle may come as an object path or as a plain string; both become text here, so handles can
// be compared whichever way a message carries them.
QString handleText(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// A list fresh from the bus is still an undecoded QDBusArgument and has to be streamed out; one
// already decoded is taken as it is. Any other value gives an empty list.
PortalShortcuts shortcutsFrom(const QVariant& value)
{
    PortalShortcuts list;
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        value.value<QDBusArgument>() >> list;
    else if (value.canConvert<PortalShortcuts>())
        list = value.value<PortalShortcuts>();
    return list;
}
} // namespace

PortalKeyGrabber::PortalKeyGrabber(QString service, QObject* parent) : QObject(parent), m_service(std::move(service))
{
    // Qt can put the list into a D-Bus message only once both types are registered, so this comes
    // before any bind.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    if (!QDBusConnection::sessionBus().connect(m_service, PortalRequest::desktopPath, shortcutsInterface, QStringLiteral("Activated"),
                                               this, SLOT(onActivated(QDBusMessage))))
        qCWarning(lcHotkey).noquote() << QStringLiteral("cannot follow the portal's Activated signal — no shortcut will fire");
    QDBusConnection::sessionBus().connect(m_service, PortalRequest::desktopPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"),
                                          this, SLOT(onShortcutsChanged(QDBusMessage)));
}

// The object is also the context of a request still out, so PortalRequest withdraws that request
// when the object is destroyed.
PortalKeyGrabber::~PortalKeyGrabber() { closeSession(); }

// The modifier bits are 1 LOGO, 2 ALT, 4 CTRL and 8 SHIFT, written in the fixed order CTRL, ALT,
// SHIFT, LOGO: bits 6 with the key r give "CTRL+ALT+r". desktopTrigger compares this text with the
// desktop's, so a change of order or spelling here also changes what counts as a different key.
QString PortalKeyGrabber::trigger(uint32_t macKeyCode, uint32_t modifierBits)
{
    const std::optional<uint32_t> sym = MacKeySyms::keysym(macKeyCode);
    const QString key = sym ? keysymName(*sym) : QString();
    if (key.isEmpty())
        return {};
    QStringList parts;
    if (modifierBits & 4)
        parts << QStringLiteral("CTRL");
    if (modifierBits & 2)
        parts << QStringLiteral("ALT");
    if (modifierBits & 8)
        parts << QStringLiteral("SHIFT");
    if (modifierBits & 1)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QString PortalKeyGrabber::shortcutId(uint32_t id) { return shortcutIdPrefix + QString::number(id); }

// 0 doubles as the failure value, for a foreign prefix as for a tail that is no number
// ("mivo-shortcut-7x"), so the ids given to grab must be above 0.
uint32_t PortalKeyGrabber::idFromShortcut(const QString& shortcut)
{
    if (!shortcut.startsWith(shortcutIdPrefix))
        return 0;
    bool ok = false;
    const uint32_t id = shortcut.mid(shortcutIdPrefix.size()).toUInt(&ok);
    return ok ? id : 0;
}

GlobalKeyGrabber::Result PortalKeyGrabber::grab(uint32_t id, uint32_t macKeyCode, uint32_t modifierBits, const QString& description)
{
    // Checked before the entry is stored, so every entry in m_wanted has a trigger text when bind
    // builds its list.
    if (trigger(macKeyCode, modifierBits).isEmpty())
        return {false, QStringLiteral("no key name for key code %1").arg(macKeyCode), 0};
    // A second grab with the same id replaces the first one's keys and description.
    m_wanted[id] = {macKeyCode, modifierBits, description.isEmpty() ? shortcutId(id) : description};
    scheduleBind();
    return {true, {}, 0};
}

void PortalKeyGrabber::release(uint32_t id)
{
    // An unknown id changes nothing and so costs no new session.
    if (m_wanted.erase(id))
        scheduleBind();
}

// Compares with m_bound, the keys the session was asked for, since m_wanted may already have moved
// on. An empty answer means that the desktop's keys match, that it named none, or that the id is
// not bound.
QString PortalKeyGrabber::desktopTrigger(uint32_t id) const
{
    const auto keys = m_triggers.find(id);
    const auto asked = m_bound.find(id);
    if (keys == m_triggers.end() || keys->second.isEmpty() || asked == m_bound.end())
        return {};
    // Case is ignored so that "Ctrl+Alt+R" counts as the "CTRL+ALT+r" asked for.
    if (keys->second.compare(trigger(asked->second.macKeyCode, asked->second.modifierBits), Qt::CaseInsensitive) == 0)
        return {};
    return keys->second;
}

void PortalKeyGrabber::scheduleBind()
{
    if (m_bindScheduled)
        return;
    m_bindScheduled = true;
    // A zero timer fires once control is back in the event loop, so five grabs in a row lead to
    // one bind. The flag is cleared first, so a later change can schedule again.
    QTimer::singleShot(0, this, [this] {
        m_bindScheduled = false;
        bind();
    });
}

void PortalKeyGrabber::bind()
{
    // Two chains at once would both write m_session; the note makes bound schedule another round
    // instead.
    if (m_busy) {
        m_bindAgain = true;
        return;
    }
    // A grab undone by a release in the same turn leaves both lists equal and the session
    // untouched. After a refusal there is no session, so even an unchanged list is tried again.
    if (!m_session.isEmpty() && m_wanted == m_bound)
        return;
    // Closed before the empty check, so releasing the last shortcut ends its session too.
    closeSession();
    if (m_wanted.empty())
        return;
    m_busy = true;
    // The answers come later, when m_wanted may differ; this copy is what the new session carries
    // and what becomes m_bound.
    const std::map<uint32_t, Wanted> list = m_wanted;
    PortalRequest::Call create{m_service, shortcutsInterface, QStringLiteral("CreateSession")};
    create.options = {{QStringLiteral("session_handle_token"), PortalRequest::newToken()}};
    // While a request is out, m_busy holds back every other bind. The limit makes a silent desktop
    // end in bound, which clears the flag.
    create.timeoutMs = 15000;
    PortalRequest::start(create, this, [this, list](const PortalRequest::Answer& answer) {
        const QString session = handleText(answer.results.value(QStringLiteral("session_handle")));
        if (!answer.ok() || session.isEmpty()) {
            bound(answer, list);
            return;
        }
        // Stored before the shortcuts are bound, so that a refused BindShortcuts can still have
        // its session closed.
        m_session = session;
        PortalShortcuts shortcuts;
        for (const auto& [id, wanted] : list) {
            shortcuts.push_back({shortcutId(id),
                                 {{QStringLiteral("description"), wanted.description},
                                  {QStringLiteral("preferred_trigger"), trigger(wanted.macKeyCode, wanted.modifierBits)}}});
        }
        PortalRequest::Call bindCall{m_service, shortcutsInterface, QStringLiteral("BindShortcuts")};
        // The options map is left out because PortalRequest::start appends it as the last
        // argument.
        bindCall.arguments = {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts), QString()};
        // No time limit: the desktop may show its dialog and wait for the user.
        PortalRequest::start(bindCall, this, [this, list](const PortalRequest::Answer& a) { bound(a, list); });
    });
}

// Both requests end here, whether they failed or succeeded, which makes this the one place that
// clears m_busy.
void PortalKeyGrabber::bound(const PortalRequest::Answer& answer, const std::map<uint32_t, Wanted>& list)
{
    m_busy = false;
    // Descriptions of the previous session must not outlive it: an id the new answer leaves out
    // has none.
    m_triggers.clear();
    if (answer.ok()) {
        m_bound = list;
        QStringList described;
        for (const PortalShortcut& s : shortcutsFrom(answer.results.value(QStringLiteral("shortcuts")))) {
            const uint32_t id = idFromShortcut(s.id);
            const QString keys = s.properties.value(QStringLiteral("trigger_description")).toString();
            if (id == 0)
                continue;
            m_triggers[id] = keys;
            described << QStringLiteral("%1 (%2)").arg(s.properties.value(QStringLiteral("description")).toString(),
                                                       keys.isEmpty() ? QStringLiteral("no keys yet") : keys);
        }
        qCInfo(lcHotkey).noquote() << QStringLiteral("the desktop bound %1 shortcut%2%3")
                                          .arg(list.size())
                                          .arg(list.size() == 1 ? QString() : QStringLiteral("s"))
                                          .arg(described.isEmpty() ? QString() : QStringLiteral(": ") + described.join(QStringLiteral(", ")));
        // setReach stays silent when the reach is unchanged, so a second successful bind has to
        // report here. On the first one the reach does change and setReach reports it, so the
        // callback runs once either way.
        if (m_reach == ShortcutReach::everywhere && onReachChanged)
            onReachChanged(); // bound again: the desktop's keys may be others now
        setReach(ShortcutReach::everywhere);
    } else {
        // Also empties m_bound, so presses are no longer passed on.
        closeSession();
        // The bus or timeout text comes first; without one, the portal's response 1 means the user
        // cancelled, and other codes are logged as numbers.
        const QString why = !answer.error.isEmpty() ? answer.error
                            : answer.response == 1 ? QStringLiteral("its dialog was cancelled")
                                                   : QStringLiteral("response %1").arg(answer.response);
        qCWarning(lcHotkey).noquote() << QStringLiteral("the desktop did not bind the shortcuts (%1) — none of them works").arg(why);
        setReach(ShortcutReach::refusedByDesktop);
    }
    // Done last, after success or failure, when m_busy is already off. If the changes cancelled
    // each other out and the session stands, the next bind finds equal lists and stops.
    if (m_bindAgain) {
        m_bindAgain = false;
        scheduleBind();
    }
}

void PortalKeyGrabber::closeSession()
{
    if (m_session.isEmpty())
        return;
    // Sent without waiting for a reply. Clearing m_session right after makes the handlers drop
    // signals of the old session that are still on their way.
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        m_service, m_session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
    m_session.clear();
    m_bound.clear();
}

void PortalKeyGrabber::setReach(ShortcutReach reach)
{
    if (reach == m_reach)
        return;
    // Set before the callback, so a listener that reads reach() sees the new value.
    m_reach = reach;
    if (onReachChanged)
        onReachChanged();
}

// The user gave a bound shortcut other keys in the desktop's settings: ShortcutsChanged(o session_handle,
// a(sa{sv}) shortcuts) carries the new trigger descriptions.
void PortalKeyGrabber::onShortcutsChanged(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    // Guards against short messages and signals about a session other than the current one, such
    // as one just replaced.
    if (args.size() < 2 || m_session.isEmpty() || handleText(args.at(0)) != m_session)
        return;
    bool changed = false;
    for (const PortalShortcut& s : shortcutsFrom(args.at(1))) {
        const uint32_t id = idFromShortcut(s.id);
        if (id == 0 || !m_bound.count(id))
            continue;
        const QString keys = s.properties.value(QStringLiteral("trigger_description")).toString();
        // An id without a description yet gets an empty entry here, so its first real keys count
        // as a change. Ids the message does not name keep theirs.
        if (m_triggers[id] != keys) {
            m_triggers[id] = keys;
            changed = true;
            qCInfo(lcHotkey).noquote() << QStringLiteral("the desktop gave shortcut %1 other keys: %2")
                                              .arg(s.properties.value(QStringLiteral("description")).toString(),
                                                   keys.isEmpty() ? QStringLiteral("none") : keys);
        }
    }
    // One report after the loop covers all the shortcuts that changed.
    if (changed && onReachChanged)
        onReachChanged();
}

void PortalKeyGrabber::onActivated(const QDBusMessage& message)
{
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options): read as a message, so an extra or
    // differently typed trailing argument of a newer portal does not lose the press.
    const QVariantList args = message.arguments();
    if (args.size() < 2 || m_session.isEmpty() || handleText(args.at(0)) != m_session)
        return;
    const uint32_t id = idFromShortcut(args.at(1).toString());
    if (id != 0 && m_bound.count(id) && onPressed)
        onPressed(id);
}
