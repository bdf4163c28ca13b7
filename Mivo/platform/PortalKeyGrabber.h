#pragma once
// Global shortcuts through the desktop's GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts), the way
// a Wayland desktop lets an application have keys that work while another application is in front: a session is
// created, the shortcuts are bound in it with the combinations we would like (the desktop may show a dialog and
// may assign other keys), and the portal's Activated signal names the shortcut pressed.
//
// The portal binds a whole list at once, so grabs and releases made in one turn of the event loop are bound
// together on the next turn: a new session carries the new list and the old session is closed. `grab` answers at
// once (the desktop answers later); `reach()` says whether the desktop has bound them, `desktopTrigger` the keys it
// says each has (its BindShortcuts answer, then its ShortcutsChanged signal), and `onReachChanged` runs when either
// changes.
//
// Thread rule: main thread only; `onPressed` and `onReachChanged` run on the main thread.
#include "platform/GlobalKeyGrabber.h"
#include "platform/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QVariantMap>

// One entry of the portal's shortcut lists, a(sa{sv}): the shortcut's id and its properties ("description",
// "preferred_trigger"; in answers "trigger_description").
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;
Q_DECLARE_METATYPE(PortalShortcut)

inline QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

class PortalKeyGrabber final : public QObject, public GlobalKeyGrabber {
    Q_OBJECT
public:
    // `service`: the portal's bus name (tests run a fake one under a name of their own).
    explicit PortalKeyGrabber(QString service = PortalRequest::desktopService, QObject* parent = nullptr);
    ~PortalKeyGrabber() override;

    Result grab(uint32_t id, uint32_t macKeyCode, uint32_t modifierBits, const QString& description = {}) override;
    void release(uint32_t id) override;
    [[nodiscard]] bool available() const override { return true; }
    [[nodiscard]] QString unavailableReason() const override { return {}; }
    [[nodiscard]] ShortcutReach reach() const override { return m_reach; }
    // The desktop's trigger description where it differs from the trigger asked for.
    [[nodiscard]] QString desktopTrigger(uint32_t id) const override;

    // The portal's trigger text for a stored combination ("ALT+r", "CTRL+ALT+Down", "LOGO+SHIFT+s"; command is
    // the Super key, as for X11 grabs); empty for a key code the key table lacks.
    [[nodiscard]] static QString trigger(uint32_t macKeyCode, uint32_t modifierBits);
    // The shortcut's id in the portal's list ("mivo-shortcut-3"), and back; 0 for an id not ours.
    [[nodiscard]] static QString shortcutId(uint32_t id);
    [[nodiscard]] static uint32_t idFromShortcut(const QString& shortcut);
    // What the desktop says the keys of each bound shortcut are ("trigger_description"), by id.
    [[nodiscard]] const std::map<uint32_t, QString>& boundTriggers() const { return m_triggers; }

private slots:
    void onActivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);

private:
    struct Wanted {
        uint32_t macKeyCode = 0;
        uint32_t modifierBits = 0;
        QString description;
        bool operator==(const Wanted&) const = default;
    };
    void scheduleBind();
    // Binds the wanted list in a new session when it differs from what the current session carries.
    void bind();
    void bound(const PortalRequest::Answer& answer, const std::map<uint32_t, Wanted>& list);
    void closeSession();
    void setReach(ShortcutReach reach);

    QString m_service;
    std::map<uint32_t, Wanted> m_wanted;
    std::map<uint32_t, Wanted> m_bound; // what m_session carries
    std::map<uint32_t, QString> m_triggers;
    QString m_session;
    bool m_bindScheduled = false;
    bool m_busy = false;       // a CreateSession or BindShortcuts is out
    bool m_bindAgain = false;  // the list changed while it was
    ShortcutReach m_reach = ShortcutReach::waitingForDesktop;
};
