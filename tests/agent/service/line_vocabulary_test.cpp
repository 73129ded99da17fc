/*
 * Tests the line vocabulary, which remembers hashes of text lines already judged so that those
 * lines can be withheld from later text. Lines are normalised for case and spacing before hashing.
 * Hashes are kept per bucket, made from an app name and a site, under an epoch: sync_epoch names
 * the epoch, learn adds hashes only under that epoch, and a new epoch empties the store. prepare
 * keeps the first three non-blank lines as anchors and withholds known lines only when the saving
 * is large enough. The store is saved to a JSON file with buckets in recency order, is capped in
 * buckets and in total hashes, and reads unusable files as empty.
 */
#include "agent/service/line_vocabulary.h"

#include <gtest/gtest.h>

#include "common/text/unicode_text.h"
#include "common/json.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

// Has the form vocab_bucket returns: the lowercased app name, a bar, then the trimmed, lowercased
// site.
const std::string BUCKET = "firefox|news.example";

// A distinct line of exactly 50 characters.
std::string known_line(int i) {
  std::string line = "sidebar entry number " + std::to_string(i) + " ";
  // Padding with 'x' to 50 characters makes each known line plus its newline save 51 characters,
  // while the number keeps the lines distinct.
  line.resize(50, 'x');
  return line;
}

