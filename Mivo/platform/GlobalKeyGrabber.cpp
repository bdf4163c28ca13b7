#include "platform/GlobalKeyGrabber.h"

#include "platform/DesktopSession.h"
#include "platform/MacKeySyms.h"
#include "platform/PortalKeyGrabber.h"
#include "platform/X11Session.h"
#include "platform/XcbReply.h"
#include "base/LogCategories.h"

#include <QObject>
#include <vector>

#include <xcb/xcb_keysyms.h>

X11KeyGrabber::X11KeyGrabber(X11Session* session, bool underWayland) : m_session(session), m_underWayland(underWayland)
{
    if (m_session)
        m_filter = m_session->addFilter([this](const xcb_generic_event_t* e) { return handle(e); });
}

X11KeyGrabber::~X11KeyGrabber()
{
    if (!m_session)
        return;
    std::vector<uint32_t> ids;
    for (const auto& [id, grab] : m_grabs)
        ids.push_back(id);
    for (uint32_t id : ids)
        release(id);
    m_session->removeFilter(m_filter);
    m_session->flush();
}

QString X11KeyGrabber::unavailableReason() const
{
    return m_session ? QString() : X11Session::unavailableReason();
}

namespace {

// A Wayland session's grabber until the portal has said whether it offers GlobalShortcuts: the grabs asked for
// meanwhile are kept, then made on the grabber chosen, whose presses and reach it passes on.
class WaylandKeyGrabber final : public QObject, public GlobalKeyGrabber {
public:
    WaylandKeyGrabber(X11Session* session, const QString& portalService)
    {
        PortalRequest::askInterfaceVersion(portalService, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), this,
                                           [this, session, portalService](std::optional<uint> version) {
                                               choose(version ? std::make_unique<PortalKeyGrabber>(portalService) : nullptr,
                                                      session, version);
                                           });
    }

    Result grab(uint32_t id, uint32_t macKeyCode, uint32_t modifierBits, const QString& description) override
    {
        if (m_chosen)
            return m_chosen->grab(id, macKeyCode, modifierBits, description);
        m_wanted[id] = {macKeyCode, modifierBits, description};
        return {true, {}, 0};
    }
    void release(uint32_t id) override
    {
        if (m_chosen)
            m_chosen->release(id);
        else
            m_wanted.erase(id);
    }
    [[nodiscard]] bool available() const override { return !m_chosen || m_chosen->available(); }
    [[nodiscard]] QString unavailableReason() const override { return m_chosen ? m_chosen->unavailableReason() : QString(); }
    [[nodiscard]] ShortcutReach reach() const override
    {
        return m_chosen ? m_chosen->reach() : ShortcutReach::waitingForDesktop;
    }
    [[nodiscard]] QString desktopTrigger(uint32_t id) const override { return m_chosen ? m_chosen->desktopTrigger(id) : QString(); }

private:
    void choose(std::unique_ptr<GlobalKeyGrabber> portal, X11Session* session, std::optional<uint> version)
    {
        if (portal) {
            qCInfo(lcHotkey).noquote() << QStringLiteral("shortcuts through the desktop's GlobalShortcuts portal (version %1)").arg(*version);
            m_chosen = std::move(portal);
        } else if (session) {
            qCWarning(lcHotkey).noquote()
                << QStringLiteral("this Wayland desktop's portal offers no GlobalShortcuts — the X11 grabs under XWayland fire "
                                  "only while an X11 window has the focus, never while a Wayland window is in front");
            m_chosen = std::make_unique<X11KeyGrabber>(session, true);
        } else {
            qCWarning(lcHotkey).noquote()
                << QStringLiteral("this Wayland desktop's portal offers no GlobalShortcuts and there is no X server — no shortcut works");
            m_chosen = std::make_unique<X11KeyGrabber>(nullptr);
        }
        m_chosen->onPressed = [this](uint32_t id) {
            if (onPressed)
                onPressed(id);
        };
        m_chosen->onReachChanged = [this] {
            if (onReachChanged)
                onReachChanged();
        };
        for (const auto& [id, wanted] : std::exchange(m_wanted, {})) {
            const Result result = m_chosen->grab(id, wanted.macKeyCode, wanted.modifierBits, wanted.description);
            if (result.ok)
                continue;
            qCWarning(lcHotkey).noquote() << QStringLiteral("shortcut %1 could not be registered once the desktop was known (%2)")
                                                 .arg(id)
                                                 .arg(result.reason);
            if (onRefused)
                onRefused(id, result);
        }
        if (onReachChanged)
            onReachChanged();
    }

    struct Wanted {
        uint32_t macKeyCode = 0;
        uint32_t modifierBits = 0;
        QString description;
    };
    std::map<uint32_t, Wanted> m_wanted;
    std::unique_ptr<GlobalKeyGrabber> m_chosen;
};

} // namespace

std::unique_ptr<GlobalKeyGrabber> GlobalKeyGrabber::forThisDesktop(X11Session* session, const QString& portalService)
{
    if (!DesktopSession::isWayland())
        return std::make_unique<X11KeyGrabber>(session);
    return std::make_unique<WaylandKeyGrabber>(session, portalService);
}

ShortcutReach X11KeyGrabber::reach() const
{
    if (!m_session)
        return ShortcutReach::nowhere;
    return m_underWayland ? ShortcutReach::x11WindowsOnly : ShortcutReach::everywhere;
}

