#include "os/linux/ocr_tesseract.h"

#include <malloc.h>
#include <omp.h>
#include <tesseract/baseapi.h>

#include <cstdlib>
#include <exception>
#include <set>

#include "os/linux/ocr_languages.h"

namespace orbitkeeper {

TesseractRecognizer::TesseractRecognizer(LogFn log, std::string language,
                                         TesseractSettings settings)
    : log_(std::move(log)), language_(std::move(language)), settings_(settings) {}

TesseractRecognizer::~TesseractRecognizer() {
  if (engine_) engine_->End();
}

bool TesseractRecognizer::start_engine(tesseract::TessBaseAPI& engine, const std::string& languages) {
  if (engine.Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0) return true;
  if (log_) {
    log_("OCR unavailable: no Tesseract language data for '" + languages +
         "' (install tesseract-ocr-" + languages.substr(0, languages.find('+')) +
         ") \u2014 screen text stays empty.");
  }
  return false;
}

// One engine lives for the life of the process: loading the models costs far
// more than recognising a screen. It is made on first use, once.
bool TesseractRecognizer::ensure_engine() {
  if (engine_tried_) return engine_ != nullptr;
  engine_tried_ = true;
  auto engine = std::make_unique<tesseract::TessBaseAPI>();
  if (language_.empty()) {
    // English first, which also tells which other languages are installed;
    // the user's languages then join it. Without them keywords in those
    // languages could never match ("Glücksspiel" reads as "Gliicksspiel").
    if (!start_engine(*engine, "eng")) return false;
    std::vector<std::string> available;
    engine->GetAvailableLanguagesAsVector(&available);
    const std::set<std::string> installed(available.begin(), available.end());
    language_ = tesseract_languages(locale_languages(std::getenv),
                                    [&](const std::string& code) { return installed.contains(code); });
    if (language_ != "eng") {
      engine->End();
      if (!start_engine(*engine, language_)) return false;
    }
  } else if (!start_engine(*engine, language_)) {
    return false;
  }
  if (log_) log_("OCR languages: " + language_);
  // A screen is laid out like a page with columns and panels, not one block.
  engine->SetPageSegMode(settings_.page_layout ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK);
  engine->SetVariable("tessedit_do_invert", settings_.retry_inverted ? "1" : "0");
  engine_ = std::move(engine);
  return true;
}

std::string TesseractRecognizer::ocr_text(const Image& display) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (display.empty() || !ensure_engine()) return "";
  // Debian builds Tesseract with OpenMP, whose threads make a dense screen
  // several times slower on a small machine. libgomp reads OMP_THREAD_LIMIT
  // when it is loaded, before main, so the limit is set here instead: no
  // parallel region started from this thread runs more than one thread.
  omp_set_max_active_levels(0);
  try {
    engine_->SetImage(display.pixels.data(), display.width, display.height, 3, display.width * 3);
    // Screens are about 96 dots per inch; saying so also keeps Tesseract from
    // guessing and warning on every call.
    engine_->SetSourceResolution(96);
    std::unique_ptr<char[]> text(engine_->GetUTF8Text());
    // Clear the page and anything learned from it, so the next display is
    // read as if it were the first.
    engine_->Clear();
    engine_->ClearAdaptiveClassifier();
    if (!text) {
      if (log_) log_("OCR failed: Tesseract returned no result");
      return "";
    }
    return text.get();
  } catch (const std::exception& e) {
    engine_->Clear();
    if (log_) log_(std::string("OCR failed: ") + e.what());
    return "";
  }
}

// A picture's working data is freed once it is read, but the allocator would
// keep its pages for the agent's whole life: hand them back to the system.
// Not after every picture: the next band's first touch of each page handed
// back faults it in again, which made reading a new screen about a tenth
// dearer.
void TesseractRecognizer::release_working_memory() {
  std::lock_guard<std::mutex> lock(mutex_);
  malloc_trim(0);
}

}  // namespace orbitkeeper
