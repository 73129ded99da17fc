#pragma once
// Text recognition band by band, so a display that changed in part is read
// only where it changed.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "agent/sensing/text_recognizer.h"

namespace orbitkeeper {

/// Reads a display as its text bands (find_text_bands), top to bottom, each
/// band a picture of its own, and joins the bands' texts with newlines. A
/// band's text is kept under an exact digest of its pixels, so an edited line
/// re-reads that line's band, a scroll re-reads only the bands that came into
/// view (the others moved but kept their pixels), and a dialog re-reads the
/// bands it covers. Reading every band afresh gives the same text: that is
/// what this recognizer's text is, whether it came from the cache or not.
/// Once a display's new bands are read, the engine may release its working
/// memory.
class BandedTextRecognizer final : public TextRecognizer {
 public:
  /// capacity: how many bands' texts are kept, the least recently used
  /// dropped first; several screens' worth of lines.
  explicit BandedTextRecognizer(std::unique_ptr<TextRecognizer> inner, std::size_t capacity = 4096);
  std::string ocr_text(const Image& display) override;

 private:
  std::string band_text(const Image& display, int top, int rows);

  std::unique_ptr<TextRecognizer> inner_;
  std::size_t capacity_;
  std::mutex mutex_;
  bool read_any_ = false;  // whether the display being read had a new band
  using Entry = std::pair<std::uint64_t, std::string>;
  std::list<Entry> recent_;  // most recent first
  std::unordered_map<std::uint64_t, std::list<Entry>::iterator> by_digest_;
};

}  // namespace orbitkeeper
