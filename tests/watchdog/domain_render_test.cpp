// The hosts-file section rendered, a pure function over a table of files, and
// the host names a rule may block.

#include "watchdog/domain_hosts.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/watchdog/hosts_samples.h"

namespace orbitkeeper {
namespace {

using namespace testing::hosts_samples;

// One render input and its outcome; refused decides whether expected is compared with the returned
// content or with the thrown HostsError's message.
struct RenderCase {
  std::string name;
  std::string current;
  std::vector<std::string> hosts;
  std::string expected;  ///< the new content, or the refusal's text when refused
  bool refused = false;
};

// gtest prints a parameter with this, so a failing case shows its name and not the struct's raw
// bytes.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class Render : public ::testing::TestWithParam<RenderCase> {};

TEST_P(Render, GivesTheFileOrRefuses) {
  const RenderCase& c = GetParam();
  // A refused case must throw; returning at all is a failure, and the message must equal the
  // expected text exactly.
  if (c.refused) {
    try {
      render(c.current, c.hosts);
      ADD_FAILURE() << "not refused";
    } catch (const HostsError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
  } else {
    EXPECT_EQ(render(c.current, c.hosts), c.expected);
  }
}

// In these cases the markers still match with surrounding spaces, an old section is removed and
// the new one goes at the end, and a user entry inside an old section causes no collision. The
// last argument names each generated test after its case, so names must be unique identifiers,
// hence the underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, Render,
    ::testing::Values(
        RenderCase{"empty_file_one_host", "", {"example.com"}, SECTION_LF},
        RenderCase{"user_lines_kept_before_the_section", USER_LINES, {"example.com"},
                   USER_LINES + SECTION_LF},
        RenderCase{"sorted_and_unique",
                   "",
                   {"b.example.com", "a.example.com", "b.example.com"},
                   "# BEGIN ORBITKEEPER DOMAINS\n0.0.0.0 a.example.com\n:: a.example.com\n"
                   "0.0.0.0 b.example.com\n:: b.example.com\n# END ORBITKEEPER DOMAINS\n"},
        RenderCase{"crlf_file_keeps_crlf", "127.0.0.1 localhost\r\n", {"example.com"},
                   "127.0.0.1 localhost\r\n# BEGIN ORBITKEEPER DOMAINS\r\n0.0.0.0 example.com\r\n"
                   ":: example.com\r\n# END ORBITKEEPER DOMAINS\r\n"},
        RenderCase{"no_final_newline_gets_one", "127.0.0.1 localhost", {"example.com"},
                   "127.0.0.1 localhost\n" + SECTION_LF},
        RenderCase{"section_left_behind_is_replaced_and_moved_to_the_end",
                   "127.0.0.1 localhost\n  # BEGIN ORBITKEEPER DOMAINS  \n0.0.0.0 old.example.com\n"
                   "# END ORBITKEEPER DOMAINS\n10.0.0.2 printer.lan\n",
                   {"example.com"},
                   "127.0.0.1 localhost\n10.0.0.2 printer.lan\n" + SECTION_LF},
        RenderCase{"no_hosts_removes_the_section", USER_LINES + SECTION_LF, {}, USER_LINES},
        RenderCase{"no_hosts_and_no_section_changes_nothing", "127.0.0.1 localhost", {},
                   "127.0.0.1 localhost"},
        RenderCase{"commented_user_entry_does_not_collide", "# 127.0.0.1 example.com\n",
                   {"example.com"}, "# 127.0.0.1 example.com\n" + SECTION_LF},
        RenderCase{"user_entry_collides", "127.0.0.1 example.com # mine\n", {"example.com"},
                   USER_OWNED, true},
        RenderCase{"user_entry_collides_in_capitals", "10.1.1.1\tfoo.lan EXAMPLE.COM\n",
                   {"example.com"}, USER_OWNED, true},
        RenderCase{"user_entry_in_old_section_does_not_collide",
                   SECTION_LF, {"example.com"}, SECTION_LF},
        RenderCase{"two_begin_markers", "# BEGIN ORBITKEEPER DOMAINS\n" + SECTION_LF, {"example.com"},
                   MALFORMED, true},
        RenderCase{"end_before_begin",
                   "# END ORBITKEEPER DOMAINS\n# BEGIN ORBITKEEPER DOMAINS\n", {}, MALFORMED, true},
        RenderCase{"begin_without_end", "# BEGIN ORBITKEEPER DOMAINS\n", {}, MALFORMED, true},
        RenderCase{"invalid_host_refuses_the_whole_policy", "", {"example.com", "Example.org"},
                   INVALID, true}),
    [](const auto& info) { return info.param.name; });

// Allowed names are lowercase, with at least two labels, no leading or trailing dot or hyphen, no
// underscore, and neither orbitkeeper.app nor any name under it, though notorbitkeeper.app passes.
TEST(ValidHost, NamesTheRulesAllow) {
  struct Case {
    const char* host;
    bool valid;
  } cases[] = {
      {"example.com", true},       {"a-b.example.co.uk", true}, {"3com.com", true},
      {"Example.com", false},      {"a_b.example.com", false},  {"localhost", false},
      {"10.0.0.1", false},         {"-a.example.com", false},   {"a-.example.com", false},
      {".example.com", false},     {"example.com.", false},     {"a..example.com", false},
      {"orbitkeeper.app", false},  {"api.orbitkeeper.app", false}, {"notorbitkeeper.app", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_host(c.host), c.valid) << c.host;
  // A 63-character label is the longest accepted; one more character is refused.
  EXPECT_TRUE(valid_host(std::string(63, 'a') + ".com"));
  EXPECT_FALSE(valid_host(std::string(64, 'a') + ".com"));
  // Each step adds ten characters, so the loop stops at 260; with "com" the name has 263
  // characters.
  std::string long_name;
  while (long_name.size() < 251) long_name += "abcdefghi.";
  EXPECT_FALSE(valid_host(long_name + "com"));  // over 253 characters
}

TEST(Render, RefusesAPolicyOverTheHostLimit) {
  std::vector<std::string> hosts;
  // The loop runs from 0 through HOSTS_POLICY_MAX, giving one more distinct host than the limit;
  // distinct names keep de-duplication from shrinking the list.
  for (size_t i = 0; i <= HOSTS_POLICY_MAX; ++i) hosts.push_back("h" + std::to_string(i) + ".example.com");
  EXPECT_THROW(render("", hosts), HostsError);
  // Removing one leaves exactly HOSTS_POLICY_MAX hosts, which must still render.
  hosts.pop_back();
  EXPECT_NO_THROW(render("", hosts));
}

}  // namespace
}  // namespace orbitkeeper
