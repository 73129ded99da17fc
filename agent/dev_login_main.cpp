// orbitkeeper-dev-login: logs this PC in to the development service from the
// command line, for desks and tests that run the agent without the login cover.
//
//   orbitkeeper-dev-login [--server URL] [--email E] [--password P] [--name N]
//
// The password defaults to ORBITKEEPER_DEMO_PASSWORD from the environment.

#include <cstdlib>
#include <iostream>
#include <string>

#include "agent/device.h"
#include "agent/tray/login_flow.h"
#include "common/service_address.h"

using namespace orbitkeeper;

int main(int argc, char** argv) {
  std::string server = DEV_SERVER_URL;
  std::string email = "demo@orbitkeeper.test";
  const char* env_password = std::getenv("ORBITKEEPER_DEMO_PASSWORD");
  std::string password = env_password != nullptr ? env_password : "";
  std::string name = system_device_name();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    std::string value = argv[i + 1];
    if (flag == "--server") server = value;
    else if (flag == "--email") email = value;
    else if (flag == "--password") password = value;
    else if (flag == "--name") name = value;
    else {
      std::cerr << "unknown option " << flag << "\n";
      return 2;
    }
  }
  if (password.empty()) {
    std::cerr << "no password: pass --password or set ORBITKEEPER_DEMO_PASSWORD\n";
    return 2;
  }
  LoginOutcome outcome = login_and_claim(server, email, password, name);
  if (outcome.kind == LoginOutcome::Kind::kLoggedIn) {
    std::cout << "Logged in as " << (outcome.email.empty() ? "?" : outcome.email) << "\n";
    return 0;
  }
  std::cerr << "Login failed: " << outcome.error << "\n";
  if (!outcome.devices.empty()) std::cerr << "Devices: " << outcome.devices.dump() << "\n";
  return 1;
}
