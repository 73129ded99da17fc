#include "agent/sensing/keywords.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

struct HitCase {
  const char* name;
  std::vector<std::string> terms;
  std::string text;
  std::optional<std::string> hit;
};

class BlacklistHitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(BlacklistHitTest, ReportsTheFirstMatchingTermAsWritten) {
  EXPECT_EQ(blacklist_hit(GetParam().text, compile_matchers(GetParam().terms)), GetParam().hit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlacklistHitTest,
    ::testing::Values(
        HitCase{"PhraseAcrossLineBreak", {"adult site"}, "Welcome to the ADULT\nSite index",
                "adult site"},
        HitCase{"NoBoundaryInsideSussex", {"sex"}, "Visit Sussex today", std::nullopt},
        HitCase{"BoundaryAtHyphen", {"sex"}, "Sussex schools teach sex-ed", "sex"},
        HitCase{"NoBoundaryBeforeStars", {"poker"}, "Play Pokerstars now", std::nullopt},
        HitCase{"WordOnItsOwn", {"poker"}, "Poker night at Sam's", "poker"},
        HitCase{"TermKeepsItsLetterCase", {"  Poker "}, "poker night", "Poker"},
        HitCase{"EarlierInListWins", {"casino", "poker"}, "poker and casino", "casino"},
        HitCase{"DomainInsideLongerHost", {"bet365.com"}, "www.m.bet365.com.au", "bet365.com"},
        HitCase{"LeadingBoundaryOnlyForSymbolEnd", {"a+"}, "grade a+ work", "a+"},
        HitCase{"SymbolTermAtWordEnd", {"a+"}, "data+ plan", std::nullopt},
        HitCase{"UnicodeLettersAreWordCharacters", {"porn"}, "\u00e9porn\u00e9", std::nullopt},
        HitCase{"UnicodeTerm", {"Gl\u00fccksspiel"}, "GL\u00dcCKSSPIEL online", "Gl\u00fccksspiel"},
        HitCase{"RegexCharactersAreLiteral", {"c++"}, "learn c++ today", "c++"},
        HitCase{"NonBreakingSpaceIsWhiteSpace", {"adult site"}, "adult\u00a0site", "adult site"},
        HitCase{"BlankTermsSkipped", {"", "  "}, "anything", std::nullopt},
        HitCase{"LaterListedOccursEarlierInTheText", {"night", "poker night"}, "poker night",
                "night"},
        HitCase{"OverlappingTermsFirstInListWins", {"kerni", "poker"}, "pokernight poker",
                "poker"},
        HitCase{"SingleCharacterTerm", {"x"}, "box x-ray", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer of the list searched once per matcher, in list order, as
// matching worked before the one-pass index.
std::optional<std::string> first_match_one_by_one(const std::string& text,
                                                  const MatcherSet& matchers) {
  const std::string normalised = normalise_for_matching(text);
  for (const Matcher& matcher : matchers.list()) {
    if (matcher_matches(matcher, normalised)) return matcher.term;
  }
  return std::nullopt;
}

// Terms that overlap, nest and share their first letters, in several kinds
// and scripts; each list order below puts different ones first.
const std::vector<std::string> kTerms = {
    "poker night", "night",     "poker",       "pokerstars", "Sex",      "sex-ed",  "sussex",
    "a+",          "c++",       "x",           "bet365.com", "365",      "adult site", "site",
    "Glücksspiel", "glück",     "казино",      "каз",        "ñandú",    "and",     "spiel",
    "über",        "über alles", "gamble",     "gambler",    "slots",    "lot",     "e",
    "porn",        "ερως",      "カジノ",       "ジノ",         "bet",      "beta",    "betting"};

const std::vector<std::string> kTexts = {
    "",
    "nothing to see here",
    "Poker night at Sam's",
    "Play Pokerstars now",
    "Visit Sussex today",
    "Sussex schools teach sex-ed",
    "grade a+ work and c++ code",
    "www.m.bet365.com.au",
    "Welcome to the ADULT\nSite index",
    "GLÜCKSSPIEL online",
    "Glückskeks",
    "КАЗИНО рядом",
    "el ñandú corre",
    "Über alles",
    "uber ALLES",
    "the gambler gambles on slots",
    "alphabet betamax",
    "ΕΡΩΣ και カジノ",
    "éporné",
    "x",
    "tax returns",
    "only spaces\t\tand\r\n lines",
    "\xff\xfe broken bytes poker",
};

enum class Order { as_listed, reversed, rotated };

struct OrderCase {
  const char* name;
  Order order;
};

class OnePassMatching : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OnePassMatching, GivesTheSameFirstTermAsSearchingOneByOne) {
  std::vector<std::string> terms = kTerms;
  if (GetParam().order == Order::reversed) std::reverse(terms.begin(), terms.end());
  if (GetParam().order == Order::rotated) std::rotate(terms.begin(), terms.begin() + 13, terms.end());
  const MatcherSet matchers = compile_matchers(terms);
  int hits = 0;
  for (const std::string& text : kTexts) {
    const std::optional<std::string> expected = first_match_one_by_one(text, matchers);
    EXPECT_EQ(blacklist_hit(text, matchers), expected) << "text: " << text;
    hits += expected.has_value();
  }
  // The table is worth something only if most texts hit some term.
  EXPECT_GT(hits, static_cast<int>(kTexts.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Orders, OnePassMatching,
                         ::testing::Values(OrderCase{"AsListed", Order::as_listed},
                                           OrderCase{"Reversed", Order::reversed},
                                           OrderCase{"Rotated", Order::rotated}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompileMatchers, PicksTheKindByFullStopOrSpace) {
  const MatcherSet matchers = compile_matchers({"Bet365.com", "adult site", "Poker"});
  ASSERT_EQ(matchers.size(), 3u);
  EXPECT_EQ(matchers[0].kind, Matcher::Kind::sub);
  EXPECT_EQ(matchers[0].pattern, "bet365.com");
  EXPECT_EQ(matchers[1].kind, Matcher::Kind::sub);
  EXPECT_EQ(matchers[2].kind, Matcher::Kind::re);
  EXPECT_EQ(matchers[2].term, "Poker");
}

TEST(HitContext, IsTakenAroundTheFirstPlainOccurrence) {
  // The plain search finds "sex" inside "Sussex" first, as the keyword Part
  // says, even though the word-boundary hit is further on.
  EXPECT_EQ(hit_context("Sussex news about sex-ed", "sex", 2), "\u2026ussex n\u2026");
}

TEST(HitContext, NearTheStartHasOnlyATrailingEllipsis) {
  std::string text = "poker night at the club";
  for (int i = 0; i < 20; ++i) text += " and more words follow";
  const std::optional<std::string> context = hit_context(text, "Poker");
  ASSERT_TRUE(context.has_value());
  EXPECT_TRUE(context->starts_with("poker night"));
  EXPECT_TRUE(context->ends_with("\u2026"));
  EXPECT_EQ(context->size(), 5 + 60 + std::string("\u2026").size());
}

TEST(HitContext, CollapsesWhiteSpaceAndKeepsCase) {
  EXPECT_EQ(hit_context("Big\n\nADULT   Site here", "adult site"), "Big ADULT Site here");
}

TEST(HitContext, NullWhenEmptyOrNotFound) {
  EXPECT_EQ(hit_context("", "x"), std::nullopt);
  EXPECT_EQ(hit_context("text", ""), std::nullopt);
  EXPECT_EQ(hit_context("text", "poker"), std::nullopt);
}

TEST(ParseKeywordList, TrimsLowerCasesAndSkipsCommentsAndBlanks) {
  EXPECT_EQ(parse_keyword_list("Poker\r\n  # a comment\n\n   \n  Adult Site  \n#x\ncasino"),
            (std::vector<std::string>{"poker", "adult site", "casino"}));
}

TEST(LoadDefaultBlacklist, MissingFileLogsAndGivesNothing) {
  testing::LogCapture log;
  EXPECT_TRUE(load_default_blacklist("/nonexistent/blacklist.txt", log.writer()).empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"blacklist.txt not found"});
}

TEST(LoadDefaultBlacklist, ReadsTheFileAndDropsAByteOrderMark) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("orbit_blacklist_" + std::to_string(::getpid()));
  std::ofstream(path) << "\xEF\xBB\xBFPoker\n# comment\nCasino\n";
  testing::LogCapture log;
  EXPECT_EQ(load_default_blacklist(path, log.writer()),
            (std::vector<std::string>{"poker", "casino"}));
  EXPECT_TRUE(log.lines().empty());
  std::filesystem::remove(path);
}

TEST(LoadDefaultBlacklist, ShippedListIsUsable) {
  const std::vector<std::string> terms = load_default_blacklist({});
  ASSERT_FALSE(terms.empty());
  EXPECT_EQ(compile_matchers(terms).size(), terms.size());
}

}  // namespace
}  // namespace orbitkeeper
