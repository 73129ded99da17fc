#include "agent/monitor/checkin_row.h"

#include <utility>

namespace orbitkeeper {

CheckinRow::CheckinRow(CheckinWrites writes, CheckinFeedback feedback, Runner run_in_order)
    : writes_(std::move(writes)), feedback_(std::move(feedback)), run_in_order_(std::move(run_in_order)) {}

std::optional<std::string> CheckinRow::row_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return row_;
}

void CheckinRow::pick(std::vector<std::string> selection) {
  // Whether there is anything to write is decided when the write runs: a
  // row still being created by an earlier queued write is known by then.
  std::uint64_t number;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    number = ++picks_;
  }
  run_in_order_([self = shared_from_this(), number, selection = std::move(selection)] {
    self->send_selection(number, selection);
  });
}

void CheckinRow::write_note(std::string note) {
  if (note.empty()) return;
  run_in_order_([self = shared_from_this(), note = std::move(note)] { self->send_note(note); });
}

void CheckinRow::send_selection(std::uint64_t number, const std::vector<std::string>& selection) {
  std::optional<std::string> row;
  bool words_written;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (number != picks_) return;  // a newer selection follows with the whole list
    row = row_;
    words_written = note_sent_.has_value();
  }
  if (!row && selection.empty()) return;  // the words that opened no row are gone again

  bool ok;
  if (row && selection.empty() && !words_written) {
    ok = writes_.remove && writes_.remove(*row);
    if (ok) row.reset();
  } else if (row) {
    ok = writes_.replace_words && writes_.replace_words(*row, selection);
  } else {
    row = writes_.create ? writes_.create(selection, std::nullopt) : std::nullopt;
    ok = row.has_value();
  }

  std::vector<std::string> stored;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    row_ = row;
    if (ok) stored_ = selection;
    stored = stored_;
  }
  if (!ok && feedback_.chips_not_saved) feedback_.chips_not_saved(stored);
}

void CheckinRow::send_note(const std::string& note) {
  std::optional<std::string> row;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    row = row_;
    if (row) note_sent_ = note;
  }
  if (row) {
    // A note that does not reach an existing row is not reported: the
    // service client logs it, and the row itself stands.
    if (writes_.set_note) writes_.set_note(*row, note);
    return;
  }
  std::optional<std::string> created = writes_.create ? writes_.create({}, note) : std::nullopt;
  if (!created) {
    if (feedback_.note_not_saved) feedback_.note_not_saved();
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!row_) row_ = created;
  note_sent_ = note;
}

}  // namespace orbitkeeper
