// The icon's four images: made from the shipped icon or, without one, from
// the orange disc; each 32 × 32 with alpha, the tints visibly different.

#include "agent/tray/tray_images.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include "tests/support/temp_state.h"

namespace orbitkeeper::testing {
namespace {

class TrayImagesTest : public TempStateTest {};

TEST_F(TrayImagesTest, FourImagesFromTheIconOrTheDisc) {
  const std::vector<std::pair<std::string, std::filesystem::path>> icons = {
      {"shipped icon", std::filesystem::path(ORBITKEEPER_SOURCE_DIR) / "assets" / "icon.png"},
      {"missing icon", state() / "no-such-icon.png"},
  };
  for (const auto& [name, icon] : icons) {
    std::string failure;
    auto files = write_tray_images(icon, state() / name, failure);
    ASSERT_EQ(files.size(), 4u) << name << ": " << failure;
    std::vector<double> means;
    for (const auto& [kind, file] : files) {
      vips::VImage image = vips::VImage::new_from_file(file.c_str());
      EXPECT_EQ(image.width(), 32) << name;
      EXPECT_EQ(image.height(), 32) << name;
      EXPECT_EQ(image.bands(), 4) << name;
      means.push_back(image.extract_band(0).avg());
    }
    std::sort(means.begin(), means.end());
    EXPECT_EQ(std::adjacent_find(means.begin(), means.end()), means.end()) << name << ": tints look alike";
  }
  // The disc: orange in the middle, transparent in the corner.
  vips::VImage disc = vips::VImage::new_from_file((state() / "missing icon" / "tray-base.png").c_str());
  EXPECT_EQ(disc.getpoint(16, 16), (std::vector<double>{240, 140, 40, 255}));
  EXPECT_EQ(disc.getpoint(0, 0)[3], 0);
}

}  // namespace
}  // namespace orbitkeeper::testing
