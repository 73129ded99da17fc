#pragma once
// Screen capture on wlroots compositors (sway, Hyprland, river, labwc)
// through wlr-screencopy: every output copied whole into a shared-memory
// buffer per output, kept from grab to grab while the output keeps its size.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/sensing/screen_source.h"

struct zwlr_screencopy_manager_v1;

namespace orbitkeeper {

class WaylandDisplay;
class WaylandShmBuffer;

class WlrScreencopySource final : public ScreenSource {
 public:
  WlrScreencopySource();
  ~WlrScreencopySource() override;
  using ScreenSource::grab_displays;
  ScreenGrab grab_displays(std::vector<Image> spare) override;

 private:
  /// Connects and binds the manager when not yet done; the reason when the
  /// facility cannot be had.
  std::optional<std::string> reach_compositor();
  void disconnect();

  std::mutex mutex_;
  std::unique_ptr<WaylandDisplay> display_;
  zwlr_screencopy_manager_v1* manager_ = nullptr;
  std::uint32_t manager_version_ = 0;
  // One buffer per output (by its registry name), dropped with the
  // connection before it; declared after it so they go first.
  std::map<std::uint32_t, std::unique_ptr<WaylandShmBuffer>> buffers_;
};

}  // namespace orbitkeeper
