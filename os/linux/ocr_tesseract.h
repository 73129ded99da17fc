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

class TesseractRecognizer final : public TextRecognizer {
 public:
  /// languages is Tesseract's "+"-joined set; empty means the user's
  /// languages from the locale whose data is installed, plus English.
  explicit TesseractRecognizer(LogFn log, std::string languages = "");
  ~TesseractRecognizer() override;
  std::string ocr_text(const Image& display) override;

 private:
  bool ensure_engine();
  bool start_engine(tesseract::TessBaseAPI& engine, const std::string& languages);

  LogFn log_;
  std::string language_;
  std::mutex mutex_;
  std::unique_ptr<tesseract::TessBaseAPI> engine_;
  bool engine_tried_ = false;
};

}  // namespace orbitkeeper
