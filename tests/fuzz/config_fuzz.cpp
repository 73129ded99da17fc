// config.json as load_config reads it, and the settings map as the service
// client reads it at construction: values arrive unchecked, of any type.

#include <cstdint>
#include <memory>

#include "agent/service/server_client.h"
#include "common/config.h"
#include "common/paths.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_location.h"
#include "tests/fakes/fake_wifi.h"
#include "tests/support/fuzz_state.h"

using namespace orbitkeeper;

// Each input is read twice, once without and once with dev mode, and neither pass may crash or
// leave the settings map anything but an object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::use_private_state();
  // The whole fuzz input becomes config.json, so load_config meets arbitrary bytes, not only
  // well-formed JSON.
  write_text_file(config_path(), fuzzing::input_text(data, size));

  // Only the defaults' keys are used here, so every known setting is read from the fuzzed map with
  // both the number reader and the flag reader, whatever type its value has.
  const Settings defaults = default_settings();
  for (bool dev : {false, true}) {
    // The message callback drops what load_config reports, so a malformed file must still come
    // back as a usable map.
    Settings cfg = load_config(dev, [](const std::string&) {});
    fuzzing::check(cfg.is_object(), "the settings map is an object");
    (void)resolve_dev_mode(cfg);
    for (const auto& [key, value] : defaults.items()) {
      (void)setting_number(cfg, key, 0);
      (void)setting_flag(cfg, key, false);
    }
    std::string url = setting_server_url(cfg);
    (void)is_local_server(url);
    // Only the dev pass demands a local server; without dev mode the URL is whatever the file
    // supplied.
    if (dev) fuzzing::check(is_local_server(url), "--dev always talks to the local service");

    // The client reads the settings map while it is built, so construction itself is the fuzzed
    // step; the first port is left empty and the others are fakes.
    ServerClient client(cfg, ServerClientPorts{{}, std::make_shared<testing::FakeClock>(),
                                               std::make_shared<testing::FakeLocation>(),
                                               std::make_shared<testing::FakeWifi>()});
    (void)client._headers();
  }
  return 0;
}
