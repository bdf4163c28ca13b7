#include "platform/IdleTime.h"

#include "base/Log.h"
#include "base/LogCategories.h"
#include "platform/XcbReply.h"

#include <cstdlib>
#include <memory>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

std::optional<double> X11IdleTime::secondsSinceInput() const
{
    if (!std::getenv("DISPLAY"))
        return std::nullopt;
    int screenNumber = 0;
    xcb_connection_t* raw = xcb_connect(nullptr, &screenNumber);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(raw, &xcb_disconnect);
    // Asked before every update check: a failure is logged once, then counted.
    static LogRepeats failures(lcUpdates, QStringLiteral("idle time unknown"));
    if (!raw || xcb_connection_has_error(raw)) {
        failures.failed(QStringLiteral("cannot connect to the X server"));
        return std::nullopt;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(raw));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return std::nullopt;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(raw, &xcb_screensaver_id);
    if (!ext || !ext->present) {
        failures.failed(QStringLiteral("the X server has no screensaver extension"));
        return std::nullopt;
    }
    xcb_screensaver_query_info_cookie_t cookie = xcb_screensaver_query_info(raw, it.data->root);
    const XcbReply<xcb_screensaver_query_info_reply_t> reply(xcb_screensaver_query_info_reply(raw, cookie, nullptr));
    if (!reply) {
        failures.failed(QStringLiteral("the screensaver query failed"));
        return std::nullopt;
    }
    return reply->ms_since_user_input / 1000.0;
}
