#pragma once
// Text recognition that reads a picture only when its pixels are new.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "agent/sensing/text_recognizer.h"

namespace orbitkeeper {

/// Wraps a recognizer and remembers the text of the pictures it read last,
/// keyed by an exact digest of their pixels. Recognition depends only on the
/// picture (the port's promise), so a display whose pixels did not change
/// gets the very text a new read would give, without the read: the minute's
/// recheck of a still screen, or a scan where one display of several changed,
/// reads only what changed.
class CachedTextRecognizer final : public TextRecognizer {
 public:
  /// capacity: how many pictures' texts are kept, the least recently used
  /// dropped first; a few more than the displays of a desk.
  explicit CachedTextRecognizer(std::unique_ptr<TextRecognizer> inner, std::size_t capacity = 8);
  std::string ocr_text(const Image& display) override;

 private:
  std::unique_ptr<TextRecognizer> inner_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::list<std::pair<std::uint64_t, std::string>> recent_;  // most recent first
};

}  // namespace orbitkeeper
