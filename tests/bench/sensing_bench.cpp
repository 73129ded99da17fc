// The scan's sensing costs: capturing and hashing a frame for the still test,
// finding a still screen's text in the cache, and matching a full screen of
// text against a long keyword list. With DISPLAY set, the capture is also
// measured on that X server.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "agent/sensing/cached_text_recognizer.h"
#include "agent/sensing/capture.h"
#include "agent/sensing/frame_hash.h"
#include "agent/sensing/keywords.h"
#include "tests/fakes/fake_screen_source.h"
#include "tests/fakes/fake_text_recognizer.h"
#ifdef ORBITKEEPER_BENCH_X11
#include "os/linux/screen_x11.h"
#endif

namespace orbitkeeper {
namespace {

// A frame with some structure, so neither the hash nor the memory system sees
// one repeated byte.
Image patterned_frame(int width, int height) {
  Image frame = Image::black(width, height);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 4099) % 251);
  }
  return frame;
}

void BM_DhashFrame(benchmark::State& state) {
  const Image frame = patterned_frame(static_cast<int>(state.range(0)), 1080);
  for (auto _ : state) benchmark::DoNotOptimize(dhash(frame));
}
BENCHMARK(BM_DhashFrame)->Arg(1920)->Arg(5760)->Unit(benchmark::kMillisecond);

// The scan's still test on one 1920 × 1080 display handed over by the port:
// the display list, the frame made of it, its hash.
void BM_CaptureToHashSynthetic(benchmark::State& state) {
  auto source = testing::FakeScreenSource::with({{0, 0, patterned_frame(1920, 1080)}});
  for (auto _ : state) {
    ScreenCapture capture = capture_screens(source, {});
    benchmark::DoNotOptimize(dhash(*capture.frame));
  }
}
BENCHMARK(BM_CaptureToHashSynthetic)->Unit(benchmark::kMillisecond);

#ifdef ORBITKEEPER_BENCH_X11
// The same through the X server named by DISPLAY (shared memory when offered).
void BM_CaptureToHashX11(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("DISPLAY is not set");
    return;
  }
  X11ScreenSource source;
  for (auto _ : state) {
    ScreenCapture capture = capture_screens(source, {});
    if (!capture.frame) {
      state.SkipWithError("the X server gave no capture");
      return;
    }
    benchmark::DoNotOptimize(dhash(*capture.frame));
  }
}
BENCHMARK(BM_CaptureToHashX11)->Unit(benchmark::kMillisecond);
#endif

// A still 1920 × 1080 display asked for its text again: one digest of its
// pixels, no recognition.
void BM_TextCacheHit(benchmark::State& state) {
  auto fake = std::make_unique<testing::FakeTextRecognizer>();
  fake->text_by_width = {{1920, "a page of text"}};
  CachedTextRecognizer cached(std::move(fake));
  const Image display = patterned_frame(1920, 1080);
  cached.ocr_text(display);
  for (auto _ : state) benchmark::DoNotOptimize(cached.ocr_text(display));
}
BENCHMARK(BM_TextCacheHit)->Unit(benchmark::kMillisecond);

// 1000 keywords (single words, phrases and domain names, as an account's
// list mixes them) against 20000 characters of screen text holding none.
std::vector<std::string> thousand_keywords() {
  std::vector<std::string> terms;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    if (i % 10 == 0) {
      terms.push_back("banned phrase " + n);
    } else if (i % 10 == 1) {
      terms.push_back("blocked" + n + ".example");
    } else {
      terms.push_back("forbiddenword" + n);
    }
  }
  return terms;
}

std::string screen_of_text(std::size_t chars) {
  static const char* const words[] = {"the",     "quarterly", "report",  "shows",  "growth",
                                      "Über",    "naïve",     "meeting", "agenda", "notes",
                                      "project", "timeline",  "review",  "budget", "team"};
  std::string text;
  for (int i = 0; text.size() < chars; ++i) {
    text += words[(i * 7) % 15];
    text += i % 12 == 11 ? "\n" : " ";
  }
  text.resize(chars);
  return text;
}

void BM_KeywordMatchNoHit(benchmark::State& state) {
  const MatcherSet matchers = compile_matchers(thousand_keywords());
  const std::string text = screen_of_text(20000);
  for (auto _ : state) benchmark::DoNotOptimize(blacklist_hit(text, matchers));
}
BENCHMARK(BM_KeywordMatchNoHit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orbitkeeper
