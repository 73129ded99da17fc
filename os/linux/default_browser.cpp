#include "os/linux/default_browser.h"

#include <glib.h>

namespace orbitkeeper {

std::optional<std::string> open_in_default_browser(const std::string& url) {
  std::string program = "xdg-open";
  std::string link = url;
  gchar* argv[] = {program.data(), link.data(), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts it through an intermediate
  // child, so it leaves no zombie and outlives nothing of ours.
  const gboolean started = g_spawn_async(
      nullptr, argv, nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                               G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, nullptr, &error);
  if (started) return std::nullopt;
  std::string failure = error != nullptr ? error->message : "could not start xdg-open";
  if (error != nullptr) g_error_free(error);
  return failure;
}

}  // namespace orbitkeeper
