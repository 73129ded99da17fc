#include "agent/location/location.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "common/geo/geofix.h"
#include "common/background.h"

namespace orbitkeeper {

// Everything the read thread touches lives here, shared between the provider
// and that thread. A read can block for its whole 20 s budget, and the
// provider must be free to go away meanwhile without waiting for it: the
// thread is detached and holds this state (and through it the reader and the
// clock) by shared_ptr, so nothing it reaches is ever freed under it. The
// destructor marks the state closed; a read that lands afterwards is dropped
// without a field update or a log line. The one thing the destructor does wait
// for is a fold already past that check and writing its log line, which takes
// no longer than the log call itself, because the log's owner may be torn down
// as soon as the provider is.
struct LocationProvider::State : std::enable_shared_from_this<State> {
  State(LogFn log, bool enabled, std::shared_ptr<LocationReader> reader,
        std::shared_ptr<Clock> clock)
      : log(std::move(log)), enabled(enabled), reader(std::move(reader)), clock(std::move(clock)) {}

  const LogFn log;
  const bool enabled;
  const std::shared_ptr<LocationReader> reader;
  const std::shared_ptr<Clock> clock;

  // One mutex guards every field below; it is held for field updates and the
  // start of a thread only, never across a read or a log call.
  mutable std::mutex mutex;
  std::condition_variable log_done;
  std::optional<LocationFix> fix;
  double fix_time = 0;
  double next_poll = 0;
  bool read_running = false;
  bool updated = false;
  bool pending = false;
  double confirm_since = 0;
  std::optional<std::string> warned;
  std::optional<std::string> error;
  bool closed = false;
  int logging = 0;

  void write_log(const std::optional<std::string>& line) {
    if (!line) return;
    if (log) log(*line);
    std::lock_guard<std::mutex> lock(mutex);
    --logging;
    log_done.notify_all();
  }

  // Starts the background read unless one is running. Called with the mutex
  // held; returns the line to log once it is released, if any.
  std::optional<std::string> start_read_locked(double now) {
    if (read_running) return std::nullopt;
    next_poll = now + POLL_INTERVAL_SECONDS;
    read_running = true;
    try {
      run_in_background("location-refresh", [self = shared_from_this()] { self->read_and_fold(); });
    } catch (const std::exception& e) {
      read_running = false;
      ++logging;
      return std::string("location: could not start a read: ") + e.what();
    }
    return std::nullopt;
  }

  void read_and_fold() {
    LocationReadResult result;
    // The reader promises not to throw; should one break that promise, its
    // failure still ends as a failed read rather than a silently stuck flag.
    try {
      result = reader->read_fix_once(FIX_TIMEOUT_SECONDS);
    } catch (const std::exception& e) {
      result = {std::nullopt, std::string("location read failed: ") + e.what()};
    } catch (...) {
      result = {std::nullopt, "location read failed"};
    }
    fold(result, true);
  }

  void fold(const LocationReadResult& result, bool from_read) {
    const double now = clock->wall();
    std::optional<std::string> line;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (closed) return;
      if (from_read) read_running = false;
      const bool failed = !result.reading;
      error = failed ? std::optional<std::string>(result.error) : std::nullopt;
      // A clock that runs ahead of ours must not produce a fix that never ages.
      const double at = failed || !result.reading->at ? now : std::min(*result.reading->at, now);
      const bool answers = failed || at >= confirm_since - CACHED_READING_TOLERANCE_SECONDS;
      const bool settled = pending && answers;
      if (answers) pending = false;
      if (failed) {
        if (fix || settled) updated = true;
        fix.reset();
        fix_time = 0;
        next_poll = now + FAILURE_BACKOFF_SECONDS;
        if (warned != result.error) {
          line = "location unavailable: " + result.error;
          warned = result.error;
        }
      } else {
        const LocationFix& got = result.reading->fix;
        const bool moved = !fix || haversine_metres(fix->lat, fix->lng, got.lat, got.lng) >=
                                       MOVED_THRESHOLD_METERS;
        fix = got;
        fix_time = at;
        // An echo of the position from before the invalidation is kept, but
        // the refresh stays pending and the locator is asked again soon.
        next_poll = now + (answers ? POLL_INTERVAL_SECONDS : UNCONFIRMED_RETRY_SECONDS);
        if (moved || settled) updated = true;
        if (warned) {
          line = "location available again.";
          warned.reset();
        }
      }
      if (line) ++logging;
    }
    write_log(line);
  }
};

LocationProvider::LocationProvider(LogFn log, bool enabled, std::shared_ptr<LocationReader> reader,
                                   std::shared_ptr<Clock> clock)
    : state_(
          std::make_shared<State>(std::move(log), enabled, std::move(reader), std::move(clock))) {}

LocationProvider::~LocationProvider() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->closed = true;
  state_->log_done.wait(lock, [&] { return state_->logging == 0; });
}

bool LocationProvider::available() const {
  return state_->enabled;
}

std::optional<LocationFix> LocationProvider::current() {
  if (!state_->enabled) return std::nullopt;
  const double now = state_->clock->wall();
  std::optional<std::string> line;
  std::optional<LocationFix> fix;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (now >= state_->next_poll) line = state_->start_read_locked(now);
    fix = state_->fix;
  }
  state_->write_log(line);
  return fix;
}

std::optional<double> LocationProvider::fix_age() const {
  const double now = state_->clock->wall();
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->fix) return std::nullopt;
  return std::max(0.0, now - state_->fix_time);
}

bool LocationProvider::fix_confirmed() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->fix &&
         state_->fix_time >= state_->confirm_since - CACHED_READING_TOLERANCE_SECONDS;
}

std::optional<LocationReading> LocationProvider::reading() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->fix) return std::nullopt;
  return LocationReading{*state_->fix, state_->fix_time};
}

std::optional<std::string> LocationProvider::last_error() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->error;
}

void LocationProvider::invalidate(const std::string& reason) {
  if (!state_->enabled) return;
  const double now = state_->clock->wall();
  std::optional<std::string> failed_start;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pending = true;
    state_->confirm_since = now;
    // The last failure answered an older question: kept, it would make a
    // caller waiting for the fresh read (the place finder) give up at once on
    // it, before that read could land. The warned text stays, so the same
    // failure coming back is not logged again.
    state_->error.reset();
    state_->next_poll = now;
    failed_start = state_->start_read_locked(now);
  }
  if (!reason.empty() && state_->log) state_->log("location: forcing a refresh (" + reason + ")");
  state_->write_log(failed_start);
}

bool LocationProvider::refresh_pending() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->pending;
}

bool LocationProvider::take_update() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return std::exchange(state_->updated, false);
}

void LocationProvider::push_fix(double lat, double lng, double accuracy_m,
                                std::optional<double> at) {
  state_->fold({LocationReading{{lat, lng, accuracy_m}, at}, ""}, false);
}

void LocationProvider::push_error(const std::string& message) {
  state_->fold({std::nullopt, message}, false);
}

}  // namespace orbitkeeper
