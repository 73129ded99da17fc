/*
 * Wraps a web-view host to pace the sky of full-screen covers, meaning requests without a
 * placement. The first create_cover_window decides the painting and starts the pacing thread. Each
 * full-screen window's messages and close go through callbacks into the shared Core, which records
 * its placement counts. The pacing thread sleeps on Core's condition variable until such a window
 * exists, then calls pace each period. pace feeds the CPU used per second to the governor on the
 * CPU path and evaluates script that sets the interval and asks every page for its count. When the
 * last tracked window closes, a summary line is logged.
 */
#include "agent/covers/paced_web_view_host.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "agent/covers/sky_governor.h"
#include "common/json.h"

namespace orbitkeeper {

namespace {

std::string format_summary(double placements_per_second, bool placements_known, double percent_per_display,
                           double seconds) {
  // Example: 1.5 placements a second and 12 over 60 s give "cover sky: 1.5 placements a second,
  // 12% of a core per display over 60 s".
  char line[160];
  if (placements_known) {
    std::snprintf(line, sizeof line, "cover sky: %.1f placements a second, %.0f%% of a core per display over %.0f s",
                  placements_per_second, percent_per_display, seconds);
  } else {
    std::snprintf(line, sizeof line, "cover sky: no placements reported, %.0f%% of a core per display over %.0f s",
                  percent_per_display, seconds);
  }
  return line;
}

}  // namespace

// The window callbacks hold Core only weakly, so a message or close arriving after this host is
// destroyed finds no Core and changes nothing.
struct PacedWebViewHost::Core {
  // One full-screen window and what its page last said of its placements.
  struct CoverWindow {
    std::optional<DisplayInfo> display;
    std::optional<double> placements;  // the page's count at its last report
    double reported_at = 0;            // monotonic, of that report
  };

  CoverPacingPorts ports;

  mutable std::mutex mutex;  // guards everything below
  std::condition_variable wake;
  bool stopping = false;
  std::optional<CoverPainting> painting;
  SkyGovernor governor;
  std::map<WindowId, CoverWindow> covers;
  // The cover now up: from its first full-screen window to its last.
  double started_at = 0;
  std::optional<double> cpu_at_start;
  double paced_at = 0;
  std::optional<double> cpu_at_pace;
  double placements = 0;      // placed by every page since the cover came up
  double window_seconds = 0;  // the time over which those placements were counted
  double equivalents = 0;     // the most 1920x1080 displays covered at once

  void log(const std::string& line) const {
    if (ports.log) ports.log(line);
  }
  // Callers read this before taking the mutex, so the port is never called while Core is locked.
  std::optional<double> cpu() const { return ports.cpu_seconds ? ports.cpu_seconds() : std::nullopt; }
  std::vector<std::optional<DisplayInfo>> displays() const {
    std::vector<std::optional<DisplayInfo>> found;
    for (const auto& [window, cover] : covers) found.push_back(cover.display);
    return found;
  }

  void opened(WindowId window, const std::optional<DisplayInfo>& display) {
    const double now = ports.clock->monotonic();
    const std::optional<double> cpu_now = cpu();
    std::lock_guard<std::mutex> lock(mutex);
    // The first window of a cover resets the baselines and counts and wakes the pacing thread from
    // its idle wait; later windows only add themselves.
    if (covers.empty()) {
      started_at = paced_at = now;
      cpu_at_start = cpu_at_pace = cpu_now;
      placements = window_seconds = equivalents = 0;
      wake.notify_all();
    }
    covers[window] = CoverWindow{display, std::nullopt, now};
    // equivalents only grows during a cover, so a display closing early does not shrink the
    // divisor of the summary's CPU per display.
    equivalents = std::max(equivalents, display_equivalents(displays()));
  }

