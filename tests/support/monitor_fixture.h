#pragma once
// A Monitor wired to fakes of every port and to a scripted loopback service,
// logged in, with a fake clock that sleeps instantly. The web-view host
// delivers page messages on its own thread, as the real one does.

#include <memory>

#include "agent/monitor/monitor.h"
#include "tests/fakes/fake_address_bar.h"
#include "tests/fakes/fake_foreground_source.h"
#include "tests/fakes/fake_notifier.h"
#include "tests/fakes/fake_probes.h"
#include "tests/fakes/fake_screen_source.h"
#include "tests/fakes/fake_text_recognizer.h"
#include "tests/fakes/fake_web_view_host.h"
#include "tests/support/service_fixture.h"

namespace orbitkeeper::testing {

/// A picture whose content changes with seed, so its frame hash does too.
inline Image pattern_image(int width, int height, int seed) {
  Image image = Image::black(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t level = static_cast<uint8_t>(((x * (seed + 1) / 7) ^ (y * (seed + 3) / 5)) * 37);
      for (int c = 0; c < 3; ++c) image.pixels[image.offset(x, y) + c] = level;
    }
  }
  return image;
}

class MonitorFixture : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    service.script("/blocklist", {{200, R"({"keywords": []})"}});
    service.script("/devices/heartbeat", {{200, "{}"}});
    service.script("/devices/blocking", {{200, "{}"}});
    service.script("/devices/tamper", {{200, "{}"}});
    service.script("/logs", {{200, "{}"}});
    service.script("/classify", {{200, R"({"status": "CLEAN", "model": "m"})"}});
  }

  /// A Monitor with these settings over the defaults; lock_probe, when
  /// given, answers instead of the fake one (lock is then null).
  Monitor& make(Json overrides = Json::object(), std::unique_ptr<LockProbe> lock_probe = nullptr) {
    Settings cfg = default_settings();
    cfg["server_url"] = service.base_url();
    for (const auto& [k, v] : overrides.items()) cfg[k] = v;
    MonitorPorts ports{logs.writer(), clock, location, wifi, {}, {}, notifier, &host, ""};
    ports.unregister_agent = [this] { return unregister_agent(); };
    ports.exit_process = [this](int code) { exit_codes.push_back(code); };
    auto screen_port = std::make_unique<FakeScreenSource>(
        FakeScreenSource::with({{0, 0, pattern_image(64, 48, 1)}}));
    screen = screen_port.get();
    ports.sensing.screen = std::move(screen_port);
    auto ocr_port = std::make_unique<FakeTextRecognizer>();
    ocr = ocr_port.get();
    ports.sensing.ocr = std::move(ocr_port);
    auto front_port = std::make_unique<FakeForegroundSource>();
    front_port->front = {"editor", "notes.txt"};
    front = front_port.get();
    ports.sensing.foreground = std::move(front_port);
    auto address_port = std::make_unique<FakeAddressBar>();
    address = address_port.get();
    ports.sensing.address_bar = std::move(address_port);
    auto idle_port = std::make_unique<FakeIdleProbe>();
    idle = idle_port.get();
    ports.sensing.idle = std::move(idle_port);
    if (lock_probe) {
      lock = nullptr;
      ports.sensing.lock = std::move(lock_probe);
    } else {
      auto lock_port = std::make_unique<FakeLockProbe>();
      lock = lock_port.get();
      ports.sensing.lock = std::move(lock_port);
    }
    monitor.reset();  // the newest Monitor owns the fakes above
    monitor = std::make_unique<Monitor>(cfg, std::move(ports));
    return *monitor;
  }

  /// Shows this text on the single fake display.
  /// Folds a reply carrying these account settings, as a heartbeat would.
  void fold_settings(const Json& settings) {
    monitor->note_mission(decode_reply_news(Json{{"settings", settings}}));
  }
  void show_text(const std::string& text) { ocr->text_by_width[64] = text; }
  /// Changes the picture so the next scan is not still.
  void change_picture(int seed) { screen->grab.displays[0].image = pattern_image(64, 48, seed); }
  size_t requests(const std::string& path) {
    if (monitor) monitor->server.await_background();
    return service.requests(path).size();
  }

  void TearDown() override {
    monitor.reset();
    ServiceFixture::TearDown();
  }

  // Declared before the Monitor, so it outlives it as the real host does, and
  // may still deliver page messages queued for a Monitor that is gone.
  FakeWebViewHost host;
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  FakeScreenSource* screen = nullptr;
  FakeTextRecognizer* ocr = nullptr;
  FakeForegroundSource* front = nullptr;
  FakeAddressBar* address = nullptr;
  FakeIdleProbe* idle = nullptr;
  FakeLockProbe* lock = nullptr;
  std::unique_ptr<Monitor> monitor;
  /// What the logon-registration removal answers; tests replace it.
  std::function<AutostartResult()> unregister_agent = [] { return AutostartResult{true, ""}; };
  std::vector<int> exit_codes;  ///< every exit the Monitor asked for
};

}  // namespace orbitkeeper::testing
