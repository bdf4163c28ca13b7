// How long an X11 window's interface thread keeps its user waiting: sends the window a _NET_WM_PING every few
// milliseconds (a Qt window answers it on its interface thread) and times each answer. Prints, when the time is up
// or the window goes, the longest wait in milliseconds, and each wait over 100 ms with when it began.
//
//     ui_ping WINDOW-ID SECONDS [MARK-FILE]
//
// The answer comes back to the root window (with the structure or the substructure mask, by toolkit).
// MARK-FILE: while it does not exist nothing is counted (the driver makes it when the measured step begins).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: ui_ping WINDOW-ID SECONDS [MARK-FILE]\n");
        return 2;
    }
    const xcb_window_t window = (xcb_window_t)strtoul(argv[1], NULL, 0);
    const double seconds = atof(argv[2]);
    const char* mark = argc > 3 ? argv[3] : NULL;
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), ping = atom(c, "_NET_WM_PING");
    const double end = nowMs() + seconds * 1e3;
    double longest = 0;
    uint32_t serial = 1;
    while (nowMs() < end) {
        if (mark && access(mark, F_OK) != 0) {
            usleep(2000);
            continue;
        }
        xcb_client_message_event_t e;
        memset(&e, 0, sizeof e);
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = protocols;
        e.data.data32[0] = ping;
        e.data.data32[1] = ++serial;
        e.data.data32[2] = window;
        const double sent = nowMs();
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&e);
        xcb_flush(c);
        int answered = 0;
        while (!answered && nowMs() < end + 60e3) {
            xcb_generic_event_t* ev = xcb_poll_for_event(c);
            if (!ev) {
                if (xcb_connection_has_error(c))
                    goto done;
                usleep(500);
                continue;
            }
            if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                xcb_client_message_event_t* m = (xcb_client_message_event_t*)ev;
                if (m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == serial)
                    answered = 1;
            } else if ((ev->response_type & 0x7f) == XCB_DESTROY_NOTIFY
                       && ((xcb_destroy_notify_event_t*)ev)->window == window) {
                free(ev);
                goto done;
            }
            free(ev);
        }
        const double waited = nowMs() - sent;
        if (waited > longest)
            longest = waited;
        if (waited > 100)
            fprintf(stderr, "ui_ping: waited %.0f ms\n", waited);
        usleep(4000);
    }
done:
    printf("%.1f\n", longest);
    xcb_disconnect(c);
    return 0;
}
