#pragma once
// The corner cards: small windows in the bottom-right corner of the first
// display, never full screen. The warning card (plain, or in its journal form
// while a mission runs) and the mission-end check-in. Each page fills its
// window (CARD_WARNING_SIZE, CARD_FORM_SIZE) and cannot scroll; long text
// scrolls inside the card's middle region.
//
// Posted: {"type":"cardDismiss"}, {"type":"cardMission"} (SET A MISSION),
// {"type":"cardEmotion","emotions":[...]} (mission-end chips) and
// {"type":"cardNote","note":...} (the note box). Native code never calls
// into a card.

#include <optional>
#include <string>

#include "agent/covers/pages/line_banks.h"

namespace orbitkeeper {

/// A card window's size in pixels.
struct CardSize {
  int width;
  int height;
};
/// The plain warning card ("warning").
inline constexpr CardSize CARD_WARNING_SIZE{460, 320};
/// The cards that ask to be typed into ("warning_journal", "mission_end").
inline constexpr CardSize CARD_FORM_SIZE{460, 400};

/// A warning's headline: the first of plan, message and line that is
/// non-empty after trimming, trimmed; the empty text when none is.
std::string lead_of(const std::optional<std::string>& plan, const std::optional<std::string>& message,
                    const std::string& line);

/// The warning card. line: the bank's or the service's headline; detail: the
/// evidence text (may be empty); offer_mission: show SET A MISSION (never in
/// the journal form); plan, message: the warning's, absent or empty when it
/// has none; ev: the science line's finding, or none; journal: the journal
/// form with its note box. Every text is set on the page as plain text.
std::string warning_card_html(const std::string& line, const std::string& detail, bool offer_mission,
                              const std::optional<std::string>& plan, const std::optional<std::string>& message,
                              const std::optional<Evidence>& ev, bool journal);

/// The mission-end check-in: feeling chips, a note box and DISMISS. It closes
/// itself 4 s after a tap that leaves words picked while the note box is
/// empty and unfocused.
std::string mission_end_card_html();

}  // namespace orbitkeeper
