/*
 * Defines the fixed texts behind every line bank and evidence rotation, then wraps each array in a
 * process-wide Rotation whose position starts at zero. The texts live in constexpr arrays in an
 * anonymous namespace, so other files reach them only through the Rotation globals, which view
 * them through spans. Pages draw from the globals with next_line, and line_bank_for picks which of
 * the three block banks a block's reason tag maps to.
 */
#include "agent/covers/pages/line_banks.h"

#include <array>

namespace orbitkeeper {

namespace {

// Six lines, so BLOCK_LINES repeats every six block covers: the seventh call reads position 6, and
// 6 % 6 = 0 shows the first line again.
constexpr std::array<std::string_view, 6> BLOCK_TEXTS = {
    "Stepped off course, take a moment. All is well.",
    "Drifted away. You don't need it.",
    "Nothing is urgent. All is transient.",
    "You set this, you got it.",
    "Identify the feeling, understand why you drifted.",
    "Let go of everything for a moment.",
};

constexpr std::array<std::string_view, 4> TIME_LIMIT_TEXTS = {
    "45 minutes, spent. No need for more.",
    "That's today's orbit for social. Resets at midnight.",
    "The limit did its job. The evening is yours now.",
    "You've had what you came for. You are fine with no more.",
};

constexpr std::array<std::string_view, 4> MISSION_STRAY_TEXTS = {
    "Take a moment and recall why you set this. Be present.",
    "You named what matters right now. You can return to it.",
    "This isn't what you came to do. Take a moment then back to the mission.",
    "One mission at a time",
};

constexpr std::array<std::string_view, 4> COUNTDOWN_END_TEXTS = {
    "Screen's back. Be intentional about your next step.",
    "Back on. Back on track",
    "The moment passed. Proceed with purpose.",
    "Begin again. Choose, don't drift.",
};

constexpr std::array<std::string_view, 4> BREAK_TEXTS = {
    "Three drifts close together. You don't need this. Take a moment of presence.",
    "Ten minutes out of orbit. Come back to earth. Take a breath.",
    "Waves crest and pass. This will too.",
    "Set it all down for ten minutes. It will keep.",
};

// The outer braces belong to the std::array and each inner pair to one Evidence, filled as {claim,
// citation}, so the doubled brace is needed. The strings have static storage, so the string_views
// stay valid for the whole run.
constexpr std::array<Evidence, 3> BREAK_EVIDENCE = {{
    {"Smokers taught to ride out urges like a wave smoked less over the following week \u2014 even "
     "though the urges themselves didn't shrink.",
     "Bowen & Marlatt, 2009, Psychology of Addictive Behaviors"},
    {"In a landmark study of everyday desires, the rate of giving in to temptation more than doubled "
     "from early in the day to late at night.",
     "Hofmann, Baumeister, F\u00f6rster & Vohs, 2012, Journal of Personality and Social Psychology"},
    {"Naming what you feel measurably quiets the brain's alarm center \u2014 brain-imaging studies "
     "call it affect labeling.",
     "Lieberman, Eisenberger, Crockett, Tom, Pfeifer & Way, 2007, Psychological Science"},
}};

constexpr std::array<std::string_view, 4> WARNING_TEXTS = {
    "This is usually a hard stretch for you. Set a mission to help you stay on track.",
    "This situation has been rough before. Set a mission to help you stay on track.",
    "You know this window. Choose first this time \u2014 set a mission.",
    "Moments like this have been difficult for you. A mission or intention keeps you on course.",
};

constexpr std::array<std::string_view, 4> ON_MISSION_TEXTS = {
    "You're on a mission already. Stay with it \u2014 and if something is stirring, write it down.",
    "This is usually a hard stretch for you. You already chose what you're here for; be intentional with "
    "the next few minutes.",
    "You know this window. You've already chosen \u2014 take a moment and name what you're feeling.",
    "Nothing needs you right now except the thing you already named. Writing it down helps it pass.",
};

constexpr std::array<Evidence, 3> WARNING_EVIDENCE = {{
    {"Help delivered at the moment of risk shows some of the largest effects in digital health \u2014 "
     "nearly double the same help delivered generically.",
     "Wang & Miller, 2020, Health Communication"},
    {"Deciding in advance exactly what you'll do when the risky moment hits improves follow-through with "
     "a medium-to-large effect.",
     "Gollwitzer & Sheeran, 2006, meta-analysis of 94 studies"},
    {"In a 349-patient randomized trial, a recovery app with location alerts raised sustained abstinence "
     "from 40% to 52%.",
     "Gustafson et al., 2014, JAMA Psychiatry"},
}};

}  // namespace

// Each global binds its span to the matching constexpr array and leaves position at its default 0.
// The span carries the array length that next_line wraps on: six for this bank, four for every
// other line bank, three for the two evidence rotations.
LineBank BLOCK_LINES{BLOCK_TEXTS};
LineBank TIME_LIMIT_LINES{TIME_LIMIT_TEXTS};
LineBank MISSION_STRAY_LINES{MISSION_STRAY_TEXTS};
LineBank COUNTDOWN_END_LINES{COUNTDOWN_END_TEXTS};
LineBank BREAK_LINES{BREAK_TEXTS};
Rotation<Evidence> BREAK_EV{BREAK_EVIDENCE};
LineBank WARNING_LINES{WARNING_TEXTS};
LineBank ON_MISSION_LINES{ON_MISSION_TEXTS};
Rotation<Evidence> WARNING_EV{WARNING_EVIDENCE};

// Not rotated: the block cover passes this one text to its script as the quote panel's body.
const std::string_view OBSESSION_QUOTE =
    "Before many acts of bad habits or addiction comes the obsession of the mind. Desire is a "
    "fast-growing tumor. When we learn to recognize the obsession as it rises, and turn to breath "
    "work, prayer, meditation and human connection, we can catch it before it grows out of control.";

// The tag is matched by exact, case-sensitive prefix, so "Time limit: x" or a tag with a leading
// space falls through to BLOCK_LINES. The two prefixes start with different letters, so the order
// of the checks never changes the result.
LineBank& line_bank_for(const std::optional<std::string>& reason) {
  // Example: "time limit: social" starts with the 12-character prefix "time limit: " and returns
  // TIME_LIMIT_LINES; an absent reason fails the has-value test here and below and returns
  // BLOCK_LINES.
  if (reason && reason->starts_with("time limit: ")) return TIME_LIMIT_LINES;
  if (reason && reason->starts_with("mission: ")) return MISSION_STRAY_LINES;
  return BLOCK_LINES;
}

}  // namespace orbitkeeper
