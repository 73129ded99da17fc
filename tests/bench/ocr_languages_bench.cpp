// What each added OCR language costs: recognition time of a dense full-HD
// screen and the process's peak memory, for the language sets given on the
// command line (one process per set keeps the memory figures apart; see
// scripts/ocr-language-cost.sh). Prints figures; asserts nothing.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "agent/sensing/image_ops.h"
#include "os/linux/ocr_tesseract.h"

namespace {

// Peak resident memory of this process in MiB (VmHWM).
double peak_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// A 1920 x 1080 screen filled with three columns of small text, as dense as
// a news page or a code editor.
orbitkeeper::Image dense_screen() {
  orbitkeeper::ensure_vips_started();
  std::string column;
  const char* lines[] = {"Die Glücksspielbehörde prüft neue Anbieter und ihre Lizenzen genau.",
                         "Spielen Sie verantwortungsvoll: Limits, Pausen und Selbstsperre.",
                         "The quick brown fox jumps over the lazy dog near the river bank.",
                         "Quarterly results were published on Monday, 14 March 2025."};
  for (int i = 0; i < 44; ++i) column += std::string(lines[i % 4]) + "\n";
  vips::VImage canvas = vips::VImage::black(1920, 1080);
  for (int c = 0; c < 3; ++c) {
    vips::VImage mask = vips::VImage::text(
        column.c_str(), vips::VImage::option()->set("font", "DejaVu Sans 11")->set("dpi", 96)->set(
                            "width", 600));
    canvas = canvas.insert(mask, 20 + c * 635, 20);
  }
  vips::VImage ink = (255 - canvas).cast(VIPS_FORMAT_UCHAR);
  return orbitkeeper::from_vips(ink.bandjoin({ink, ink}));
}

}  // namespace

int main(int argc, char** argv) {
  const orbitkeeper::Image screen = dense_screen();
  const double before = peak_mib();
  for (int i = 1; i < argc; ++i) {
    orbitkeeper::TesseractRecognizer ocr({}, argv[i]);
    ocr.ocr_text(screen);  // loads the models
    constexpr int ROUNDS = 3;
    const auto start = std::chrono::steady_clock::now();
    size_t chars = 0;
    for (int r = 0; r < ROUNDS; ++r) chars = ocr.ocr_text(screen).size();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        ROUNDS;
    std::printf("%-22s %8.0f ms per recognition  %7.1f MiB peak (+%.1f over the picture)  %zu bytes of text\n",
                argv[i], ms, peak_mib(), peak_mib() - before, chars);
  }
  return 0;
}
