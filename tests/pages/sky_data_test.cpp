#include "agent/covers/pages/sky.h"

#include <gtest/gtest.h>

#include "common/json.h"

namespace orbitkeeper {
namespace {

TEST(SkyData, ShippedSheetYieldsTheThreeLayersFarToNear) {
  EXPECT_EQ(check_sky_data(), std::nullopt);
  const auto& layers = star_layers().layers;
  ASSERT_EQ(layers.size(), 3u);

  struct Expected {
    std::size_t stars;
    double t, iy, ix, dx, dy, p, r_min, r_max, o_min, o_max;
  };
  const Expected expected[] = {
      {95, 1180, -1240, -12, -2.4, 1.6, 240, 0.8, 1.35, 0.46, 0.78},
      {40, 830, -890, -12, 3.2, -2.2, 150, 1.17, 1.89, 0.68, 0.92},
      {15, 645, -705, -12, -4.4, -3, 92, 1.71, 2.74, 0.91, 1.0},
  };
  for (std::size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE("layer " + std::to_string(n));
    const auto& layer = layers[n];
    const auto& want = expected[n];
    EXPECT_EQ(layer.s.size(), want.stars);
    EXPECT_EQ(layer.t, want.t);
    EXPECT_EQ(layer.iy, want.iy);
    EXPECT_EQ(layer.ix, want.ix);
    EXPECT_DOUBLE_EQ(layer.dx, want.dx);
    EXPECT_DOUBLE_EQ(layer.dy, want.dy);
    EXPECT_EQ(layer.p, want.p);
    for (const auto& star : layer.s) {
      EXPECT_TRUE(star[0] >= 0 && star[0] <= want.t && star[1] >= 0 && star[1] <= want.t);
      EXPECT_TRUE(star[2] >= want.r_min && star[2] <= want.r_max) << star[2];
      EXPECT_TRUE(star[3] >= want.o_min && star[3] <= want.o_max) << star[3];
    }
  }
}

TEST(SkyData, StarsJsonIsCompactAndRoundTrips) {
  const std::string json = sky_stars_json(star_layers().layers);
  EXPECT_EQ(json.find(' '), std::string::npos);
  const auto parsed = parse_json(json);
  ASSERT_TRUE(parsed && parsed->is_array() && parsed->size() == 3);
  EXPECT_EQ((*parsed)[2]["s"].size(), 15u);
  EXPECT_EQ((*parsed)[0]["p"], 240);
  EXPECT_NE(sky_js().find(json), std::string::npos);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The whole star rule of one layer, from its selector to its closing brace.
std::string star_rule_of(const std::string& css, const std::string& cls) {
  const auto start = css.find("." + cls + " {\n  background-image");
  return css.substr(start, css.find('}', start) - start + 1);
}

struct Malformed {
  const char* name;
  std::string (*mutate)(const std::string&);
  std::string error;
};

class SkyDataRefused : public testing::TestWithParam<Malformed> {};

TEST_P(SkyDataRefused, WithItsMessage) {
  const std::string css = GetParam().mutate(std::string(sky_css()));
  const auto result = parse_star_layers(css);
  EXPECT_EQ(result.error, GetParam().error);
  EXPECT_TRUE(result.layers.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkyDataRefused,
    testing::Values(
        Malformed{"mid_inset_removed",
                  [](const std::string& css) { return replaced(css, ".kp-mid { inset: -890px -12%; }", ""); },
                  "sky: no inset rule for .kp-mid"},
        Malformed{"near_layer_removed",
                  [](const std::string& css) { return replaced(css, star_rule_of(css, "kp-near"), ""); },
                  "sky: expected 3 star layers in SKY_CSS, found 2"},
        Malformed{"far_layer_twice",
                  [](const std::string& css) { return star_rule_of(css, "kp-far") + "\n" + css; },
                  "sky: expected 3 star layers in SKY_CSS, found 4"},
        Malformed{"mid_size_not_square",
                  [](const std::string& css) {
                    return replaced(css, "background-size: 830px 830px;", "background-size: 830px 800px;");
                  },
                  "sky: expected 3 star layers in SKY_CSS, found 2"},
        Malformed{"far_without_circles",
                  [](const std::string& css) {
                    std::string rule = star_rule_of(css, "kp-far");
                    std::string bare = rule;
                    for (auto at = bare.find("%3Ccircle"); at != std::string::npos; at = bare.find("%3Ccircle")) {
                      bare.erase(at, bare.find("%3E", at) + 3 - at);
                    }
                    return replaced(css, rule, bare);
                  },
                  "sky: no stars parsed out of .kp-far"},
        Malformed{"mid_keyframes_removed",
                  [](const std::string& css) {
                    const auto start = css.find("@keyframes kp-drift-b");
                    std::string without = css;
                    without.erase(start, css.find("\n", start) - start);
                    return without;
                  },
                  "sky: no keyframes for kp-drift-b"},
        Malformed{"empty_sheet", [](const std::string&) { return std::string(); },
                  "sky: expected 3 star layers in SKY_CSS, found 0"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