GlobalKeyGrabber::Result X11KeyGrabber::grab(uint32_t id, uint32_t macKeyCode, uint32_t modifierBits, const QString&)
{
    if (!m_session)
        return {false, QStringLiteral("shortcuts unavailable: %1").arg(X11Session::unavailableReason()), 0};
    const auto sym = MacKeySyms::keysym(macKeyCode);
    if (!sym)
        return {false, QStringLiteral("no X11 key for key code %1").arg(macKeyCode), 0};
    const XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(m_session->keySymbols(), *sym));
    Grab grab;
    for (const xcb_keycode_t* k = codes.get(); k && *k != XCB_NO_SYMBOL; ++k)
        grab.keycodes.insert(*k);
    if (grab.keycodes.empty())
        return {false, QStringLiteral("the keyboard layout has no key for key code %1").arg(macKeyCode), 0};
    grab.modifiers = MacKeySyms::x11Modifiers(modifierBits);
    grab.macKeyCode = macKeyCode;
    grab.modifierBits = modifierBits;
    grab.numLock = m_session->numLockMask();

    xcb_connection_t* c = m_session->connection();
    const uint16_t numLock = m_session->numLockMask();
    const uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, numLock, uint16_t(XCB_MOD_MASK_LOCK | numLock)};
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t key : grab.keycodes) {
        for (uint16_t extra : variants)
            cookies.push_back(xcb_grab_key_checked(c, 1, m_session->root(), grab.modifiers | extra, key,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    int error = 0;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (const XcbReply<xcb_generic_error_t> e(xcb_request_check(c, cookie)); e && !error)
            error = e->error_code;
    }
    if (error) {
        // Release what did get grabbed so that the combination is wholly ours or not at all.
        for (xcb_keycode_t key : grab.keycodes) {
            for (uint16_t extra : variants)
                xcb_ungrab_key(c, key, m_session->root(), grab.modifiers | extra);
        }
        m_session->flush();
        return {false, QStringLiteral("X error %1").arg(error), error};
    }
    m_grabs[id] = grab;
    return {true, {}, 0};
}

void X11KeyGrabber::release(uint32_t id)
{
    auto it = m_grabs.find(id);
    if (it == m_grabs.end() || !m_session)
        return;
    const uint16_t numLock = m_session->numLockMask();
    const uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, numLock, uint16_t(XCB_MOD_MASK_LOCK | numLock)};
    for (xcb_keycode_t key : it->second.keycodes) {
        for (uint16_t extra : variants)
            xcb_ungrab_key(m_session->connection(), key, m_session->root(), it->second.modifiers | extra);
    }
    m_session->flush();
    m_held.erase(it->first);
    m_grabs.erase(it);
}

namespace {
// Repeats come every few tens of milliseconds after a delay of under a second; a press this long after the
// previous one of the same grab is a new press even without a release in between.
constexpr uint32_t repeatGapMs = 1500;
} // namespace

bool X11KeyGrabber::isRepeat(uint32_t id, uint32_t time)
{
    Held& held = m_held[id];
    // Non-detectable repeat: the server sends a release and a press with the same time stamp.
    const bool pairedRelease = held.releasedAt != 0 && held.releasedAt == time;
    const bool stillDown = held.down && uint32_t(time - held.lastPress) < repeatGapMs;
    held.down = true;
    held.lastPress = time;
    return pairedRelease || stillDown;
}

void X11KeyGrabber::grabAgain()
{
    const std::vector<std::pair<uint32_t, Grab>> grabs(m_grabs.begin(), m_grabs.end());
    for (const auto& [id, old] : grabs) {
        // Released with the key codes and NumLock bit it was made with: the session's table is already new.
        const uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, old.numLock, uint16_t(XCB_MOD_MASK_LOCK | old.numLock)};
        for (xcb_keycode_t key : old.keycodes)
            for (uint16_t extra : variants)
                xcb_ungrab_key(m_session->connection(), key, m_session->root(), old.modifiers | extra);
        m_grabs.erase(id);
        m_held.erase(id);
        if (const Result result = grab(id, old.macKeyCode, old.modifierBits); !result.ok)
            qCWarning(lcHotkey).noquote()
                << QStringLiteral("shortcut %1 lost with the new keyboard layout (%2)").arg(id).arg(result.reason);
    }
    m_session->flush();
}

bool X11KeyGrabber::handle(const void* raw)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
        if (mapping->request != XCB_MAPPING_POINTER && !m_grabs.empty())
            grabAgain();
        return false; // other filters may follow the layout too
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Presses and releases share one layout.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->event != m_session->root())
        return false;
    if (type == XCB_KEY_RELEASE) {
        // The modifiers may already be up when the key is released: match the key alone.
        bool ours = false;
        for (const auto& [id, grab] : m_grabs) {
            if (grab.keycodes.count(key->detail)) {
                Held& held = m_held[id];
                held.down = false;
                held.releasedAt = key->time;
                ours = true;
            }
        }
        return ours;
    }
    const uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    const uint16_t state = key->state & relevant;
    for (const auto& [id, grab] : m_grabs) {
        if (grab.modifiers == state && grab.keycodes.count(key->detail)) {
            if (!isRepeat(id, key->time) && onPressed)
                onPressed(id);
            return true;
        }
    }
    return false;
}
