// Loaded into xdg-desktop-portal-wlr only (LD_PRELOAD), for the headless test desktop. The portal waits for a
// DMA-BUF format from the compositor's screencopy before it casts; a compositor rendering with pixman (no GPU)
// offers only shared-memory buffers, so every Start fails. This replays each shared-memory `buffer` event of a
// zwlr_screencopy_frame_v1 as a `linux_dmabuf` event of the same format, after which the portal negotiates plain
// shared-memory buffers with PipeWire. Nothing else is changed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

// From libwayland-client, which the portal already loads (declared here so no development headers are needed).
struct wl_proxy;
const char* wl_proxy_get_class(struct wl_proxy* proxy);

typedef void (*handler)(void);
typedef void (*buffer_fn)(void*, void*, uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*dmabuf_fn)(void*, void*, uint32_t, uint32_t, uint32_t);

enum { frame_events = 7, event_buffer = 0, event_linux_dmabuf = 5 };
static handler original[frame_events];
static handler replaced[frame_events];

static uint32_t fourcc(uint32_t shm)
{
    // wl_shm's two mandatory formats carry numbers of their own; all others are already DRM fourcc codes.
    if (shm == 0)
        return 0x34325241u; // AR24
    if (shm == 1)
        return 0x34325258u; // XR24
    return shm;
}

static void on_buffer(void* data, void* frame, uint32_t format, uint32_t width, uint32_t height, uint32_t stride)
{
    ((buffer_fn)original[event_buffer])(data, frame, format, width, height, stride);
    if (original[event_linux_dmabuf])
        ((dmabuf_fn)original[event_linux_dmabuf])(data, frame, fourcc(format), width, height);
}

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data)
{
    static int (*next)(struct wl_proxy*, void (**)(void), void*);
    if (!next)
        next = (int (*)(struct wl_proxy*, void (**)(void), void*))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    if (strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") == 0) {
        memcpy(original, implementation, sizeof original);
        memcpy(replaced, implementation, sizeof replaced);
        replaced[event_buffer] = (handler)on_buffer;
        implementation = replaced;
    }
    return next(proxy, implementation, data);
}
