#pragma once
// The copy the cover pages and cards draw from: the rotating line banks, the
// break page's and the warning card's evidence, and the quote.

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

/// A research finding, with the study it comes from.
struct Evidence {
  std::string_view claim;
  std::string_view citation;  ///< the authors, then the year, a comma and the source
};

extern LineBank BLOCK_LINES;
extern LineBank TIME_LIMIT_LINES;
extern LineBank MISSION_STRAY_LINES;
/// Shared by the block and forced-break pages.
extern LineBank COUNTDOWN_END_LINES;
extern LineBank BREAK_LINES;
extern Rotation<Evidence> BREAK_EV;
/// The high-tier warning card's headline when the service sends none and no
/// mission runs.
extern LineBank WARNING_LINES;
/// The headline of a declared-zone warning while a mission runs.
extern LineBank ON_MISSION_LINES;
/// The science line of every warning card.
extern Rotation<Evidence> WARNING_EV;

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
