#include "platform/KeyPoster.h"

#include "base/LogCategories.h"
#include "platform/X11Session.h"
#include "platform/XcbReply.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {
constexpr xcb_keysym_t controlLeft = 0xffe3;
constexpr xcb_keysym_t letterV = 'v';

xcb_keycode_t firstKeycode(xcb_key_symbols_t* symbols, xcb_keysym_t sym)
{
    const XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, sym));
    const xcb_keycode_t code = codes ? codes.get()[0] : 0;
    return code == XCB_NO_SYMBOL ? 0 : code;
}
} // namespace

bool X11KeyPoster::canPost() const { return m_session && m_session->hasXTest(); }

bool X11KeyPoster::modifiersHeld() const
{
    if (!m_session)
        return false;
    xcb_connection_t* c = m_session->connection();
    const XcbReply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_session->root()), nullptr));
    if (!reply) {
        qCWarning(lcPaste).noquote() << QStringLiteral("could not read the held modifier keys (the X connection broke)");
        return false;
    }
    const uint16_t held = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    return (reply->mask & held) != 0;
}

bool X11KeyPoster::postPaste()
{
    if (!canPost())
        return false;
    const xcb_keycode_t control = firstKeycode(m_session->keySymbols(), controlLeft);
    const xcb_keycode_t v = firstKeycode(m_session->keySymbols(), letterV);
    if (!control || !v)
        return false;
    xcb_connection_t* c = m_session->connection();
    const xcb_window_t root = m_session->root();
    const struct { uint8_t type; xcb_keycode_t key; } steps[] = {
        {XCB_KEY_PRESS, control}, {XCB_KEY_PRESS, v}, {XCB_KEY_RELEASE, v}, {XCB_KEY_RELEASE, control}};
    for (const auto& step : steps) {
        xcb_void_cookie_t cookie = xcb_test_fake_input_checked(c, step.type, step.key, XCB_CURRENT_TIME, root, 0, 0, 0);
        if (const XcbReply<xcb_generic_error_t> e(xcb_request_check(c, cookie)); e) {
            qCWarning(lcPaste).noquote() << QStringLiteral("the X server refused a posted key (X error %1)").arg(e->error_code);
            // Never leave Control down after a failure half-way.
            xcb_test_fake_input(c, XCB_KEY_RELEASE, control, XCB_CURRENT_TIME, root, 0, 0, 0);
            m_session->flush();
            return false;
        }
    }
    m_session->flush();
    return true;
}
