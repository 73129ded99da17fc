// orbitkeeperctl: status, enable, disable and cancel for the user at the
// keyboard, and `setup` for the installer.

#include <iostream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "ctl/commands.h"

int main(int argc, char** argv) {
  const double now = orbitkeeper::make_system_clock()->wall();
  return orbitkeeper::run_ctl(std::vector<std::string>(argv + 1, argv + argc), now, std::cout);
}
