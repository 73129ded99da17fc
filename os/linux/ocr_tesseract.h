#pragma once
// Text recognition with Tesseract's C++ API and Debian's English model.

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
  explicit TesseractRecognizer(LogFn log, std::string language = "eng");
  ~TesseractRecognizer() override;
  std::string ocr_text(const Image& display) override;

 private:
  bool ensure_engine();

  LogFn log_;
  std::string language_;
  std::mutex mutex_;
  std::unique_ptr<tesseract::TessBaseAPI> engine_;
  bool engine_tried_ = false;
};

}  // namespace orbitkeeper
