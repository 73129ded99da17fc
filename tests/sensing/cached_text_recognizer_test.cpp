#include "agent/sensing/cached_text_recognizer.h"

#include <gtest/gtest.h>

#include "agent/sensing/screen_text.h"
#include "tests/fakes/fake_text_recognizer.h"
#include "tests/sensing/test_images.h"

namespace orbitkeeper {
namespace {

using testing::solid_image;

// The fake reads by width: a 1920-wide display says "left screen", a
// 1280-wide one "right screen", anything else nothing.
struct Desk {
  Image left = solid_image(1920, 1080, 250, 250, 250);
  Image right = solid_image(1280, 1024, 250, 250, 250);
};

struct ChangeCase {
  const char* name;
  void (*change)(Desk&);
  std::vector<int> widths_read_again;
  const char* text_after = "left screen\nright screen";
};

class CachedTextRecognizerTest : public ::testing::TestWithParam<ChangeCase> {};

// Two scans of a two-display desk: the second reads exactly the displays
// whose pixels changed, and its text is what reading everything would give.
TEST_P(CachedTextRecognizerTest, ReadsOnlyTheDisplaysWhosePixelsChanged) {
  auto fake = std::make_unique<testing::FakeTextRecognizer>();
  testing::FakeTextRecognizer& inner = *fake;
  inner.text_by_width = {{1920, "left screen"}, {1280, "right screen"}};
  CachedTextRecognizer cached(std::move(fake));

  Desk desk;
  EXPECT_EQ(read_screen_text(cached, {desk.left, desk.right}), "left screen\nright screen");
  EXPECT_EQ(inner.widths_read, (std::vector<int>{1920, 1280}));

  inner.widths_read.clear();
  GetParam().change(desk);
  EXPECT_EQ(read_screen_text(cached, {desk.left, desk.right}), GetParam().text_after);
  EXPECT_EQ(inner.widths_read, GetParam().widths_read_again);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CachedTextRecognizerTest,
    ::testing::Values(
        ChangeCase{"StillScreen", [](Desk&) {}, {}},
        ChangeCase{"OnePixelOnTheRight",
                   [](Desk& d) { testing::set_pixel(d.right, 1279, 1023, 0, 0, 0); },
                   {1280}},
        ChangeCase{"OnePixelOnTheLeft", [](Desk& d) { testing::set_pixel(d.left, 0, 0, 250, 250, 251); },
                   {1920}},
        ChangeCase{"BothChanged",
                   [](Desk& d) {
                     testing::set_pixel(d.left, 960, 540, 0, 0, 0);
                     testing::set_pixel(d.right, 640, 512, 0, 0, 0);
                   },
                   {1920, 1280}},
        // The displays swap places: each picture is still known.
        ChangeCase{"DisplaysSwapped", [](Desk& d) { std::swap(d.left, d.right); }, {},
                   "right screen\nleft screen"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CachedTextRecognizer, APictureSeenBeforeIsNotReadAgain) {
  auto fake = std::make_unique<testing::FakeTextRecognizer>();
  testing::FakeTextRecognizer& inner = *fake;
  inner.text_by_width = {{800, "dialog"}};
  CachedTextRecognizer cached(std::move(fake));
  const Image page = solid_image(800, 600, 255, 255, 255);
  Image dialog_open = page;
  testing::set_pixel(dialog_open, 400, 300, 10, 10, 10);
  for (const Image* shown : std::vector<const Image*>{&page, &dialog_open, &page, &dialog_open}) {
    EXPECT_EQ(cached.ocr_text(*shown), "dialog");
  }
  EXPECT_EQ(inner.widths_read.size(), 2u);
}

// An empty answer may be a failed read; it is asked again next time.
TEST(CachedTextRecognizer, AnEmptyAnswerIsNotKept) {
  auto fake = std::make_unique<testing::FakeTextRecognizer>();
  testing::FakeTextRecognizer& inner = *fake;
  CachedTextRecognizer cached(std::move(fake));
  const Image blank = solid_image(640, 480, 0, 0, 0);
  EXPECT_EQ(cached.ocr_text(blank), "");
  inner.text_by_width = {{640, "now readable"}};
  EXPECT_EQ(cached.ocr_text(blank), "now readable");
  EXPECT_EQ(inner.widths_read.size(), 2u);
}

}  // namespace
}  // namespace orbitkeeper
