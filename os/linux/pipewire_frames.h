#pragma once
// The screen-sharing streams a desktop portal granted, read over PipeWire:
// one stream per monitor, kept open, each holding on to its newest frame so a
// scan reads the screens as they are without asking the compositor for
// anything. Frames come in shared memory, as four-byte pixels.

#include <memory>
#include <string>
#include <vector>

#include "agent/sensing/screen_source.h"
#include "os/linux/screencast_portal.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace orbitkeeper {

class PipewireFrames {
 public:
  /// Connects to the remote on fd (taken, closed on failure too) and opens
  /// one stream per granted monitor, served by a PipeWire thread of its own.
  /// nullptr with the reason in failure.
  static std::unique_ptr<PipewireFrames> open(int fd, const std::vector<PortalStream>& streams,
                                              std::string& failure);
  ~PipewireFrames();
  PipewireFrames(const PipewireFrames&) = delete;
  PipewireFrames& operator=(const PipewireFrames&) = delete;

  /// The newest frame of every stream at its own pixel size, placed where
  /// the portal said the monitor lies. All or nothing: `unavailable` while a
  /// stream has not delivered its first frame yet, `failed` once one has
  /// ended. spare's storage is filled again where it fits. Any thread.
  ScreenGrab read(std::vector<Image> spare);

  struct Stream;

 private:
  PipewireFrames() = default;

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  std::vector<std::unique_ptr<Stream>> streams_;
};

}  // namespace orbitkeeper
