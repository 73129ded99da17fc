// The reading study: what reading a wholly new display costs, and how much of
// its text each way of reading finds. For every option and every screen of a
// set (see scripts/ocr-reading-study.sh) it prints the process CPU seconds of
// one read, with the cache empty, and the share of the screen's true words
// the read found. Prints figures; asserts nothing.
//
// Words are the maximal runs of letters, digits and underscores, lower-cased.
// A read finds a true word as often as both texts hold it (a multiset
// intersection), so a word printed twice on screen and read once counts half.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agent/sensing/banded_text_recognizer.h"
#include "agent/sensing/image_ops.h"
#include "common/text/unicode_text.h"
#include "os/linux/ocr_tesseract.h"
#include "tests/bench/shared_engine.h"

namespace orbitkeeper {
namespace {

struct Screen {
  std::string name;
  std::string languages;
  Image picture;
  std::map<std::u32string, int> words;
  int word_count = 0;
};

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<std::u32string, int> words_of(const std::string& text) {
  std::map<std::u32string, int> words;
  std::u32string word;
  for (char32_t cp : to_lower(decode_utf8(text)) + U' ') {
    if (is_word_char(cp)) {
      word += cp;
    } else if (!word.empty()) {
      ++words[word];
      word.clear();
    }
  }
  return words;
}

std::vector<Screen> load_screens(const std::filesystem::path& folder) {
  ensure_vips_started();
  std::vector<Screen> screens;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::filesystem::path base = entry.path().parent_path() / entry.path().stem();
    // A picture without its true text is a page's own (its backdrop).
    if (entry.path().extension() != ".png" || !std::filesystem::exists(base.string() + ".txt")) continue;
    Screen screen;
    screen.name = entry.path().stem().string();
    screen.languages = file_text(base.string() + ".lang");
    screen.picture = from_vips(vips::VImage::new_from_file(entry.path().c_str()));
    screen.words = words_of(file_text(base.string() + ".txt"));
    for (const auto& [word, count] : screen.words) screen.word_count += count;
    screens.push_back(std::move(screen));
  }
  std::sort(screens.begin(), screens.end(),
            [](const Screen& a, const Screen& b) { return a.name < b.name; });
  return screens;
}

double found_share(const Screen& screen, const std::string& text) {
  int found = 0;
  for (const auto& [word, count] : words_of(text)) {
    if (auto known = screen.words.find(word); known != screen.words.end()) {
      found += std::min(count, known->second);
    }
  }
  return screen.word_count == 0 ? 0 : static_cast<double>(found) / screen.word_count;
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Option {
  std::string name;
  TesseractSettings settings;
  bool banded = true;
};

}  // namespace
}  // namespace orbitkeeper

int main(int argc, char** argv) {
  using namespace orbitkeeper;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SCREEN_FOLDER [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::vector<Screen> screens = load_screens(argv[1]);
  if (screens.empty()) {
    std::fprintf(stderr, "no screen (NAME.png with NAME.txt) in %s\n", argv[1]);
    return 1;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // The agent's reader first, then one change each.
  const std::vector<Option> options = {
      {"bands (the agent's reader)", {}},
      {"bands, no inverted retry", {.page_layout = true, .retry_inverted = false}},
      {"bands, one block each", {.page_layout = false, .retry_inverted = true}},
      {"whole display in one picture", {}, false},
  };
  std::printf("%-40s", "option");
  for (const Screen& screen : screens) std::printf(" %14s", screen.name.c_str());
  // The last column: the mean CPU per screen, and the words found of all
  // the screens' words.
  std::printf(" %14s\n", "all");
  for (const Option& option : options) {
    std::map<std::string, std::unique_ptr<TesseractRecognizer>> engines;
    double total_cpu = 0;
    double total_found = 0;
    int total_words = 0;
    std::printf("%-40s", option.name.c_str());
    for (const Screen& screen : screens) {
      auto& engine = engines[screen.languages];
      if (!engine) {
        engine = std::make_unique<TesseractRecognizer>(LogFn{}, screen.languages, option.settings);
        engine->ocr_text(Image::black(64, 64));  // loads the models
      }
      double cpu = 0;
      std::string text;
      for (int r = 0; r < rounds; ++r) {
        BandedTextRecognizer banded(std::make_unique<SharedEngine>(*engine));
        TextRecognizer& reader = option.banded ? static_cast<TextRecognizer&>(banded) : *engine;
        const double start = cpu_seconds();
        text = reader.ocr_text(screen.picture);
        cpu += cpu_seconds() - start;
      }
      cpu /= rounds;
      const double found = found_share(screen, text);
      total_cpu += cpu;
      total_found += found * screen.word_count;
      total_words += screen.word_count;
      std::printf(" %5.2fs %5.1f%%", cpu, 100 * found);
      std::fflush(stdout);
    }
    std::printf(" %5.2fs %5.1f%%\n", total_cpu / screens.size(), 100 * total_found / total_words);
  }
  return 0;
}
