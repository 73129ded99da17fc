// orbitkeeperctl: status, enable, disable and cancel for the user at the
// keyboard, and `setup` for the installer.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "ctl/commands.h"

int main(int argc, char** argv) {
  try {
    const double now = orbitkeeper::make_system_clock()->wall();
    return orbitkeeper::run_ctl(std::vector<std::string>(argv + 1, argv + argc), now, std::cout);
  } catch (const std::exception& e) {
    // A file the command had to write or remove (the request path taken by a
    // folder, a full disk): say what failed instead of aborting.
    std::cout.flush();
    std::cerr << "orbitkeeperctl: " << e.what() << "\n";
    return 1;
  }
}