  // The window went; the last one of a cover ends it with its summary.
  void closed(WindowId window) {
    const double now = ports.clock->monotonic();
    const std::optional<double> cpu_now = cpu();
    std::string summary;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // An unknown window (erase finds nothing) returns at once, so a second close of the same
      // window is harmless. Any window but the last returns without a summary.
      if (covers.erase(window) == 0 || !covers.empty()) return;
      const double seconds = now - started_at;
      if (seconds <= 0 || equivalents <= 0) return;
      // A missing CPU reading, or one that went back, counts as no CPU used.
      const double used = cpu_now && cpu_at_start && *cpu_now >= *cpu_at_start ? *cpu_now - *cpu_at_start : 0;
      // window_seconds sums every page's report intervals, so the rate is per page. Example: 600
      // placements over 100 page-seconds give 6.0. 24 CPU seconds over 120 s on 2 equivalents give
      // 100*24/120/2 = 10%.
      summary = format_summary(window_seconds > 0 ? placements / window_seconds : 0, window_seconds > 0,
                               100 * used / seconds / equivalents, seconds);
    }
    // The line is logged after the lock is released, so the log port never runs under the mutex.
    log(summary);
  }

  void placements_reported(WindowId window, double count) {
    const double now = ports.clock->monotonic();
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = covers.find(window);
    if (it == covers.end()) return;
    CoverWindow& cover = it->second;
    // A page loaded afresh (its process died) counts from zero again; its
    // first report only sets where it counts from.
    if (cover.placements && count >= *cover.placements) {
      placements += count - *cover.placements;
      window_seconds += now - cover.reported_at;
    }
    cover.placements = count;
    cover.reported_at = now;
  }
};

PacedWebViewHost::PacedWebViewHost(WebViewHost& host, CoverPacingPorts ports, double pace_seconds)
    : host_(host), pace_seconds_(pace_seconds), core_(std::make_shared<Core>()) {
  core_->ports = std::move(ports);
}

PacedWebViewHost::~PacedWebViewHost() {
  {
    // stopping is set under the mutex so both wait predicates in pacing_loop see it. The join then
    // runs before core_ and the host reference go away, since the thread uses both.
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->stopping = true;
  }
  core_->wake.notify_all();
  if (pacer_.joinable()) pacer_.join();
}

std::optional<std::string> PacedWebViewHost::unavailable() const { return host_.unavailable(); }

std::optional<std::vector<DisplayInfo>> PacedWebViewHost::displays() { return host_.displays(); }

std::optional<CoverPainting> PacedWebViewHost::painting() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->painting;
}

double PacedWebViewHost::interval_ms() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->governor.interval_ms();
}

WindowResult PacedWebViewHost::create_cover_window(const CoverWindowRequest& request) {
  std::call_once(decided_, [this] {
    // The painting port is called outside the mutex; without a port the covers paint on the CPU.
    const CoverPainting painting = core_->ports.painting ? core_->ports.painting() : CoverPainting::cpu;
    {
      std::lock_guard<std::mutex> lock(core_->mutex);
      core_->painting = painting;
    }
    // The thread starts only once, at the first window request of any kind, and runs until the
    // destructor.
    pacer_ = std::thread([this] { pacing_loop(); });
  });

  CoverWindowRequest paced = request;
  // painting() already holds a value here: call_once sets it before returning, and later callers
  // wait for the first.
  paced.painting = *painting();
  // Windows with a placement get the painting but no pacing, message interception or tracking.
  if (request.placement) return host_.create_cover_window(paced);

  // The window's id is known only once it exists; its page posts nothing to
  // the pacing before the first period, which comes after.
  auto id = std::make_shared<std::atomic<WindowId>>(0);
  std::weak_ptr<Core> weak = core_;
  paced.on_message = [weak, id, handler = request.on_message](const std::string& message) {
    // A substring test comes first, so most other messages skip JSON parsing.
    if (message.find(PLACEMENTS_MESSAGE) != std::string::npos) {
      const std::optional<Json> parsed = parse_json_object(message);
      if (parsed && parsed->value("type", "") == PLACEMENTS_MESSAGE) {
        const auto count = parsed->find("count");
        if (auto core = weak.lock(); core && count != parsed->end() && count->is_number()) {
          core->placements_reported(id->load(), count->get<double>());
        }
        // A placements message is consumed even when its count is missing or not a number, or Core
        // is gone.
        return;
      }
    }
    if (handler) handler(message);
  };
  paced.on_closed = [weak, on_closed = request.on_closed](WindowId window) {
    // Core forgets the window before the caller's own handler runs.
    if (auto core = weak.lock()) core->closed(window);
    if (on_closed) on_closed(window);
  };
  WindowResult made = host_.create_cover_window(paced);
  // Window 0 means the host could not make the window, so nothing is tracked and the pacing thread
  // is not woken.
  if (made.window != 0) {
    id->store(made.window);
    core_->opened(made.window, request.display);
  }
  return made;
}

