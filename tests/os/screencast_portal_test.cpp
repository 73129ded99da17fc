#include "os/linux/screencast_portal.h"

#include <gtest/gtest.h>

#include <string>

namespace orbitkeeper {
namespace {

// Start's results as the portal's frontends have been seen to send them, in
// GVariant text, and what the agent keeps of them.
struct StartCase {
  std::string name;
  std::string results;
  StartResults expected;
};

class DecodeStartResults : public ::testing::TestWithParam<StartCase> {};

TEST_P(DecodeStartResults, KeepsEachStreamsNodeAndPositionAndTheToken) {
  const StartCase& c = GetParam();
  GError* error = nullptr;
  GVariant* results = g_variant_parse(G_VARIANT_TYPE_VARDICT, c.results.c_str(), nullptr, nullptr,
                                      &error);
  ASSERT_NE(results, nullptr) << (error != nullptr ? error->message : "");
  EXPECT_EQ(decode_start_results(results), c.expected);
  g_variant_unref(results);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DecodeStartResults,
    ::testing::Values(
        StartCase{"two_monitors_and_a_token",
                  "{'streams': <[(uint32 44, {'position': <(0, 0)>, 'size': <(1280, 720)>}),"
                  " (uint32 45, {'position': <(1280, 0)>, 'source_type': <uint32 1>})]>,"
                  " 'persist_mode': <uint32 2>, 'restore_token': <'a1b2'>}",
                  {{{44, 0, 0}, {45, 1280, 0}}, "a1b2"}},
        // A monitor left of and above the primary one.
        StartCase{"negative_position",
                  "{'streams': <[(uint32 7, {'position': <(-1920, -200)>})]>}",
                  {{{7, -1920, -200}}, std::nullopt}},
        // Without a position the monitor is taken to lie at the origin.
        StartCase{"no_position", "{'streams': <[(uint32 9, @a{sv} {})]>}", {{{9, 0, 0}}, std::nullopt}},
        // A portal that does not keep the grant sends no token, or an empty one.
        StartCase{"empty_token", "{'streams': <[(uint32 3, @a{sv} {})]>, 'restore_token': <''>}",
                  {{{3, 0, 0}}, std::nullopt}},
        // Members of another type than the interface's are not read.
        StartCase{"wrongly_typed",
                  "{'streams': <[(uint32 5, {'position': <(int64 1, int64 2)>})]>,"
                  " 'restore_token': <uint32 1>}",
                  {{{5, 0, 0}}, std::nullopt}},
        StartCase{"streams_of_another_type", "{'streams': <[uint32 5]>}", {{}, std::nullopt}},
        StartCase{"nothing", "@a{sv} {}", {{}, std::nullopt}}),
    [](const auto& info) { return info.param.name; });

TEST(PortalAnswer, ZeroGrantsOneIsThePersonsRefusalAnythingElseEnds) {
  EXPECT_EQ(portal_answer(0), PortalAnswer::granted);
  EXPECT_EQ(portal_answer(1), PortalAnswer::refused);
  EXPECT_EQ(portal_answer(2), PortalAnswer::ended);
  EXPECT_EQ(portal_answer(3), PortalAnswer::ended);
}

TEST(PortalRequestPath, IsTheSendersUniqueNameWithoutColonAndDotsThenTheToken) {
  EXPECT_EQ(portal_request_path(":1.42", "orbitkeeper3"),
            "/org/freedesktop/portal/desktop/request/1_42/orbitkeeper3");
  EXPECT_EQ(portal_request_path(":1.1007", "t"), "/org/freedesktop/portal/desktop/request/1_1007/t");
}

}  // namespace
}  // namespace orbitkeeper
