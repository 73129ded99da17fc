#include "agent/sensing/screen_text.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_text_recognizer.h"
#include "tests/sensing/test_images.h"

namespace orbitkeeper {
namespace {

using Chunks = std::vector<std::string>;

size_t code_points(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

TEST(ScreenTextChunks, KeyIgnoresCaseButNotPunctuation) {
  EXPECT_EQ(screen_text_chunks("Sign in\nHome\n  SIGN   IN \nSign in."),
            (Chunks{"Sign in", "Home", "Sign in."}));
}

TEST(ScreenTextChunks, SplitsSentencesAndLinesButNotInsideAWord) {
  EXPECT_EQ(screen_text_chunks("Hello there. How are you?\r\nFine!Really  fine"),
            (Chunks{"Hello there.", "How are you?", "Fine!Really fine"}));
}

TEST(ScreenTextChunks, CutsAnOverlongWordIntoLimitSizedPieces) {
  // Letters cycling through the alphabet, so the pieces differ and none is
  // dropped as a repeat.
  std::string word;
  for (int i = 0; i < 700; ++i) word += static_cast<char>('a' + i % 26);
  const Chunks chunks = screen_text_chunks(word);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].size(), 280u);
  EXPECT_EQ(chunks[1].size(), 280u);
  EXPECT_EQ(chunks[2].size(), 140u);
  EXPECT_EQ(chunks[0] + chunks[1] + chunks[2], word);
}

TEST(ScreenTextChunks, LongLineOfShortWordsSplitsAtASpace) {
  std::string line;
  for (int i = 0; i < 60; ++i) line += (i == 0 ? "" : " ") + std::string("w") + std::to_string(i % 10) + "xy";
  ASSERT_EQ(line.size(), 299u);
  const Chunks chunks = screen_text_chunks(line);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_LE(chunks[0].size(), 280u);
  EXPECT_EQ(chunks[0] + " " + chunks[1], line);
}

TEST(ScreenTextChunks, LimitCountsCodePointsAndHasAFloorOf40) {
  // 50 two-byte letters: one piece of 50 code points at the default limit,
  // but 100 bytes; with a bound of 10 the floor of 40 applies.
  std::string word;
  for (int i = 0; i < 50; ++i) word += "\u00e9";
  EXPECT_EQ(screen_text_chunks(word), Chunks{word});
  const Chunks small = screen_text_chunks(word, 10);
  ASSERT_EQ(small.size(), 2u);
  EXPECT_EQ(code_points(small[0]), 40u);
  EXPECT_EQ(code_points(small[1]), 10u);
}

TEST(ScreenTextChunks, EmptyAndWhiteSpaceOnlyGiveNothing) {
  EXPECT_TRUE(screen_text_chunks("").empty());
  EXPECT_TRUE(screen_text_chunks(" \t\n\r\n \u00a0\u3000").empty());
}

struct CompactCase {
  const char* name;
  std::string text;
  int cap;
  std::string expected;
};

class CompactTest : public ::testing::TestWithParam<CompactCase> {};

TEST_P(CompactTest, TakesWholeChunksThenCutsTheFirstThatDoesNotFit) {
  EXPECT_EQ(compact_screen_text(GetParam().text, GetParam().cap), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompactTest,
    ::testing::Values(
        CompactCase{"NoRoomForTheSecond", "alpha beta\ngamma", 10, "alpha beta"},
        CompactCase{"SecondCutAtItsLastSpace", "ab\ncdef ghijkl", 12, "ab\ncdef"},
        CompactCase{"LaterShorterChunksAreNotConsidered", "ab\ncdefghijkl\nx", 6, "ab\ncde"},
        CompactCase{"DuplicateLinesAcrossDisplaysOnce", "Inbox\nSettings\nInbox", 0,
                    "Inbox\nSettings"},
        CompactCase{"CapCountsCodePoints", "\u00e9\u00e9\u00e9 \u00e9\u00e9", 4, "\u00e9\u00e9\u00e9"},
        CompactCase{"WhiteSpaceOnly", "  \n\t ", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompactScreenText, IsStableUnderRecompaction) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "Line number " + std::to_string(i) + " with some words\n";
  const std::string once = compact_screen_text(text, 1000);
  EXPECT_LE(code_points(once), 1000u);
  EXPECT_EQ(compact_screen_text(once, 1000), once);
  EXPECT_EQ(compact_screen_text(once, 5000), once);
}

TEST(ReadScreenText, ReadsEachDisplayInOrderAndDropsRepeats) {
  testing::FakeTextRecognizer recognizer;
  recognizer.text_by_width = {{30, "Inbox\nNew message"}, {20, "Inbox\nsettings"}};
  const std::vector<Image> displays = {Image::black(30, 10), Image::black(20, 10)};
  EXPECT_EQ(read_screen_text(recognizer, displays), "Inbox\nNew message\nsettings");
  EXPECT_EQ(recognizer.widths_read, (std::vector<int>{30, 20}));
}

}  // namespace
}  // namespace orbitkeeper
