#include "agent/sensing/banded_text_recognizer.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/fakes/fake_text_recognizer.h"
#include "tests/sensing/test_images.h"

namespace orbitkeeper {
namespace {

// A white 100-pixel-wide display with a dark dot on each listed row, one band
// per dot when they lie far apart. Each dot sits as far right as it lies low,
// so no two bands have the same pixels.
Image dots_on_rows(const std::vector<int>& rows) {
  Image display = testing::solid_image(100, 120, 255, 255, 255);
  for (int y : rows) testing::set_pixel(display, y % 100, y, 0, 0, 0);
  return display;
}

class BandedReading : public ::testing::Test {
 protected:
  BandedReading() {
    auto fake = std::make_unique<testing::FakeTextRecognizer>();
    fake->text_by_width = {{100, "a line"}};
    engine = fake.get();
    reader = std::make_unique<BandedTextRecognizer>(std::move(fake));
  }
  testing::FakeTextRecognizer* engine;
  std::unique_ptr<BandedTextRecognizer> reader;
};

// The engine's working memory is released once per display, after its last
// new band: releasing it between bands would cost every band its first touch
// of that memory again.
TEST_F(BandedReading, WorkingMemoryIsReleasedOnceAfterTheDisplaysNewBands) {
  EXPECT_EQ(reader->ocr_text(dots_on_rows({20, 60, 99})), "a line\na line\na line");
  EXPECT_EQ(engine->released_after_reads, (std::vector<std::size_t>{3}));

  // One band moved, two kept their pixels: only the moved one is read.
  reader->ocr_text(dots_on_rows({20, 60, 90}));
  EXPECT_EQ(engine->released_after_reads, (std::vector<std::size_t>{3, 4}));
}

TEST_F(BandedReading, NothingIsReleasedWhenNoBandWasRead) {
  reader->ocr_text(dots_on_rows({20, 60}));
  reader->ocr_text(dots_on_rows({20, 60}));
  reader->ocr_text(dots_on_rows({}));
  EXPECT_EQ(engine->widths_read.size(), 2u);
  EXPECT_EQ(engine->released_after_reads, (std::vector<std::size_t>{2}));
}

}  // namespace
}  // namespace orbitkeeper
