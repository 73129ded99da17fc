#include "agent/monitor/checkin_row.h"

#include <gtest/gtest.h>

#include <deque>
#include <cctype>
#include <set>
#include <sstream>

namespace orbitkeeper {
namespace {

std::string words(const std::vector<std::string>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + list[i];
  return out + "]";
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> list;
  std::stringstream in(text);
  for (std::string word; std::getline(in, word, ',');) list.push_back(word);
  return list;
}

// A service that records the writes in the order they run, numbers the rows
// it creates r1, r2, ..., and fails the writes it is told to fail.
struct RecordingService {
  std::vector<std::string> calls;
  std::multiset<std::string> failing;  // "create", "replace", "note", "remove": the next one fails
  int rows = 0;

  bool fails(const std::string& kind) {
    auto it = failing.find(kind);
    if (it == failing.end()) return false;
    failing.erase(it);
    return true;
  }
  CheckinWrites writes() {
    CheckinWrites w;
    w.create = [this](const std::vector<std::string>& emotions, const std::optional<std::string>& note) {
      calls.push_back("create " + words(emotions) + " " + note.value_or("-"));
      if (fails("create")) return std::optional<std::string>();
      return std::optional<std::string>("r" + std::to_string(++rows));
    };
    w.replace_words = [this](const std::string& id, const std::vector<std::string>& emotions) {
      calls.push_back("replace " + id + " " + words(emotions));
      return !fails("replace");
    };
    w.set_note = [this](const std::string& id, const std::string& note) {
      calls.push_back("note " + id + " " + note);
      return !fails("note");
    };
    w.remove = [this](const std::string& id) {
      calls.push_back("remove " + id);
      return !fails("remove");
    };
    return w;
  }
};

// Steps: "pick a,b" (the whole selection; "pick" alone is empty), "note text",
// "fail create" (the next write of that kind fails), and "run", which lets
// every queued write go. Writes queue until a "run", so steps before it
// happen while the earlier writes are still on the wire.
struct Case {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::string> calls;     // writes, in the order they ran
  std::vector<std::string> told;      // what the user was told
  std::optional<std::string> row;     // the row known at the end
};

class CheckinRowTest : public ::testing::TestWithParam<Case> {};

TEST_P(CheckinRowTest, StepsBecomeWrites) {
  const Case& c = GetParam();
  RecordingService service;
  std::vector<std::string> told;
  std::deque<std::function<void()>> queue;
  CheckinFeedback feedback;
  feedback.chips_not_saved = [&](const std::vector<std::string>& stored) {
    told.push_back("chips back to " + words(stored));
  };
  feedback.note_not_saved = [&] { told.push_back("note not saved"); };
  auto row = std::make_shared<CheckinRow>(service.writes(), feedback,
                                          [&](std::function<void()> job) { queue.push_back(job); });
  for (const std::string& step : c.steps) {
    if (step == "run") {
      while (!queue.empty()) {
        auto job = queue.front();
        queue.pop_front();
        job();
      }
    } else if (step.rfind("pick", 0) == 0) {
      row->pick(step.size() > 5 ? split_words(step.substr(5)) : std::vector<std::string>{});
    } else if (step.rfind("note ", 0) == 0) {
      row->write_note(step.substr(5));
    } else if (step.rfind("fail ", 0) == 0) {
      service.failing.insert(step.substr(5));
    } else {
      FAIL() << "unknown step " << step;
    }
  }
  ASSERT_TRUE(queue.empty()) << c.name << ": end every case with run";
  EXPECT_EQ(service.calls, c.calls) << c.name;
  EXPECT_EQ(told, c.told) << c.name;
  EXPECT_EQ(row->row_id(), c.row) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CheckinRowTest,
    ::testing::Values(
        Case{"taps open, grow, shrink and remove one row",
             {"pick sad", "run", "pick sad,tired", "run", "pick tired", "run", "pick", "run"},
             {"create [sad] -", "replace r1 [sad,tired]", "replace r1 [tired]", "remove r1"},
             {},
             std::nullopt},
        Case{"a written note keeps the row when every word goes",
             {"pick sad", "run", "note walked it off", "run", "pick", "run"},
             {"create [sad] -", "note r1 walked it off", "replace r1 []"},
             {},
             "r1"},
        Case{"a note first opens the row that later taps replace the words of",
             {"note restless", "run", "pick bored", "run"},
             {"create [] restless", "replace r1 [bored]"},
             {},
             "r1"},
        Case{"a note written while the first tap is on the wire joins its row",
             {"pick sad", "note long day", "run"},
             {"create [sad] -", "note r1 long day"},
             {},
             "r1"},
        Case{"quick taps send only the newest whole selection",
             {"pick sad", "pick sad,tired", "pick sad,tired,bored", "run"},
             {"create [sad,tired,bored] -"},
             {},
             "r1"},
        Case{"a tap undone before it was sent writes nothing",
             {"pick sad", "pick", "run"},
             {},
             {},
             std::nullopt},
        Case{"an empty selection with no row writes nothing",
             {"pick", "run"},
             {},
             {},
             std::nullopt},
        Case{"a failed replacement puts the stored words back",
             {"pick sad", "run", "fail replace", "pick sad,tired", "run"},
             {"create [sad] -", "replace r1 [sad,tired]"},
             {"chips back to [sad]"},
             "r1"},
        Case{"a failed first tap leaves no row, and the note behind it opens its own",
             {"fail create", "pick sad", "note long day", "run"},
             {"create [sad] -", "create [] long day"},
             {"chips back to []"},
             "r1"},
        Case{"a failed removal keeps the row and its words",
             {"pick sad", "run", "fail remove", "pick", "run"},
             {"create [sad] -", "remove r1"},
             {"chips back to [sad]"},
             "r1"},
        Case{"a note-only row that cannot be made is reported, and the next note tries again",
             {"fail create", "note first try", "run", "note second try", "run"},
             {"create [] first try", "create [] second try"},
             {"note not saved"},
             "r1"},
        Case{"a note that fails to reach the row is not reported",
             {"pick sad", "run", "fail note", "note lost", "run"},
             {"create [sad] -", "note r1 lost"},
             {},
             "r1"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name;
      for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace
}  // namespace orbitkeeper
