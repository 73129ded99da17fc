#pragma once
// One surface's check-in row at the service (a cover's emotion row, or the
// mission-end card's): how the chip taps and notes of one showing become
// writes. The first picked word or note opens the row; every later selection
// replaces its word list; a later note replaces its note; untoggling every
// word with no note written removes the row again.
//
// Writes run one after another on the surface's own ordered stream, never on
// the caller's thread, and a selection that a newer one has overtaken while
// it waited is not sent: each write carries the whole selection, so only the
// newest matters. Running them in order is what keeps one row per showing,
// however quickly taps and notes follow each other: a note written while the
// first chip write is on the wire lands in the row that write creates.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orbitkeeper {

/// The service calls a row is written with. The links of a new row (its
/// moment, the infraction or mission it belongs to) are bound by the owner.
struct CheckinWrites {
  /// Creates a row with these words and, when given, this note; its id or nullopt.
  std::function<std::optional<std::string>(const std::vector<std::string>& emotions,
                                           const std::optional<std::string>& note)>
      create;
  std::function<bool(const std::string& id, const std::vector<std::string>& emotions)> replace_words;
  std::function<bool(const std::string& id, const std::string& note)> set_note;
  std::function<bool(const std::string& id)> remove;
};

/// What the user is told when a write fails; either may be empty (cards say nothing).
struct CheckinFeedback {
  /// A chip write failed: the selection last confirmed as stored.
  std::function<void(const std::vector<std::string>& stored)> chips_not_saved;
  /// A note that had to open a row of its own could not.
  std::function<void()> note_not_saved;
};

class CheckinRow : public std::enable_shared_from_this<CheckinRow> {
 public:
  /// Runs a job after every job handed over before it, off the caller's thread.
  using Runner = std::function<void(std::function<void()> job)>;

  CheckinRow(CheckinWrites writes, CheckinFeedback feedback, Runner run_in_order);

  /// The whole current selection, already cleaned. An empty selection while
  /// no row exists writes nothing.
  void pick(std::vector<std::string> selection);
  /// A note, already trimmed and cut; an empty one is ignored.
  void write_note(std::string note);

  std::optional<std::string> row_id() const;

 private:
  void send_selection(std::uint64_t number, const std::vector<std::string>& selection);
  void send_note(const std::string& note);

  CheckinWrites writes_;
  CheckinFeedback feedback_;
  Runner run_in_order_;

  mutable std::mutex mutex_;  // guards the fields below, never held across a write
  std::optional<std::string> row_;
  std::optional<std::string> note_sent_;   ///< words written to the row: it is not removed
  std::vector<std::string> stored_;        ///< the selection last confirmed as stored
  std::uint64_t picks_ = 0;                ///< number of the newest selection handed over
};

}  // namespace orbitkeeper
