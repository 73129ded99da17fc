#pragma once
// The copy the block cover draws from: the rotating line banks and the quote.

#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orbitkeeper {

/// A bank of lines shown verbatim, with its rotation position. Positions are
/// process-wide and start at the first line on every run.
struct LineBank {
  std::span<const std::string_view> lines;
  std::atomic<std::size_t> position{0};
};

extern LineBank BLOCK_LINES;
extern LineBank TIME_LIMIT_LINES;
extern LineBank MISSION_STRAY_LINES;
/// Shared with the forced-break page.
extern LineBank COUNTDOWN_END_LINES;

extern const std::string_view OBSESSION_QUOTE;

/// The bank's line at its position; the position moves on by one, wrapping to
/// the first line after the last. Safe from any thread.
std::string_view next_line(LineBank& bank);

/// TIME_LIMIT_LINES for a "time limit: " tag, MISSION_STRAY_LINES for a
/// "mission: " tag, BLOCK_LINES otherwise (also without a tag).
LineBank& line_bank_for(const std::optional<std::string>& reason);

}  // namespace orbitkeeper
