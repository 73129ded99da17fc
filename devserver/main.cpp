// orbitkeeper-devserver: the development stand-in of the online service.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "devserver/server.h"

#ifndef ORBITKEEPER_DEVSERVER_SEED
// With no seed path built in, the server starts unseeded unless --seed is given, as --no-seed
// would leave it.
#define ORBITKEEPER_DEVSERVER_SEED ""
#endif

namespace {

using orbitkeeper::devserver::DevServer;
using orbitkeeper::devserver::Options;

constexpr const char* DEFAULT_DEMO_PASSWORD = "orbit-demo";
constexpr const char* LISTENING_LINE = "Listening on ";

void usage(std::ostream& out) {
  out << "usage: orbitkeeper-devserver [--port N] [--db PATH] [--seed FILE | --no-seed]\n"
         "                             [--demo-password TEXT] [--scenario]\n"
         "  --port N              port on 127.0.0.1 (default 4280; 0 picks a free one)\n"
         "  --db PATH             SQLite file to keep data in (default: a throw-away database)\n"
         "  --seed FILE           seed file with the demo account and rules (default: the shipped one)\n"
         "  --no-seed             start without any account\n"
         "  --demo-password TEXT  password of the seeded accounts (default: $ORBITKEEPER_DEMO_PASSWORD,\n"
         "                        else \"" << DEFAULT_DEMO_PASSWORD << "\")\n"
         "  --scenario            serve /__scenario/, which rewrites any account without a\n"
         "                        token: for tests and demos only\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.seed_path = ORBITKEEPER_DEVSERVER_SEED;
  const char* env_password = std::getenv("ORBITKEEPER_DEMO_PASSWORD");
  // An unset or empty environment value falls back to the built-in password, and --demo-password
  // below overrides both.
  options.demo_password = env_password && *env_password ? env_password : DEFAULT_DEMO_PASSWORD;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the option's value and moves i past it; a value-taking option
    // given last exits with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " needs a value\n";
        usage(std::cerr);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--port") {
      std::string v = value();
      char* end = nullptr;
      // The end pointer catches trailing text: for "80x", end stops at "x" and the value is
      // refused, while an empty value is refused by its own check.
      long port = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || port < 0 || port > 65535) {
        std::cerr << "--port needs a number from 0 to 65535\n";
        return 2;
      }
      options.port = static_cast<int>(port);
    } else if (arg == "--db") {
      options.db_path = value();
    } else if (arg == "--seed") {
      options.seed_path = value();
    } else if (arg == "--no-seed") {
      // Later options win: "--seed FILE --no-seed" leaves no seed, and "--no-seed --seed FILE"
      // seeds from FILE.
      options.seed_path.clear();
    } else if (arg == "--demo-password") {
      options.demo_password = value();
    } else if (arg == "--scenario") {
      options.scenario = true;
    } else if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      return 0;
    } else {
      std::cerr << "unknown argument: " << arg << "\n";
      usage(std::cerr);
      return 2;
    }
  }

  // Signals are blocked before any thread starts, and the main thread waits for
  // them to stop the server cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Threads inherit this mask, so neither signal interrupts a server thread, and both stay pending
  // for sigwait below.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    DevServer server(options);
    server.start();
    std::cout << "Orbitkeeper development service — NOT the production service.\n"
              << "Data: " << (options.db_path.empty() ? "throw-away (in memory)" : options.db_path)
              << "\n";
    for (const auto& email : server.seeded_accounts())
      std::cout << "Log in with " << email << " / password \"" << options.demo_password << "\"\n";
    if (options.scenario)
      std::cout << "Scenario interface on: " << server.base_url() << "/__scenario/ (no token)\n";
    if (server.seeded_accounts().empty())
      std::cout << "No accounts seeded"
                << (options.scenario ? "; create one under /__scenario/accounts" : "") << ".\n";
    std::cout << "Run the agent with --dev to use it. Dashboard: " << server.base_url() << "/app\n";
    // Scripts that start the service with --port 0 read the bound port from this line.
    std::cout << LISTENING_LINE << server.base_url() << std::endl;
    int sig = 0;
    // Blocks until SIGINT or SIGTERM arrives; sig is never read, so both stop the server the same
    // way.
    sigwait(&signals, &sig);
    server.stop();
    std::cout << "stopped." << std::endl;
  } catch (const std::exception& e) {
    // A failure while constructing, starting or stopping the server ends the process with status 1
    // after printing its message.
    std::cerr << "orbitkeeper-devserver: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
