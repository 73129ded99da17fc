#include "agent/sensing/keyword_list.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

using testing::LogCapture;

class KeywordListTest : public ::testing::Test {
 protected:
  KeywordList list = KeywordList::from_defaults({"poker", "casino"});
  LogCapture log;
  int fetches = 0;
  std::optional<KeywordSync> reply;

  KeywordFetch fetch() {
    return [this] {
      ++fetches;
      return reply;
    };
  }
};

TEST_F(KeywordListTest, StartsWithTheShippedList) {
  EXPECT_FALSE(list.synced_from_server);
  EXPECT_EQ(blacklist_hit("poker night", list.matchers), "poker");
}

TEST_F(KeywordListTest, FirstSyncReplacesTheShippedListEvenWhenEmpty) {
  EXPECT_TRUE(list.apply_sync({{}, {}}, log.writer()));
  EXPECT_TRUE(list.synced_from_server);
  EXPECT_TRUE(list.matchers.empty());
  EXPECT_EQ(blacklist_hit("poker night", list.matchers), std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Rules synced: 0 active keyword(s)."});
}

TEST_F(KeywordListTest, ReorderedListRecompilesButAChangedMapAloneIsIgnored) {
  list.apply_sync({{"Slots", "roulette"}, {{"slots", "Gambling"}}}, log.writer());
  EXPECT_EQ(blacklist_hit("roulette and slots", list.matchers), "Slots");

  EXPECT_FALSE(list.apply_sync({{"Slots", "roulette"}, {{"slots", "Other"}}}, log.writer()));
  EXPECT_EQ(list.rule_of("Slots"), "Gambling");

  EXPECT_TRUE(list.apply_sync({{"roulette", "Slots"}, {{"slots", "Other"}}}, log.writer()));
  EXPECT_EQ(blacklist_hit("roulette and slots", list.matchers), "roulette");
  EXPECT_EQ(list.rule_of("Slots"), "Other");
  EXPECT_EQ(log.count("Rules synced: 2 active keyword(s)."), 2);
}

TEST_F(KeywordListTest, RuleLookupTriesLowerCaseThenAsWritten) {
  list.apply_sync({{"Poker", "BetWay"}, {{"poker", "Cards"}, {"BetWay", "Brands"}}}, log.writer());
  EXPECT_EQ(list.rule_of("Poker"), "Cards");
  EXPECT_EQ(list.rule_of("BetWay"), "Brands");
  EXPECT_EQ(list.rule_of("dice"), std::nullopt);
}

TEST_F(KeywordListTest, RefreshWaitsAtMostSixtySecondsAndRecordsFailedAttempts) {
  reply = std::nullopt;
  list.maybe_refresh(1000, 300, fetch(), log.writer());
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(list.last_blocklist_fetch, 1000);
  EXPECT_FALSE(list.synced_from_server);

  list.maybe_refresh(1059, 300, fetch(), log.writer());
  EXPECT_EQ(fetches, 1);

  reply = KeywordSync{{"dice"}, {}};
  list.maybe_refresh(1060, 300, fetch(), log.writer());
  EXPECT_EQ(fetches, 2);
  EXPECT_EQ(list.custom_terms, std::vector<std::string>{"dice"});

  list.maybe_refresh(1070, 5, fetch(), log.writer());
  EXPECT_EQ(fetches, 3);
}

}  // namespace
}  // namespace orbitkeeper
