#include "agent/covers/pages/reason_text.h"

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

struct ReasonCase {
  const char* name;
  std::optional<std::string> reason;
  std::optional<std::string> rule;
  std::string expected;
};

class HumanizeReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(HumanizeReason, ExplainsTheTag) {
  EXPECT_EQ(humanize_reason(GetParam().reason, GetParam().rule), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryTag, HumanizeReason,
    testing::Values(
        ReasonCase{"NoTag", std::nullopt, "Gambling",
                   "This block was triggered by Orbitkeeper's screen monitor."},
        ReasonCase{"EmptyTag", "", std::nullopt,
                   "This block was triggered by Orbitkeeper's screen monitor."},
        ReasonCase{"KeywordWithRule", "text: 'casino' ", "Gambling",
                   "This screen broke your \u201cGambling\u201d rule. On-screen text matched one of its blocked "
                   "words or sites: \u201ccasino\u201d, and the classifier confirmed the screen itself matches "
                   "the rule."},
        ReasonCase{"DoubleQuotedKeywordWithoutRule", "text: \"'poker'\"", std::nullopt,
                   "This screen broke one of your rules. On-screen text matched one of its blocked words or "
                   "sites: \u201cpoker\u201d, and the classifier confirmed the screen itself matches the rule."},
        ReasonCase{"VisualAfterWord", "visual after word: 'bet'", "Gambling",
                   "This screen broke your \u201cGambling\u201d rule. A different rule's blocked word "
                   "(\u201cbet\u201d) is what prompted a check \u2014 it is not what broke the rule. The "
                   "classifier looked at the screen and judged the content itself to be something your "
                   "\u201cGambling\u201d rule blocks."},
        ReasonCase{"VisualWithoutRule", "haiku: visual (server)", std::nullopt,
                   "This screen broke one of your rules. The visual classifier looked at your screen and judged "
                   "the content to be something that rule blocks. No blocked word was on screen \u2014 this was "
                   "the picture itself."},
        ReasonCase{"Mission", "mission:  Write the report ", std::nullopt,
                   "You're on a mission \u2014 \u201cWrite the report\u201d \u2014 and this screen didn't look "
                   "like it was in service of it. Nothing here is blocked; you said you'd be doing one thing for "
                   "a while. It counts as a stray against the mission, and nothing more."},
        ReasonCase{"MissionWithoutTitle", "mission: ", std::nullopt,
                   "You're on a mission and this screen didn't look like it was in service of it. Nothing here "
                   "is blocked; you said you'd be doing one thing for a while. It counts as a stray against the "
                   "mission, and nothing more."},
        ReasonCase{"TimeLimit", "time limit: Social media", "Social media",
                   "You've used up today's time budget for \u201cSocial media\u201d. It's not blocked forever "
                   "\u2014 the budget refills at midnight, and you're back to it then. This doesn't count toward "
                   "a forced break."},
        ReasonCase{"TimeLimitWithoutRule", "time limit:  ", std::nullopt,
                   "You've used up today's time budget for this. It's not blocked forever \u2014 the budget "
                   "refills at midnight, and you're back to it then. This doesn't count toward a forced break."},
        ReasonCase{"BlockedWebsite", "Blocked website: example.com", "Sites", "Blocked website: example.com"},
        // An empty rule name reads like no rule at all.
        ReasonCase{"EmptyRuleName", "haiku:", "",
                   "This screen broke one of your rules. The visual classifier looked at your screen and judged "
                   "the content to be something that rule blocks. No blocked word was on screen \u2014 this was "
                   "the picture itself."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
