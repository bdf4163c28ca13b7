/*
 * Reads a rectangle of the root window in one blocking round trip, checks the reply's depth and
 * length, and returns the pixels as an image of its own.
 */
#include "platform/ScreenStill.h"

#include "platform/X11Session.h"
#include "platform/XcbReply.h"

#include <xcb/xcb.h>

QImage X11ScreenStill::grab(const QRect& rect)
{
    if (!m_session || rect.isEmpty())
        return {};
    xcb_connection_t* c = m_session->connection();
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_session->root(), std::int16_t(rect.x()), std::int16_t(rect.y()),
                      std::uint16_t(rect.width()), std::uint16_t(rect.height()), ~0u),
        &error));
    // xcb leaves freeing the error to the caller, so it gets an owner even though its content is
    // not looked at.
    XcbReply<xcb_generic_error_t> held(error);
    // 24- and 32-bit visuals deliver 4 bytes a pixel, blue first; anything else is not read.
    if (!reply || (reply->depth != 24 && reply->depth != 32))
        return {};
    const auto bytes = std::size_t(rect.width()) * std::size_t(rect.height()) * 4;
    if (std::size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return {};
    const QImage view(xcb_get_image_data(reply.get()), rect.width(), rect.height(), rect.width() * 4, QImage::Format_RGB32);
    // The view only borrows the reply's memory, which goes when this function returns, so the
    // pixels must be copied.
    return view.copy();
}
