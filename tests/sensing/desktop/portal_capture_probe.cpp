// Runs the portal capture as the agent's scan loop would, for the Wayland
// desktop test: a second after the adapter is made (the agent's start-up
// before its first scan), grabs every quarter of a second until one succeeds
// or the time is up, printing the adapter's log lines and what the grab gave.
//
// Usage: portal_capture_probe SECONDS [EXPECTED.png]
// Prints "log: LINE" for each log line, "display LEFT TOP WIDTHxHEIGHT" for
// each display of the first successful grab and, with EXPECTED.png,
// "differing pixels: N" between the first display and that picture, and
// "slow grab: N ms" for any grab that kept the scan waiting. Exits 0
// after a grab (that matches, when a picture is given), 1 when the pixels
// differ, 2 on wrong usage, 3 when no grab succeeded in time.

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "agent/sensing/image_ops.h"
#include "os/linux/screen_portal_pipewire.h"

namespace {

std::mutex output_mutex;

void print(const std::string& line) {
  std::lock_guard<std::mutex> lock(output_mutex);
  std::cout << line << std::endl;
}

long differing_pixels(const orbitkeeper::Image& seen, const orbitkeeper::Image& expected) {
  if (seen.width != expected.width || seen.height != expected.height) {
    return static_cast<long>(seen.width) * seen.height;
  }
  long differing = 0;
  for (size_t at = 0; at < seen.pixels.size(); at += 3) {
    if (seen.pixels[at] != expected.pixels[at] || seen.pixels[at + 1] != expected.pixels[at + 1] ||
        seen.pixels[at + 2] != expected.pixels[at + 2]) {
      ++differing;
    }
  }
  return differing;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orbitkeeper;
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: portal_capture_probe SECONDS [EXPECTED.png]\n";
    return 2;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
  PortalPipewireScreenSource source([](const std::string& line) { print("log: " + line); });
  std::string last_failure;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  while (std::chrono::steady_clock::now() < deadline) {
    const auto asked = std::chrono::steady_clock::now();
    ScreenGrab grab = source.grab_displays();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    // Reading held frames takes a few milliseconds; more means something waited.
    if (took.count() > 100) print("slow grab: " + std::to_string(took.count()) + " ms");
    if (grab.status == ScreenGrab::Outcome::ok) {
      for (const DisplayCapture& display : grab.displays) {
        print("display " + std::to_string(display.left) + " " + std::to_string(display.top) + " " +
              std::to_string(display.image.width) + "x" + std::to_string(display.image.height));
      }
      if (argc < 3) return 0;
      ensure_vips_started();
      const Image expected = from_vips(vips::VImage::new_from_file(argv[2]));
      const long differing = differing_pixels(grab.displays.front().image, expected);
      print("differing pixels: " + std::to_string(differing));
      return differing == 0 ? 0 : 1;
    }
    if (grab.failure != last_failure) print("grab: " + grab.failure);
    last_failure = grab.failure;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return 3;
}
