#pragma once
// One recognition engine behind several readers of a benchmark, so each read
// starts with the models loaded, as the agent's reads do.

#include <string>

#include "agent/sensing/text_recognizer.h"

namespace orbitkeeper {

/// Forwards to an engine it does not own; the engine outlives it.
class SharedEngine final : public TextRecognizer {
 public:
  explicit SharedEngine(TextRecognizer& engine) : engine_(engine) {}
  std::string ocr_text(const Image& picture) override { return engine_.ocr_text(picture); }
  void release_working_memory() override { engine_.release_working_memory(); }

 private:
  TextRecognizer& engine_;
};

}  // namespace orbitkeeper
