#include "agent/covers/pages/overlay_page.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "agent/covers/pages/cover_constants.h"
#include "agent/covers/pages/line_banks.h"

namespace orbitkeeper {
namespace {

// Which line of the bank the page shows.
std::size_t shown_line(const std::string& page, const LineBank& bank) {
  const auto it = std::find_if(bank.lines.begin(), bank.lines.end(), [&](std::string_view line) {
    std::string escaped;
    for (char c : line) escaped += c == '\'' ? std::string("&#39;") : std::string(1, c);
    return page.find("<p class=\"line\">" + escaped + "</p>") != std::string::npos;
  });
  EXPECT_NE(it, bank.lines.end());
  return static_cast<std::size_t>(it - bank.lines.begin());
}

TEST(OverlayPage, ConsecutiveBlockCoversWalkTheBlockBankOnly) {
  const OverlayPageOptions block{.reason = "text: 'casino'"};
  const std::size_t first = shown_line(overlay_html("60", block), BLOCK_LINES);
  for (std::size_t cover = 1; cover <= 6; ++cover) {
    if (cover == 3) {
      overlay_html("60", {.reason = "time limit: Social media"});
    }
    EXPECT_EQ(shown_line(overlay_html("60", block), BLOCK_LINES), (first + cover) % 6) << "cover " << cover;
  }
}

TEST(OverlayPage, SecondsTakeOnlyTheTokenOrANumber) {
  const std::string token = OVERLAY_SECONDS_TOKEN;
  const std::string with_token = overlay_html(token);
  EXPECT_NE(with_token.find("<div id=\"c\" class=\"kp-glow\">" + token + "</div>"), std::string::npos);
  EXPECT_NE(with_token.find("({seconds: " + token + ","), std::string::npos);

  const std::string hostile = overlay_html("1</div><script>alert(1)</script>");
  EXPECT_EQ(hostile.find("alert(1)"), std::string::npos);
  EXPECT_NE(hostile.find("<div id=\"c\" class=\"kp-glow\">0</div>"), std::string::npos);
}

}  // namespace
}  // namespace orbitkeeper
