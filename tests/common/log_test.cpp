#include "common/log.h"

#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths.h"
#include "tests/support/owner_only.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class LogTest : public testing::TempStateTest {};

TEST_F(LogTest, LineHasLocalTimeStamp) {
  EXPECT_TRUE(std::regex_match(format_log_line("hello"),
                               std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] hello)")));
}

TEST_F(LogTest, TurnsOverOnlyAboveTheLimit) {
  ensure_state_dir();
  fs::path older = log_path();
  older += ".1";
  for (auto extra : {0, 1}) {
    std::error_code ec;
    fs::remove(older, ec);
    write_text_file(log_path(), std::string(LOG_MAX_BYTES + extra, 'x'));
    log("next");
    bool turned = fs::exists(older);
    EXPECT_EQ(turned, extra == 1) << "size limit + " << extra;
    auto size = fs::file_size(log_path());
    if (turned) {
      EXPECT_EQ(fs::file_size(older), LOG_MAX_BYTES + 1);
      EXPECT_LT(size, 100u);
    } else {
      EXPECT_GT(size, LOG_MAX_BYTES);
    }
  }
}

TEST_F(LogTest, ThreadsAtTheLimitTurnItOverOnceAndKeepEveryLineWhole) {
  ensure_state_dir();
  fs::path older = log_path();
  older += ".1";
  // A file a few lines short of the limit: the writers below pass it together.
  const std::string filler(LOG_MAX_BYTES - 200, 'f');
  write_text_file(log_path(), filler + "\n");
  // Lines of several lengths, some longer than a stream's buffer, each
  // telling who wrote it and how long its tail is; together far less than
  // the limit, so the file turns over exactly once.
  auto message = [](int thread, int n) {
    const size_t tail = n % 25 == 0 ? 9000 : 10 + n % 50;
    return "t" + std::to_string(thread) + " n" + std::to_string(n) + " " + std::to_string(tail) +
           " " + std::string(tail, static_cast<char>('a' + thread));
  };
  constexpr int THREADS = 8;
  constexpr int LINES = 150;

  std::ostringstream printed;
  std::streambuf* console = std::cout.rdbuf(printed.rdbuf());
  std::vector<std::thread> writers;
  for (int t = 0; t < THREADS; ++t) {
    writers.emplace_back([&, t] {
      for (int n = 0; n < LINES; ++n) log(message(t, n));
    });
  }
  for (auto& writer : writers) writer.join();
  std::cout.rdbuf(console);

  // Every line once, whole, in the two generations; the full generation is
  // the one the filler started.
  auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  std::vector<std::string> kept = lines_of(read_text_file(older).value_or(""));
  ASSERT_FALSE(kept.empty()) << "no turnover";
  EXPECT_EQ(kept.front(), filler) << "the full generation was replaced by a second turnover";
  kept.erase(kept.begin());
  for (const auto& line : lines_of(read_text_file(log_path()).value_or(""))) kept.push_back(line);
  EXPECT_LT(fs::file_size(log_path()), LOG_MAX_BYTES);

  for (const auto& [where, lines] : {std::pair{"file", kept}, std::pair{"stdout", lines_of(printed.str())}}) {
    std::multiset<std::string> seen;
    for (const auto& line : lines) {
      ASSERT_GT(line.size(), 22u) << where;
      seen.insert(line.substr(22));  // past "[YYYY-mm-dd HH:MM:SS] "
    }
    std::multiset<std::string> expected;
    for (int t = 0; t < THREADS; ++t) {
      for (int n = 0; n < LINES; ++n) expected.insert(message(t, n));
    }
    EXPECT_TRUE(seen == expected) << where << ": " << seen.size() << " lines, "
                                  << expected.size() << " written";
  }
}

TEST_F(LogTest, TheLogIsItsOwnersAloneAlsoWhenAnOlderBuildMadeIt) {
  const auto readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read;
  ensure_state_dir();
  fs::path older = log_path();
  older += ".1";
  // Both generations left readable to all: the first line narrows them.
  for (const auto& file : {log_path(), older}) {
    write_text_file(file, "[2020-01-01 00:00:00] logged in as someone@example.com\n");
    fs::permissions(file, readable);
  }
  log("a line");
  for (const auto& file : {log_path(), older}) testing::expect_owner_only(file);

  // A log made afresh, and the one a turnover starts, are narrow from the start.
  fs::remove(log_path());
  log("first line of a new log");
  testing::expect_owner_only(log_path());
  write_text_file(log_path(), std::string(LOG_MAX_BYTES + 1, 'x'));
  fs::permissions(log_path(), readable);
  log("first line after a turnover");
  testing::expect_owner_only(log_path());
}

TEST_F(LogTest, NeverFailsWithoutStateFolder) {
  log("lost line");  // no state folder: nothing is written and nothing throws
  EXPECT_FALSE(fs::exists(log_path()));
}

}  // namespace
}  // namespace orbitkeeper
