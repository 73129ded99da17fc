#include "agent/sensing/banded_text_recognizer.h"

#include <algorithm>

#include "agent/sensing/pixel_digest.h"
#include "agent/sensing/text_bands.h"

namespace orbitkeeper {

BandedTextRecognizer::BandedTextRecognizer(std::unique_ptr<TextRecognizer> inner,
                                           std::size_t capacity)
    : inner_(std::move(inner)), capacity_(std::max<std::size_t>(capacity, 1)) {}

std::string BandedTextRecognizer::band_text(const Image& display, int top, int rows) {
  const std::uint64_t digest = pixel_digest(display, top, rows);
  if (auto known = by_digest_.find(digest); known != by_digest_.end()) {
    recent_.splice(recent_.begin(), recent_, known->second);
    return recent_.front().second;
  }
  std::string text = inner_->ocr_text(band_picture(display, {top, rows}));
  read_any_ = true;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // An empty answer may be a failed read, which must not stick to a band
  // that stays on screen; a band without text is cheap to read again.
  if (text.empty()) return text;
  recent_.emplace_front(digest, text);
  by_digest_[digest] = recent_.begin();
  if (recent_.size() > capacity_) {
    by_digest_.erase(recent_.back().first);
    recent_.pop_back();
  }
  return text;
}

std::string BandedTextRecognizer::ocr_text(const Image& display) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string joined;
  read_any_ = false;
  for (const TextBand& band : find_text_bands(display)) {
    const std::string text = band_text(display, band.top, band.rows);
    if (text.empty()) continue;
    if (!joined.empty()) joined += '\n';
    joined += text;
  }
  if (read_any_) inner_->release_working_memory();
  return joined;
}

}  // namespace orbitkeeper
