/*
 * Turns a block's reason tag, plus the name of the rule it broke when there is one, into the
 * sentence shown to the user. The tag's kind is chosen by its prefix. The text after the prefix is
 * trimmed and quoted into the sentence. A tag of no known kind comes back unchanged.
 */
#include "agent/covers/pages/reason_text.h"

#include <string_view>

namespace orbitkeeper {

namespace {

// The six characters std::isspace treats as blanks in the C locale.
constexpr std::string_view BLANKS = " \t\r\n\f\v";

std::string_view strip_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// The keyword of a tag: blanks first, then any straight quotes around it.
std::string term_of(std::string_view rest) {
  // Example: rest ' "casino" ' gives casino. Quotes inside the word stay, so "'don't'" gives
  // don't.
  std::string_view term = strip_blanks(rest);
  while (!term.empty() && (term.front() == '\'' || term.front() == '"')) term.remove_prefix(1);
  while (!term.empty() && (term.back() == '\'' || term.back() == '"')) term.remove_suffix(1);
  return std::string(term);
}

}  // namespace

std::string humanize_reason(const std::optional<std::string>& reason,
                            const std::optional<std::string>& rule) {
  // An empty rule name counts as no rule.
  const std::string named = rule && !rule->empty() ? "your \u201c" + *rule + "\u201d rule" : "one of your rules";
  // Checked before any prefix, so an absent or empty tag gets this text whatever the rule is.
  if (!reason || reason->empty()) return "This block was triggered by Orbitkeeper's screen monitor.";
  const std::string_view tag = *reason;
  // Each substr offset below is its prefix's length: 6 here, then 19, 9 and 12.
  if (tag.starts_with("text: ")) {
    return "This screen broke " + named +
           ". On-screen text matched one of its blocked words or sites: \u201c" + term_of(tag.substr(6)) +
           "\u201d, and the classifier confirmed the screen itself matches the rule.";
  }
  if (tag.starts_with("visual after word: ")) {
    return "This screen broke " + named + ". A different rule's blocked word (\u201c" + term_of(tag.substr(19)) +
           "\u201d) is what prompted a check \u2014 it is not what broke the rule. The classifier looked at the "
           "screen and judged the content itself to be something " + named + " blocks.";
  }
  // Only the prefix matters here; whatever follows it is never shown.
  if (tag.starts_with("haiku:")) {
    return "This screen broke " + named +
           ". The visual classifier looked at your screen and judged the content to be something that rule "
           "blocks. No blocked word was on screen \u2014 this was the picture itself.";
  }
  if (tag.starts_with("mission: ")) {
    const std::string_view title = strip_blanks(tag.substr(9));
    // With an empty title the sentence reads "You're on a mission and this screen didn't look...".
    return "You're on a mission" +
           (title.empty() ? std::string(" ") : " \u2014 \u201c" + std::string(title) + "\u201d \u2014 ") +
           "and this screen didn't look like it was in service of it. Nothing here is blocked; you said "
           "you'd be doing one thing for a while. It counts as a stray against the mission, and nothing more.";
  }
  if (tag.starts_with("time limit: ")) {
    const std::string_view what = strip_blanks(tag.substr(12));
    return "You've used up today's time budget for " +
           (what.empty() ? std::string("this") : "\u201c" + std::string(what) + "\u201d") +
           ". It's not blocked forever \u2014 the budget refills at midnight, and you're back to it then. "
           "This doesn't count toward a forced break.";
  }
  // A tag whose prefix is off by one character, such as "text:" with no space after it, also lands
  // here and is shown raw.
  return *reason;
}

}  // namespace orbitkeeper
