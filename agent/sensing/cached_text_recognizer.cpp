#include "agent/sensing/cached_text_recognizer.h"

#include <algorithm>

#include "agent/sensing/pixel_digest.h"

namespace orbitkeeper {

CachedTextRecognizer::CachedTextRecognizer(std::unique_ptr<TextRecognizer> inner,
                                           std::size_t capacity)
    : inner_(std::move(inner)), capacity_(std::max<std::size_t>(capacity, 1)) {}

std::string CachedTextRecognizer::ocr_text(const Image& display) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t digest = pixel_digest(display);
  const auto known = std::find_if(recent_.begin(), recent_.end(),
                                  [&](const auto& entry) { return entry.first == digest; });
  if (known != recent_.end()) {
    recent_.splice(recent_.begin(), recent_, known);
    return recent_.front().second;
  }
  std::string text = inner_->ocr_text(display);
  // An empty answer may be a failed read, which must not stick to a screen
  // that stays still; a picture without text is cheap to read again.
  if (text.empty()) return text;
  recent_.emplace_front(digest, text);
  if (recent_.size() > capacity_) recent_.pop_back();
  return text;
}

}  // namespace orbitkeeper
