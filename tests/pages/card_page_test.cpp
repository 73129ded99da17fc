#include "agent/covers/pages/card_page.h"

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

struct LeadCase {
  const char* name;
  std::optional<std::string> plan;
  std::optional<std::string> message;
  std::string line;
  std::string lead;
};

class LeadOf : public ::testing::TestWithParam<LeadCase> {};

// The headline is also the key a warning without a zone is remembered under,
// so blank and padded values must not make two keys of one warning.
TEST_P(LeadOf, TakesTheFirstTextThatIsNotBlank) {
  const LeadCase& c = GetParam();
  EXPECT_EQ(lead_of(c.plan, c.message, c.line), c.lead);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeadOf,
    ::testing::Values(LeadCase{"PlanLeads", "Walk first.", "You scroll late.", "Bank.", "Walk first."},
                      LeadCase{"BlankPlanFallsToMessage", " \t\n", " You scroll late. ", "Bank.",
                               "You scroll late."},
                      LeadCase{"AbsentPlanAndMessageFallToLine", std::nullopt, std::nullopt, "  Bank.  ", "Bank."},
                      LeadCase{"BlankMessageFallsToLine", std::nullopt, "   ", "Bank.", "Bank."},
                      LeadCase{"NothingIsEmpty", "", std::nullopt, " ", ""}),
    [](const ::testing::TestParamInfo<LeadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
