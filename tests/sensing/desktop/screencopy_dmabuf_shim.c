/* Loaded into xdg-desktop-portal-wlr by the portal capture test (LD_PRELOAD):
 * each wlr-screencopy frame that offers only shared memory is announced to
 * the portal as offering a DMA-BUF format too.
 *
 * Version 0.7 of the portal refuses to start any screen cast for which
 * screencopy names no DMA-BUF format (its open issue #289), and a compositor
 * without a GPU (sway on the pixman renderer, as in these tests) names none.
 * The portal has no GPU here either, so it offers the stream in shared
 * memory only, which is what the agent asks for: the frames are the
 * compositor's own, copied into shared memory as without this shim. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>
#include <wayland-client-core.h>

struct frame_listener {
  void (*buffer)(void *data, struct wl_proxy *frame, uint32_t format, uint32_t width,
                 uint32_t height, uint32_t stride);
  void (*flags)(void *data, struct wl_proxy *frame, uint32_t flags);
  void (*ready)(void *data, struct wl_proxy *frame, uint32_t sec_hi, uint32_t sec_lo,
                uint32_t nsec);
  void (*failed)(void *data, struct wl_proxy *frame);
  void (*damage)(void *data, struct wl_proxy *frame, uint32_t x, uint32_t y, uint32_t width,
                 uint32_t height);
  void (*linux_dmabuf)(void *data, struct wl_proxy *frame, uint32_t format, uint32_t width,
                       uint32_t height);
  void (*buffer_done)(void *data, struct wl_proxy *frame);
};

/* The portal hands every frame the same listener. */
static const struct frame_listener *wrapped;

/* wl_shm's two codes that differ from the DRM fourcc of the same layout. */
static uint32_t drm_fourcc(uint32_t shm_format) {
  if (shm_format == 0) return 0x34325241; /* AR24 */
  if (shm_format == 1) return 0x34325258; /* XR24 */
  return shm_format;
}

static void buffer(void *data, struct wl_proxy *frame, uint32_t format, uint32_t width,
                   uint32_t height, uint32_t stride) {
  wrapped->buffer(data, frame, format, width, height, stride);
  if (wl_proxy_get_version(frame) >= 3) {
    wrapped->linux_dmabuf(data, frame, drm_fourcc(format), width, height);
  }
}

static void flags(void *data, struct wl_proxy *frame, uint32_t value) {
  wrapped->flags(data, frame, value);
}
static void ready(void *data, struct wl_proxy *frame, uint32_t hi, uint32_t lo, uint32_t nsec) {
  wrapped->ready(data, frame, hi, lo, nsec);
}
static void failed(void *data, struct wl_proxy *frame) { wrapped->failed(data, frame); }
static void damage(void *data, struct wl_proxy *frame, uint32_t x, uint32_t y, uint32_t width,
                   uint32_t height) {
  wrapped->damage(data, frame, x, y, width, height);
}
static void linux_dmabuf(void *data, struct wl_proxy *frame, uint32_t format, uint32_t width,
                         uint32_t height) {
  wrapped->linux_dmabuf(data, frame, format, width, height);
}
static void buffer_done(void *data, struct wl_proxy *frame) { wrapped->buffer_done(data, frame); }

static const struct frame_listener announcing = {buffer, flags, ready, failed,
                                                 damage, linux_dmabuf, buffer_done};

int wl_proxy_add_listener(struct wl_proxy *proxy, void (**implementation)(void), void *data) {
  static int (*next)(struct wl_proxy *, void (**)(void), void *);
  if (next == NULL) *(void **)&next = dlsym(RTLD_NEXT, "wl_proxy_add_listener");
  if (strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") == 0) {
    wrapped = (const struct frame_listener *)implementation;
    implementation = (void (**)(void))&announcing;
  }
  return next(proxy, implementation, data);
}
