#pragma once
// The copy the cover pages draw from: the rotating line banks, the break
// page's evidence, and the quote.

#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orbitkeeper {

/// Items shown verbatim in turn, with the rotation position. Positions are
/// process-wide and start at the first item on every run.
template <class Item>
struct Rotation {
  std::span<const Item> lines;
  std::atomic<std::size_t> position{0};
};

using LineBank = Rotation<std::string_view>;

/// A research finding on the break page, with the study it comes from.
struct Evidence {
  std::string_view claim;
  std::string_view citation;  ///< authors, year and journal
};

extern LineBank BLOCK_LINES;
extern LineBank TIME_LIMIT_LINES;
extern LineBank MISSION_STRAY_LINES;
/// Shared by the block and forced-break pages.
extern LineBank COUNTDOWN_END_LINES;
extern LineBank BREAK_LINES;
extern Rotation<Evidence> BREAK_EV;

extern const std::string_view OBSESSION_QUOTE;

/// The bank's item at its position; the position moves on by one, wrapping
/// to the first item after the last. Safe from any thread.
template <class Item>
Item next_line(Rotation<Item>& bank) {
  if (bank.lines.empty()) return {};
  return bank.lines[bank.position.fetch_add(1) % bank.lines.size()];
}

/// TIME_LIMIT_LINES for a "time limit: " tag, MISSION_STRAY_LINES for a
/// "mission: " tag, BLOCK_LINES otherwise (also without a tag).
LineBank& line_bank_for(const std::optional<std::string>& reason);

}  // namespace orbitkeeper
