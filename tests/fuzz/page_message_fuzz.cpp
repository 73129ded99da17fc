// Messages posted by the cover pages, as the bridge delivers them to the
// Monitor's dispatcher, and values placed into page scripts through js_str.

#include <cstdint>
#include <memory>

#include "agent/covers/shield_bridge.h"
#include "agent/monitor/monitor.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_location.h"
#include "tests/fakes/fake_wifi.h"
#include "tests/support/fuzz_state.h"

using namespace orbitkeeper;

namespace {

// A development run, so "ff" reaches fast-forward too; no web-view host, so
// no cover is up and every operation meets its own guard.
Monitor& monitor() {
  static Monitor* instance = [] {
    Settings cfg = default_settings();
    cfg["server_url"] = "http://127.0.0.1:9";
    cfg["dev_mode"] = true;
    MonitorPorts ports{{}, std::make_shared<testing::FakeClock>(),
                       std::make_shared<testing::FakeLocation>(),
                       std::make_shared<testing::FakeWifi>()};
    return new Monitor(cfg, std::move(ports));
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::use_private_state();
  const std::string body = fuzzing::input_text(data, size);
  monitor()._overlay_message(body);

  // Whatever the value, its script literal cannot end the script element and
  // still reads back as JSON.
  for (const Json& value : {Json(body), parse_json(body).value_or(Json())}) {
    std::string literal = js_str(value);
    fuzzing::check(literal.find('<') == std::string::npos, "js_str leaves no '<'");
    fuzzing::check(parse_json(literal).has_value(), "js_str gives a JSON literal");
  }
  return 0;
}
