#pragma once
// The port to the operating system's on-device text recognition.

#include <string>

#include "agent/sensing/image.h"

namespace orbitkeeper {

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;

  /// The whole text recognised in one display image, lines separated by
  /// newlines, or "" when the facility is missing (no engine, no language
  /// data) or the recognition fails; a failure after an engine exists is
  /// logged once per call. The answer depends only on this image, never on
  /// earlier calls. Never throws. Runs synchronously on the calling
  /// (scan-loop) thread; concurrent calls are serialised.
  virtual std::string ocr_text(const Image& display) = 0;

  /// Called once the pictures read together (the bands of one display) are
  /// all read: an engine may hand back the working memory it keeps between
  /// pictures, which it would be wasteful to give up after each one.
  virtual void release_working_memory() {}
};

}  // namespace orbitkeeper
