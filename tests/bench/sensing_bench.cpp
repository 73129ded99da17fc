// The scan's sensing costs: capturing and hashing a frame for the still test,
// finding a still screen's text in the cache, and matching a full screen of
// text against a long keyword list. With DISPLAY set, the capture is also
// measured on that X server.

#include <benchmark/benchmark.h>

#include <chrono>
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
#include "agent/sensing/banded_text_recognizer.h"
#include "agent/sensing/image_ops.h"
#include "os/linux/ocr_tesseract.h"
#include "os/linux/screen_x11.h"
#include "tests/bench/shared_engine.h"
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
    benchmark::DoNotOptimize(dhash(*capture.frame()));
  }
}
BENCHMARK(BM_CaptureToHashSynthetic)->Unit(benchmark::kMillisecond);

#ifdef ORBITKEEPER_BENCH_X11
// The same through the X server named by DISPLAY (shared memory when offered),
// each capture filling the last one's storage as the scan does.
void BM_CaptureToHashX11(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("DISPLAY is not set");
    return;
  }
  X11ScreenSource source;
  ScreenCapture capture;
  for (auto _ : state) {
    capture = capture_screens(source, {}, std::move(capture));
    if (capture.frame() == nullptr) {
      state.SkipWithError("the X server gave no capture");
      return;
    }
    benchmark::DoNotOptimize(dhash(*capture.frame()));
  }
}
BENCHMARK(BM_CaptureToHashX11)->Unit(benchmark::kMillisecond);
#endif

#ifdef ORBITKEEPER_BENCH_X11
// A 1920 × 1080 page of 24 lines of text, with line 10 saying `edit`. libvips
// trims the rendered text to its ink, so every variant of line 10 starts with
// the same letter and the other lines keep their pixels.
Image text_page(const std::string& edit) {
  std::string text;
  for (int i = 0; i < 24; ++i) {
    text += i == 10 ? edit : "Line " + std::to_string(i) + " of the quarterly report on team progress";
    text += '\n';
  }
  ensure_vips_started();
  vips::VImage ink = vips::VImage::text(
      text.c_str(), vips::VImage::option()->set("font", "DejaVu Sans 16")->set("dpi", 96));
  vips::VImage grey = (255 - ink.embed(60, 40, 1920, 1080)).cast(VIPS_FORMAT_UCHAR);
  return from_vips(grey.bandjoin({grey, grey}));
}

// Every band of the page read: a display seen for the first time.
void BM_ReadWholePage(benchmark::State& state) {
  TesseractRecognizer engine({}, "eng");
  const Image page = text_page("Line 10 in its original wording");
  for (auto _ : state) {
    BandedTextRecognizer reader(std::make_unique<SharedEngine>(engine));
    benchmark::DoNotOptimize(reader.ocr_text(page));
  }
}
BENCHMARK(BM_ReadWholePage)->Unit(benchmark::kMillisecond);

// The same page after one line was edited, read by a reader that has read it
// before: only the edited line's band is recognised.
void BM_ReadPageWithOneLineEdited(benchmark::State& state) {
  TesseractRecognizer engine({}, "eng");
  const Image before = text_page("Line 10 in its original wording");
  const Image after = text_page("Line 10 after it was edited once");
  for (auto _ : state) {
    BandedTextRecognizer reader(std::make_unique<SharedEngine>(engine));
    reader.ocr_text(before);
    // Only the second read is timed; the first is the scan before the edit.
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(reader.ocr_text(after));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_ReadPageWithOneLineEdited)->UseManualTime()->Unit(benchmark::kMillisecond);

// For comparison: Tesseract reading the page whole, as one picture.
void BM_ReadPageInOnePiece(benchmark::State& state) {
  TesseractRecognizer engine({}, "eng");
  const Image page = text_page("Line 10 in its original wording");
  for (auto _ : state) benchmark::DoNotOptimize(engine.ocr_text(page));
}
BENCHMARK(BM_ReadPageInOnePiece)->Unit(benchmark::kMillisecond);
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