void PacedWebViewHost::close_window(WindowId window) {
  host_.close_window(window);
  // closed may run both here and through on_closed; the second call finds no window and does
  // nothing.
  core_->closed(window);
}

void PacedWebViewHost::evaluate_js(WindowId window, const std::string& js) { host_.evaluate_js(window, js); }

void PacedWebViewHost::run(std::function<void()> worker) { host_.run(std::move(worker)); }

void PacedWebViewHost::pace() {
  // Clock and CPU are read before the lock, like opened and closed do.
  const double now = core_->ports.clock->monotonic();
  const std::optional<double> cpu_now = core_->cpu();
  std::vector<WindowId> windows;
  double interval = SKY_FASTEST_INTERVAL_MS;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->covers.empty()) return;
    const double period = now - core_->paced_at;
    // A reading that went back (a web process ended and took its time with
    // it) measures nothing; the next one starts afresh.
    if (core_->painting == CoverPainting::cpu && period > 0 && cpu_now && core_->cpu_at_pace &&
        *cpu_now >= *core_->cpu_at_pace) {
      // Example: 0.6 CPU seconds over a 1.5 s period pass 0.4 cores to the governor, against the
      // budget for the displays covered now. On the GPU path the governor is not adjusted, so its
      // interval stays as it was.
      core_->governor.adjust((*cpu_now - *core_->cpu_at_pace) / period, cover_cpu_budget(core_->displays()));
    }
    // The baselines move every period, adjusted or not, so each period measures only its own time.
    core_->paced_at = now;
    core_->cpu_at_pace = cpu_now;
    interval = core_->governor.interval_ms();
    for (const auto& [window, cover] : core_->covers) windows.push_back(window);
  }
  // The script is built and sent after the lock is released. "window.kpSky &&" makes it do nothing
  // in a page without the sky; the page answers through the message handler intercepted above.
  char js[320];
  std::snprintf(js, sizeof js,
                "window.kpSky && (window.kpSky.pace(%.1f), window.webkit.messageHandlers.orbitkeeper.postMessage("
                "JSON.stringify({type: '%s', count: window.kpSky.placements()})));",
                interval, PLACEMENTS_MESSAGE);
  for (WindowId window : windows) host_.evaluate_js(window, js);
}

void PacedWebViewHost::pacing_loop() {
  // The mutex is held except around pace, which locks it itself and would block on a held lock.
  std::unique_lock<std::mutex> lock(core_->mutex);
  while (!core_->stopping) {
    if (core_->covers.empty()) {
      // With no covers the thread sleeps until opened notifies it or the destructor stops it.
      core_->wake.wait(lock, [&] { return core_->stopping || !core_->covers.empty(); });
      continue;
    }
    // Only stopping ends the wait early. A cover's first pace therefore comes a full period after
    // the thread notices it, and a cover closing mid-wait is caught by pace's empty check.
    core_->wake.wait_for(lock, std::chrono::duration<double>(pace_seconds_), [&] { return core_->stopping; });
    if (core_->stopping) break;
    lock.unlock();
    pace();
    lock.lock();
  }
}

}  // namespace orbitkeeper
