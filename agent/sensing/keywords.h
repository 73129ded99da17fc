#pragma once
// Keyword matchers: the account's keywords compiled once per list change and
// matched against the screen text.

#include <filesystem>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"

namespace orbitkeeper {

inline constexpr int HIT_CONTEXT_CHARS = 60;

/// A compiled regular expression (opaque; PCRE2 with UTF and UCP).
struct CompiledPattern;

/// One keyword ready for matching.
struct Matcher {
  enum class Kind {
    sub,  ///< plain substring: terms holding a full stop or a space (domains, phrases)
    re,   ///< the literal term between Unicode word boundaries where it starts/ends with a word character
  };
  Kind kind = Kind::sub;
  std::string pattern;  ///< the lower-cased term ("sub") or the regular expression ("re")
  std::string term;     ///< the term as written: trimmed, in the list's letter case
  std::shared_ptr<const CompiledPattern> compiled;  ///< set for "re"
};

/// Where the literal texts of a list's matchers occur (opaque).
struct LiteralIndex;

/// The compiled keyword list: the matchers in list order, and an index of
/// their literal texts so that one pass over the screen text finds the few
/// matchers worth trying rather than searching the text once per keyword.
class MatcherSet {
 public:
  MatcherSet() = default;
  explicit MatcherSet(std::vector<Matcher> matchers);

  const std::vector<Matcher>& list() const { return matchers_; }
  std::size_t size() const { return matchers_.size(); }
  bool empty() const { return matchers_.empty(); }
  const Matcher& operator[](std::size_t i) const { return matchers_[i]; }

  /// Positions in the list, ascending, of the matchers whose lower-cased term
  /// occurs somewhere in the normalised text: the only ones that can match
  /// it, since either kind needs its term to occur.
  std::vector<std::size_t> candidates(std::string_view normalised) const;

 private:
  std::vector<Matcher> matchers_;
  std::shared_ptr<const LiteralIndex> index_;
};

/// The matchers of terms in order; empty and white-space-only terms are skipped.
MatcherSet compile_matchers(const std::vector<std::string>& terms);

/// The text as matching sees it: lower-cased, every white-space run (line
/// breaks included) made one space.
std::string normalise_for_matching(const std::string& text);

/// Whether one matcher matches the normalised text: "sub" anywhere, "re" by a
/// regular-expression search anywhere.
bool matcher_matches(const Matcher& matcher, const std::string& normalised);

/// The term as written of the first matcher in list order that matches the
/// normalised text; nullopt when none matches.
std::optional<std::string> blacklist_hit(const std::string& text, const MatcherSet& matchers);

/// The text (white-space runs made one space) around the first plain,
/// case-insensitive occurrence of term: span characters either side, trimmed,
/// with "…" where it was cut. nullopt when text or term is empty or the term
/// does not occur.
std::optional<std::string> hit_context(const std::string& text, const std::string& term,
                                       int span = HIT_CONTEXT_CHARS);

/// The keywords of a list file's content: lines trimmed and lower-cased, empty
/// lines and lines starting with "#" skipped, order kept.
std::vector<std::string> parse_keyword_list(const std::string& content);

/// The shipped keywords from blacklist.txt in the resource directory; empty,
/// with the log line "blacklist.txt not found", when it cannot be read.
std::vector<std::string> load_default_blacklist(const LogFn& log);
std::vector<std::string> load_default_blacklist(const std::filesystem::path& path,
                                                const LogFn& log);

}  // namespace orbitkeeper
