#include "os/linux/output_names_wayland.h"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace orbitkeeper {

namespace {

// The xdg-output manager bound on the private queue, at the version that
// names outputs.
void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
  auto** manager = static_cast<zxdg_output_manager_v1**>(data);
  if (*manager != nullptr || std::strcmp(interface, zxdg_output_manager_v1_interface.name) != 0) {
    return;
  }
  if (version < ZXDG_OUTPUT_V1_NAME_SINCE_VERSION) return;
  *manager = static_cast<zxdg_output_manager_v1*>(
      wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
}
void ignore_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener REGISTRY_LISTENER = {on_global, ignore_global_remove};

void ignore_position(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void ignore_size(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void ignore_done(void*, zxdg_output_v1*) {}
void on_name(void* data, zxdg_output_v1*, const char* name) {
  *static_cast<std::string*>(data) = name != nullptr ? name : "";
}
void ignore_description(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener OUTPUT_LISTENER = {ignore_position, ignore_size, ignore_done, on_name,
                                                 ignore_description};

}  // namespace

std::string wayland_output_name(GdkMonitor* monitor) {
  GdkDisplay* gdk = gdk_monitor_get_display(monitor);
  if (!GDK_IS_WAYLAND_DISPLAY(gdk) || !GDK_IS_WAYLAND_MONITOR(monitor)) return "";
  wl_output* output = gdk_wayland_monitor_get_wl_output(monitor);
  wl_display* display = gdk_wayland_display_get_wl_display(gdk);
  if (output == nullptr || display == nullptr) return "";
  // A queue of our own: GDK's events stay on GDK's queue, for GDK to
  // dispatch, and ours are read here and nowhere else.
  wl_event_queue* queue = wl_display_create_queue(display);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_registry* registry = wl_display_get_registry(wrapper);
  zxdg_output_manager_v1* manager = nullptr;
  wl_registry_add_listener(registry, &REGISTRY_LISTENER, &manager);
  std::string name;
  if (wl_display_roundtrip_queue(display, queue) >= 0 && manager != nullptr) {
    // The new xdg_output object takes the manager's queue, ours.
    zxdg_output_v1* named = zxdg_output_manager_v1_get_xdg_output(manager, output);
    zxdg_output_v1_add_listener(named, &OUTPUT_LISTENER, &name);
    if (wl_display_roundtrip_queue(display, queue) < 0) name.clear();
    zxdg_output_v1_destroy(named);
  }
  if (manager != nullptr) zxdg_output_manager_v1_destroy(manager);
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapper);
  wl_event_queue_destroy(queue);
  return name;
}

}  // namespace orbitkeeper
