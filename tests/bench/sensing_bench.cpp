// The scan's sensing costs: hashing a captured frame for the still test, and
// matching a full screen of text against a long keyword list.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "agent/sensing/frame_hash.h"
#include "agent/sensing/keywords.h"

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
