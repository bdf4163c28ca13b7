#pragma once
#include <cstdlib>
#include <memory>

// Ownership of what xcb hands back with malloc: replies, errors, events and keycode lists. Every xcb file takes
// them into an `XcbReply` so each is freed once on every path, early returns included.
//
//     XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
//     if (!geometry) ...
//
// Thread rule: a plain owner; the connection's own rule applies to the calls that produce the reply.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;
