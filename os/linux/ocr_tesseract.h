#pragma once
// Text recognition with Tesseract's C++ API, in the user's languages and
// English.

#include <memory>
#include <mutex>

#include "agent/sensing/text_recognizer.h"
#include "common/log.h"

namespace tesseract {
class TessBaseAPI;
}

namespace orbitkeeper {

/// How Tesseract is asked to read a picture.
struct TesseractSettings {
  /// Tesseract's own page layout analysis (columns, blocks, reading order);
  /// false reads the picture as one block of lines.
  bool page_layout = true;
  /// Whether Tesseract reads a line it is unsure of a second time inverted,
  /// for light text on a dark ground.
  bool retry_inverted = true;
};

class TesseractRecognizer final : public TextRecognizer {
 public:
  /// languages is Tesseract's "+"-joined set; empty means the user's
  /// languages from the locale whose data is installed, plus English.
  explicit TesseractRecognizer(LogFn log, std::string languages = "",
                               TesseractSettings settings = {});
  ~TesseractRecognizer() override;
  std::string ocr_text(const Image& display) override;
  void release_working_memory() override;

 private:
  bool ensure_engine();
  bool start_engine(tesseract::TessBaseAPI& engine, const std::string& languages);

  LogFn log_;
  std::string language_;
  TesseractSettings settings_;
  std::mutex mutex_;
  std::unique_ptr<tesseract::TessBaseAPI> engine_;
  bool engine_tried_ = false;
};

}  // namespace orbitkeeper
