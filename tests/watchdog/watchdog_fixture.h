#pragma once
// A watchdog whose install and backups lie in the test's own folders (Base
// points the state folders there), with a hosts file of its own, a fake clock
// and its log captured.

#include <filesystem>
#include <memory>

#include "common/paths.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/log_capture.h"
#include "watchdog/watchdog.h"

namespace orbitkeeper::testing {

template <class Base>
class WatchdogFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    hosts_ = this->root_ / "hosts";
    write_text_file(hosts_, "127.0.0.1 localhost\n");
    ensure_state_dir();
  }
  std::filesystem::path prefix() const { return this->root_ / "prefix"; }
  std::unique_ptr<Watchdog> make() {
    // Nothing listens on port 1: a tamper report fails at once and is logged.
    auto watchdog = std::make_unique<Watchdog>("http://127.0.0.1:1", clock, logs.writer(), hosts_);
    watchdog->install_root = prefix();
    watchdog->restore_dir = this->system_state() / "restore";
    watchdog->find_console_user();
    return watchdog;
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  LogCapture logs;
  std::filesystem::path hosts_;
};

}  // namespace orbitkeeper::testing
