// The server protocol's own costs on the scan path: thinning a full screen of
// text with the line vocabulary, and preparing the frame for a visual request.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "agent/sensing/image_ops.h"
#include "agent/service/line_vocabulary.h"
#include "agent/service/service_frame.h"

namespace orbitkeeper {
namespace {

// A 20000-character screen whose lines are about half known to the bucket,
// against a bucket of 5000 known lines.
void BM_PrepareFullScreen(benchmark::State& state) {
  const std::string bucket = vocab_bucket("Firefox", "news.example");
  LineVocabulary vocab(std::filesystem::temp_directory_path() / "orbitkeeper-bench-unsaved" /
                       "line_vocab.json");
  vocab.epoch = "e1";
  std::unordered_set<std::string> known;
  for (int i = 0; i < 5000; ++i) known.insert(line_hash("Known menu entry " + std::to_string(i)));
  vocab.buckets.push_back({bucket, std::move(known)});

  std::string text;
  for (int i = 0; text.size() < 20000; ++i) {
    text += i % 2 == 0 ? "Known menu entry " + std::to_string(i) : "Fresh Headline number " + std::to_string(i);
    text += "\n";
  }
  text.resize(20000);
  for (auto _ : state) {
    PreparedText prepared = vocab.prepare(text, bucket);
    benchmark::DoNotOptimize(prepared);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 20000);
}
BENCHMARK(BM_PrepareFullScreen)->Unit(benchmark::kMicrosecond);

// Two 1920 × 1080 displays: downscale to 1536 × 432, JPEG at quality 45, Base64.
void BM_DownscaleAndEncodeStrip(benchmark::State& state) {
  Image frame = Image::black(3840, 1080);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
  const Settings cfg = default_settings();
  ensure_vips_started();
  for (auto _ : state) {
    std::string encoded = ServiceFrame(frame, cfg, 2, 45).base64();
    benchmark::DoNotOptimize(encoded);
  }
}
BENCHMARK(BM_DownscaleAndEncodeStrip)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orbitkeeper