std::vector<std::string> hashes_of(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(line_hash(line));
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

class LineVocabularyTest : public testing::TempStateTest {
 protected:
  std::filesystem::path file() const { return root_ / "line_vocab.json"; }
  // Every call opens the same file, so a second store built this way sees what the first one
  // saved.
  LineVocabulary fresh() { return LineVocabulary(file(), logs.writer()); }
  /// A store under epoch "e1" that knows lines in BUCKET.
  LineVocabulary knowing(const std::vector<std::string>& lines) {
    LineVocabulary vocab = fresh();
    vocab.sync_epoch("e1");
    vocab.learn("e1", BUCKET, hashes_of(lines));
    return vocab;
  }
  testing::LogCapture logs;
};

TEST(LineNormalisation, CaseAndSpacingShareOneHash) {
  const std::pair<std::string, std::string> same[] = {
      {"Hello  World", "hello world"},
      {"\tHELLO\u00a0World  \r", "hello world"},  // no-break space, tab and CR are spacing
      {"ÉCOLE   Ünd ΣΟΦΙΑ", "école ünd σοφια"},
      {"\x1cTAB\vand\fFEED\x1f", "tab and feed"},  // ASCII's other spacing characters
  };
  // Each pair must match in both normalised form and hash: case folds, accented and Greek capitals
  // included, and runs of spacing collapse to one space with the ends trimmed.
  for (const auto& [a, b] : same) {
    EXPECT_EQ(line_hash(a), line_hash(b)) << a;
    EXPECT_EQ(normalise_line(a), normalise_line(b)) << a;
  }
  // Punctuation is kept, so a trailing "!" gives a different hash.
  EXPECT_NE(line_hash("hello world"), line_hash("hello  world!"));
  // The first 16 hex digits of SHA-256("hello world").
  EXPECT_EQ(line_hash("  Hello World "), "b94d27b9934d3e08");
  // An empty site still leaves the bar, so an app without a site has a bucket of its own.
  EXPECT_EQ(vocab_bucket("Code  Editor", ""), "code editor|");
  EXPECT_EQ(vocab_bucket("Firefox", " News.Example "), "firefox|news.example");
}

TEST_F(LineVocabularyTest, AnchorsAreNeverWithheld) {
  // The only known lines are among the first three non-blank ones: although
  // withholding them would save over 600 characters, the text goes whole.
  std::vector<std::string> anchors = {std::string(300, 'a'), std::string(300, 'b'),
                                      std::string(300, 'c')};
  LineVocabulary vocab = knowing(anchors);
  // The leading newline makes the first line blank, so the anchors are the three long lines after
  // it.
  std::string text = "\n" + join(anchors) + "a fresh line\n";
  PreparedText prepared = vocab.prepare(text, BUCKET);
  EXPECT_EQ(prepared.text, text);
  EXPECT_EQ(prepared.withheld, 0);
  // One hash per non-blank line sent, three anchors plus the fresh line; the blank line is not
  // hashed.
  EXPECT_EQ(prepared.sent_hashes.size(), 4u);
}

TEST_F(LineVocabularyTest, WithholdsOnlyWhenItSavesEnough) {
  struct Case {
    int known;          // known lines of 50 characters after the anchors
    bool thinned;       // 10 save 510 characters, 12 save 612
  } cases[] = {{10, false}, {12, true}};
  for (const auto& c : cases) {
    std::vector<std::string> known;
    for (int i = 0; i < c.known; ++i) known.push_back(known_line(i));
    LineVocabulary vocab = knowing(known);
    std::vector<std::string> half(known.begin(), known.begin() + c.known / 2);
    std::vector<std::string> rest(known.begin() + c.known / 2, known.end());
    // Three anchors with a blank line among them, half the known lines, one unknown line, the
    // rest, then a line of spaces and a blank line.
    const std::string text = "Anchor One\n\nanchor two\nanchor three\n" + join(half) +
                             "\nnot judged yet\n" + join(rest) + "  \n\n";
    PreparedText prepared = vocab.prepare(text, BUCKET);
    if (!c.thinned) {
      EXPECT_EQ(prepared.text, text);
      EXPECT_EQ(prepared.withheld, 0);
      // Nothing withheld, so every non-blank line is hashed: 4 plus the known lines.
      EXPECT_EQ(prepared.sent_hashes.size(), 4u + c.known);
      continue;
    }
    // Blank lines in the middle stay, trailing white space goes, the marker ends it.
    EXPECT_EQ(prepared.text,
              "Anchor One\n\nanchor two\nanchor three\n\nnot judged yet\n"
              "[Orbitkeeper: 12 lines already judged safe under these rules, omitted]");
    EXPECT_EQ(prepared.withheld, 12);
    // Only the lines actually sent are reported, hashed in normalised form.
    EXPECT_EQ(prepared.sent_hashes,
              hashes_of({"anchor one", "anchor two", "anchor three", "not judged yet"}));
  }
}

// The saving is counted in characters: lines of 50 characters that take
// more bytes (accented letters) save no more than plain ones.
TEST_F(LineVocabularyTest, SavingCountsCharactersNotBytes) {
  struct Case {
    int known;
    bool thinned;  // 11 lines save 561 characters (847 bytes), 12 save 612
  } cases[] = {{11, false}, {12, true}};
  for (const auto& c : cases) {
    std::vector<std::string> known;
    for (int i = 0; i < c.known; ++i) {
      std::string line = "entrée numéro " + std::to_string(i) + " ";
      while (decode_utf8(line).size() < 50) line += "é";
      known.push_back(line);
    }
    LineVocabulary vocab = knowing(known);
    const std::string text = "one\ntwo\nthree\n" + join(known);
    // Eleven lines save 561 characters and are kept. Counted in bytes they would save 847, more
    // than the 612 that is enough for twelve, so thinning would already happen at 11.
    EXPECT_EQ(vocab.prepare(text, BUCKET).withheld, c.thinned ? c.known : 0) << c.known;
  }
}

TEST_F(LineVocabularyTest, SitesOfOneBrowserAreKeptApart) {
  std::vector<std::string> known;
  for (int i = 0; i < 20; ++i) known.push_back(known_line(i));
  LineVocabulary vocab = knowing(known);
  const std::string text = "one\ntwo\nthree\n" + join(known);
  EXPECT_EQ(vocab.prepare(text, BUCKET).withheld, 20);
  // The same text under another site of the same app, or under that app with no site, finds no
  // known lines and goes whole.
  EXPECT_EQ(vocab.prepare(text, vocab_bucket("Firefox", "other.example")).text, text);
  EXPECT_EQ(vocab.prepare(text, vocab_bucket("Firefox", "")).text, text);
}

TEST_F(LineVocabularyTest, EpochChangeEmptiesTheStoreAndIsSaved) {
  LineVocabulary vocab = knowing({"a line"});
  vocab.sync_epoch(std::nullopt);
  vocab.sync_epoch("");
  vocab.sync_epoch("e1");
  // An absent or empty epoch and a repeat of the current one are not changes: the one hash stays
  // and no reset is logged.
  EXPECT_EQ(vocab.total_hashes(), 1u);
  EXPECT_EQ(logs.count("rules changed — line vocabulary reset"), 0);

  vocab.sync_epoch("e2");
  EXPECT_EQ(vocab.epoch, "e2");
  EXPECT_TRUE(vocab.buckets.empty());
  EXPECT_EQ(logs.count("rules changed — line vocabulary reset"), 1);
  // A new store on the same file sees the new epoch and no buckets, so the reset was saved.
  LineVocabulary reloaded = fresh();
  EXPECT_EQ(reloaded.epoch, "e2");
  EXPECT_TRUE(reloaded.buckets.empty());

  // Lines learned under another epoch are not taken.
  vocab.learn("e1", BUCKET, hashes_of({"a line"}));
  // learn with an epoch other than the current one adds nothing.
  EXPECT_EQ(vocab.total_hashes(), 0u);
}

TEST_F(LineVocabularyTest, The33rdBucketDropsTheLeastRecentlyLearned) {
  LineVocabulary vocab = fresh();
  vocab.sync_epoch("e1");
  // Fills exactly 32 buckets, app0 to app31, in learning order.
  for (int i = 0; i < 32; ++i) vocab.learn("e1", "app" + std::to_string(i) + "|", {line_hash("x")});
  // Learning into app0 again makes app1 the least recently learned.
  vocab.learn("e1", "app0|", {line_hash("y")});
  // The 33rd bucket evicts the front one. With app0 moved to the back, that is app1, which leaves
  // app2 first, app0 second to last and app32 last.
  vocab.learn("e1", "app32|", {line_hash("z")});
  ASSERT_EQ(vocab.buckets.size(), 32u);
  EXPECT_EQ(vocab.buckets.front().first, "app2|");
  EXPECT_EQ(vocab.buckets[vocab.buckets.size() - 2].first, "app0|");
  EXPECT_EQ(vocab.buckets.back().first, "app32|");
  for (const auto& bucket : vocab.buckets) EXPECT_NE(bucket.first, "app1|");

  // The file keeps the recency order, so a restart resumes it.
  LineVocabulary reloaded = fresh();
  ASSERT_EQ(reloaded.buckets.size(), 32u);
  // The reloaded store matches position by position.
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(reloaded.buckets[i].first, vocab.buckets[i].first);
}

TEST_F(LineVocabularyTest, AFullStoreStopsLearning) {
  std::vector<std::string> many;
  for (int i = 0; i < 40000; ++i) many.push_back(line_hash("line " + std::to_string(i)));
  struct Case {
    std::size_t stored;
    std::size_t after;  // the cap is tested before adding: one scan may pass it
  } cases[] = {{39999, 40004}, {40000, 40000}};
  for (const auto& c : cases) {
    // Removes the previous case's file so that each store starts empty.
    std::filesystem::remove(file());
    LineVocabulary vocab = fresh();
    vocab.sync_epoch("e1");
    vocab.learn("e1", "big|", std::vector<std::string>(many.begin(), many.begin() + c.stored));
    vocab.learn("e1", "new|", hashes_of({"n1", "n2", "n3", "n4", "n5"}));
    EXPECT_EQ(vocab.total_hashes(), c.after);
    EXPECT_EQ(vocab.buckets.size(), c.after > c.stored ? 2u : 1u);
  }
}

TEST_F(LineVocabularyTest, FileLayoutSortedHashesInRecencyOrder) {
  LineVocabulary vocab = fresh();
  vocab.sync_epoch("e1");
  vocab.learn("e1", "b|", {"ffff000000000000", "0000ffff00000000"});
  vocab.learn("e1", "a|", {"1111111111111111"});
  // b is learned, then a, then b again, so a is now the least recent and is written first; within
  // a bucket the hashes are sorted, not kept in learning order.
  vocab.learn("e1", "b|", {"8888888888888888"});
  Json saved = *read_json_object_file(file());
  EXPECT_EQ(saved.dump(), R"({"epoch":"e1","buckets":{"a|":["1111111111111111"],)"
                          R"("b|":["0000ffff00000000","8888888888888888","ffff000000000000"]}})");
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(LineVocabularyTest, UnusableFilesAreAnEmptyStore) {
  // A numeric epoch, a null epoch, buckets as an array, an array at top level and unparseable text
  // each load as no epoch and no buckets.
  const std::string files[] = {
      R"({"epoch": 7, "buckets": {"a|": ["1111111111111111"]}})",
      R"({"epoch": null, "buckets": {"a|": ["1111111111111111"]}})",
      R"({"epoch": "e1", "buckets": [["1111111111111111"]]})",
      R"(["e1"])",
      "not json",
  };
  for (const auto& content : files) {
    write_text_file(file(), content);
    LineVocabulary vocab = fresh();
    EXPECT_FALSE(vocab.epoch) << content;
    EXPECT_TRUE(vocab.buckets.empty()) << content;
  }
  // Within a usable file, only lists of texts are taken, in file order.
  write_text_file(file(), R"({"epoch": "e1", "buckets": {"z|": ["1111111111111111", 5, null],
                              "bad|": "1111111111111111", "a|": []}})");
  LineVocabulary vocab = fresh();
  EXPECT_EQ(vocab.epoch, "e1");
  ASSERT_EQ(vocab.buckets.size(), 2u);
  EXPECT_EQ(vocab.buckets[0].first, "z|");
  EXPECT_EQ(vocab.buckets[0].second, std::unordered_set<std::string>{"1111111111111111"});
  EXPECT_EQ(vocab.buckets[1].first, "a|");
}

TEST_F(LineVocabularyTest, AFailedSaveIsLoggedAndTheStoreKept) {
  // A file where the folder should be makes every save fail.
  write_text_file(root_ / "blocked", "");
  LineVocabulary vocab(root_ / "blocked" / "line_vocab.json", logs.writer());
  vocab.sync_epoch("e1");
  vocab.learn("e1", BUCKET, hashes_of({"kept in memory"}));
  // sync_epoch and learn each try to save, giving two logged failures, while the epoch and the
  // hash stay in memory.
  EXPECT_EQ(logs.count_containing("line vocabulary save failed: "), 2);
  EXPECT_EQ(vocab.epoch, "e1");
  EXPECT_EQ(vocab.total_hashes(), 1u);
}

}  // namespace
}  // namespace orbitkeeper
