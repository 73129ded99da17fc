#pragma once
// A private Wayland connection for one adapter: the compositor's globals, its
// outputs with their names and places in the layout, and event handling that
// never waits longer than it is told to.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace orbitkeeper {

/// One output as the compositor describes it.
struct WaylandOutput {
  wl_output* output = nullptr;
  std::uint32_t global = 0;  ///< its name in the registry, which outlives renames
  std::string name;          ///< the connector's name, "HEADLESS-1", "DP-2"
  int x = 0;                 ///< left edge in the layout
  int y = 0;                 ///< top edge in the layout
  int width = 0;             ///< current mode's width in pixels; 0 until known
  int height = 0;            ///< current mode's height in pixels
  zxdg_output_v1* xdg_output = nullptr;
};

/// Owns one connection to the compositor named by $WAYLAND_DISPLAY. Not
/// thread-safe: each adapter holds its own, under its own lock.
class WaylandDisplay {
 public:
  /// Connected, with the globals and every output's description read; nullptr
  /// when WAYLAND_DISPLAY is unset or no compositor answers in time.
  static std::unique_ptr<WaylandDisplay> connect();
  ~WaylandDisplay();
  WaylandDisplay(const WaylandDisplay&) = delete;
  WaylandDisplay& operator=(const WaylandDisplay&) = delete;

  wl_display* get() const { return display_; }

  /// Whether the compositor offers a global with that interface.
  bool offers(const wl_interface& interface) const;

  /// A new binding of the global offered with that interface, at the lower of
  /// the offered version and max_version (written to version when given);
  /// nullptr when the compositor offers no such global.
  void* bind(const wl_interface& interface, std::uint32_t max_version,
             std::uint32_t* version = nullptr);

  wl_shm* shm() const { return shm_; }     ///< nullptr when not offered
  wl_seat* seat() const { return seat_; }  ///< the first seat; nullptr when none

  /// The outputs in the order the compositor announced them.
  const std::vector<std::unique_ptr<WaylandOutput>>& outputs() const { return outputs_; }

  /// Sends what is queued and handles the events already received, without
  /// waiting for more. False once the connection is broken (the compositor
  /// went away or ended it over a protocol error); it stays broken.
  bool dispatch_pending();

  /// True once the connection is broken.
  bool broken() const;

  /// Handles events as they come until done() holds; false when the
  /// connection breaks or timeout passes first.
  bool dispatch_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  /// Waits, within timeout, until the compositor has handled every request
  /// sent so far and the events they caused have been handled here.
  bool roundtrip(std::chrono::milliseconds timeout = std::chrono::seconds(2));

 private:
  struct Global {
    std::uint32_t name;
    std::string interface;
    std::uint32_t version;
  };

  explicit WaylandDisplay(wl_display* display) : display_(display) {}
  /// Reads and handles events, waiting up to timeout_ms for the first.
  bool read_events(int timeout_ms);
  void add_output(std::uint32_t name, std::uint32_t version);
  void describe_output(WaylandOutput& output);

  static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version);
  static void on_global_remove(void* data, wl_registry* registry, std::uint32_t name);

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  std::vector<Global> globals_;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  zxdg_output_manager_v1* xdg_output_manager_ = nullptr;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
};

}  // namespace orbitkeeper
