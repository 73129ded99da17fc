#pragma once
// A recogniser that "reads" the text registered for an image's width, so tests
// can tell displays apart by size.

#include <map>
#include <string>
#include <vector>

#include "agent/sensing/text_recognizer.h"

namespace orbitkeeper::testing {

class FakeTextRecognizer final : public TextRecognizer {
 public:
  std::map<int, std::string> text_by_width;
  std::vector<int> widths_read;
  /// How many pictures had been read at each release of working memory.
  std::vector<std::size_t> released_after_reads;

  std::string ocr_text(const Image& display) override {
    widths_read.push_back(display.width);
    auto it = text_by_width.find(display.width);
    return it == text_by_width.end() ? "" : it->second;
  }

  void release_working_memory() override { released_after_reads.push_back(widths_read.size()); }
};

}  // namespace orbitkeeper::testing
