// orbitkeeper-watchdog: the system service that keeps the agent running,
// publishes the guard and the hosts-file section, and carries out a due
// disable request on a managed install.
//
//   --clear-domain-hosts  remove the hosts-file section and exit (0, or 1 on failure)
//   --once                one pass even without the managed marker, then a summary line
//   --ticks N             N passes, TICK_SECONDS apart, even without the marker
//   --dev                 use the development service on 127.0.0.1:4280
//   --server URL          use the service at URL (the unit's command line sets it)

#include <cstdlib>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/paths.h"
#include "common/service_address.h"
#include "watchdog/service_manager.h"
#include "watchdog/watchdog.h"

using namespace orbitkeeper;

namespace {

struct Options {
  bool clear_hosts = false;
  long passes = 0;  // 0: forever
  std::string server_url = PRODUCTION_SERVER_URL;
  bool valid = true;
};

Options parse(const std::vector<std::string>& args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--clear-domain-hosts") {
      options.clear_hosts = true;
    } else if (arg == "--once") {
      options.passes = 1;
    } else if (arg == "--dev") {
      options.server_url = DEV_SERVER_URL;
    } else if (arg == "--ticks" && has_value) {
      options.passes = std::strtol(args[++i].c_str(), nullptr, 10);
      options.valid = options.valid && options.passes > 0;
    } else if (arg == "--server" && has_value) {
      options.server_url = args[++i];
    } else {
      options.valid = false;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.valid) {
    watchdog_log("usage: orbitkeeper-watchdog [--once | --ticks N] [--dev | --server URL] "
                 "[--clear-domain-hosts]");
    return 2;
  }
  std::shared_ptr<Clock> clock = make_system_clock();
  if (options.clear_hosts) {
    DomainHosts hosts(clock, watchdog_log);
    return hosts.reconcile(std::nullopt, true) ? 0 : 1;
  }
  if (options.passes == 0 && !is_managed_install()) {
    watchdog_log("no managed install marker — nothing to watch, exiting");
    return 0;
  }
  watchdog_log("started (build " + watchdog_version() + ")");
  Watchdog watchdog(options.server_url, clock, watchdog_log);
  tell_service_manager_ready();
  for (long pass = 1;; ++pass) {
    if (!watchdog.pass()) return 0;
    tell_service_manager_alive();
    if (options.passes != 0 && pass >= options.passes) {
      watchdog_log("--once: console user=" + watchdog.user().value_or("none") + ", state_dir=" +
                   (watchdog.state_folder() ? watchdog.state_folder()->string() : "none"));
      return 0;
    }
    clock->sleep(TICK_SECONDS);
  }
}
