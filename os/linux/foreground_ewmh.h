#pragma once
// The foreground window through the EWMH hints of the window manager.

#include <memory>
#include <mutex>

#include "agent/sensing/foreground_source.h"
#include "common/log.h"

namespace orbitkeeper {

class X11Display;

class EwmhForegroundSource final : public ForegroundSource {
 public:
  explicit EwmhForegroundSource(LogFn log);
  ~EwmhForegroundSource() override;
  FrontWindow front_context() override;

 private:
  LogFn log_;
  std::mutex mutex_;
  std::unique_ptr<X11Display> display_;
  bool reported_missing_hint_ = false;
};

}  // namespace orbitkeeper
