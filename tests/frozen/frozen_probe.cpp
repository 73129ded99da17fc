// Prints what an installed build decides about where it is: its resource
// folder, its version, its state folders, whether it counts as managed, the
// service address load_config settles on (with load_config's log lines) and
// dev mode. The frozen tests copy it into installed layouts.
// Usage: frozen_probe [--dev]

#include <iostream>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/paths.h"

using namespace orbitkeeper;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  LogFn log = [](const std::string& line) { std::cout << "log: " << line << "\n"; };
  Settings cfg = load_config(dev_requested(args), log);
  std::cout << "frozen: " << (FROZEN ? "yes" : "no") << "\n"
            << "resources: " << resource_dir().string() << "\n"
            << "version: " << app_version() << "\n"
            << "state: " << state_dir().string() << "\n"
            << "system state: " << system_state_dir().string() << "\n"
            << "managed: " << (is_managed_install() ? "yes" : "no") << "\n"
            << "server: " << setting_server_url(cfg) << "\n"
            << "dev mode: " << (resolve_dev_mode(cfg) ? "yes" : "no") << "\n";
  return 0;
}
