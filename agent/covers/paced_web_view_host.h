#pragma once
// The web-view host as covers use it: learns at the first window whether
// pages paint on the GPU or the CPU, tells every window, and while a
// full-screen cover is up paces its sky. On the CPU a governor reads the CPU
// the covers' work used every period and sets the sky's placement interval in
// every full-screen page, so the cover keeps to its budget; on the GPU the sky
// runs at its full rate. When the last full-screen window goes it logs one
// line with the placements a second achieved and the CPU per display.
//
// Threads: as the port (web_view_host.h). The pacing thread, started with the
// first cover, calls pace() every period while a full-screen window is up.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "agent/covers/cover_painting.h"
#include "agent/covers/web_view_host.h"
#include "common/clock.h"
#include "common/log.h"

namespace orbitkeeper {

/// How often the governor measures and adjusts while a cover is up.
inline constexpr double SKY_PACE_SECONDS = 1.5;

struct CoverPacingPorts {
  LogFn log;
  std::shared_ptr<Clock> clock;
  /// How covers paint (CoverPaintingDecision::painting). Asked at the first
  /// window, on the thread making it; never throws.
  std::function<CoverPainting()> painting;
  /// CPU seconds the covers' work has used so far (the agent, whose scans
  /// stand still while a cover is up, and its web processes); nullopt when
  /// it cannot be read. Any thread; never throws.
  std::function<std::optional<double>()> cpu_seconds;
};

class PacedWebViewHost final : public WebViewHost {
 public:
  /// host must outlive this object.
  PacedWebViewHost(WebViewHost& host, CoverPacingPorts ports, double pace_seconds = SKY_PACE_SECONDS);
  /// Stops the pacing thread.
  ~PacedWebViewHost() override;
  PacedWebViewHost(const PacedWebViewHost&) = delete;
  PacedWebViewHost& operator=(const PacedWebViewHost&) = delete;

  std::optional<std::string> unavailable() const override;
  std::optional<std::vector<DisplayInfo>> displays() override;
  /// Every request goes on with the painting, asked of the port at the first.
  WindowResult create_cover_window(const CoverWindowRequest& request) override;
  void close_window(WindowId window) override;
  void evaluate_js(WindowId window, const std::string& js) override;
  void run(std::function<void()> worker) override;

  /// How covers paint; nullopt until the first window was asked for.
  std::optional<CoverPainting> painting() const;

  /// One period of the governor: measures the CPU used since the last
  /// period, sets the interval on the CPU path, and sends it to every
  /// full-screen page, which answers with its count of placements. Nothing
  /// while no full-screen window is up. Any thread.
  void pace();

  /// The placement interval the governor sets now, in milliseconds.
  double interval_ms() const;

  /// The message a page posts with its count of placements; handled here and
  /// never passed on to the window's own handler.
  static constexpr const char* PLACEMENTS_MESSAGE = "skyPlacements";

 private:
  struct Core;
  void pacing_loop();

  WebViewHost& host_;
  const double pace_seconds_;
  std::shared_ptr<Core> core_;
  std::once_flag decided_;
  std::thread pacer_;
};

}  // namespace orbitkeeper
