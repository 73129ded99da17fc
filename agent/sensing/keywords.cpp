#include "agent/sensing/keywords.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "common/text/unicode_text.h"
#include "common/json.h"
#include "common/paths.h"

namespace orbitkeeper {

struct CompiledPattern {
  explicit CompiledPattern(pcre2_code* c) : code(c) {}
  ~CompiledPattern() { pcre2_code_free(code); }
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;
  pcre2_code* code;
};

// The literals (lower-cased terms) of a list, bucketed by their first two
// bytes. One walk over the text looks up each position's byte pair in a
// 64-kilobit table; only where a literal starts with that pair are the few
// literals sharing it compared. Terms of a single byte have a table of their
// own.
struct LiteralIndex {
  std::vector<std::string> literals;  // by position in the list
  std::vector<bool> pair_starts;      // 65536 entries: some literal starts with this pair
  std::vector<std::vector<std::size_t>> by_pair;  // 65536 lists of list positions
  std::array<std::vector<std::size_t>, 256> single_byte;

  explicit LiteralIndex(const std::vector<Matcher>& matchers)
      : pair_starts(65536, false), by_pair(65536) {
    for (std::size_t i = 0; i < matchers.size(); ++i) {
      literals.push_back(to_lower(matchers[i].term));
      const std::string& literal = literals.back();
      const auto first = static_cast<unsigned char>(literal[0]);
      if (literal.size() == 1) {
        single_byte[first].push_back(i);
        continue;
      }
      const std::size_t pair = first << 8 | static_cast<unsigned char>(literal[1]);
      pair_starts[pair] = true;
      by_pair[pair].push_back(i);
    }
  }

  std::vector<std::size_t> occurring_in(std::string_view text) const {
    std::vector<bool> found(literals.size(), false);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (std::size_t i : single_byte[bytes[at]]) found[i] = true;
      if (at + 1 >= text.size()) break;
      const std::size_t pair = bytes[at] << 8 | bytes[at + 1];
      if (!pair_starts[pair]) continue;
      for (std::size_t i : by_pair[pair]) {
        const std::string& literal = literals[i];
        if (!found[i] && literal.size() <= text.size() - at &&
            std::memcmp(literal.data(), bytes + at, literal.size()) == 0) {
          found[i] = true;
        }
      }
    }
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (found[i]) positions.push_back(i);
    }
    return positions;
  }
};

namespace {

// Every ASCII character that is not a letter, digit or underscore is escaped,
// which PCRE2 reads as that character literally; other characters cannot be
// special.
std::string escape_literal(const std::string& term) {
  std::string out;
  for (char c : term) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !std::isalnum(byte) && c != '_') out += '\\';
    out += c;
  }
  return out;
}

std::shared_ptr<const CompiledPattern> compile(const std::string& pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (code == nullptr) return nullptr;
  // JIT is an optimisation only; the interpreter gives the same answers.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return std::make_shared<const CompiledPattern>(code);
}

bool regex_search(const CompiledPattern& pattern, const std::string& text) {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(pattern.code, nullptr);
  if (data == nullptr) return false;
  // The text comes out of encode_utf8, so the UTF check can be skipped.
  const int rc = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                             0, PCRE2_NO_UTF_CHECK, data, nullptr);
  pcre2_match_data_free(data);
  return rc >= 0;
}

}  // namespace

MatcherSet::MatcherSet(std::vector<Matcher> matchers)
    : matchers_(std::move(matchers)),
      index_(matchers_.empty() ? nullptr : std::make_shared<const LiteralIndex>(matchers_)) {}

std::vector<std::size_t> MatcherSet::candidates(std::string_view normalised) const {
  return index_ ? index_->occurring_in(normalised) : std::vector<std::size_t>{};
}

std::string normalise_for_matching(const std::string& text) {
  // Lower-cased with white-space runs made single spaces, so phrases match
  // across the line breaks of the compacted screen text.
  return encode_utf8(collapse_spaces(to_lower(decode_utf8(text))));
}

bool matcher_matches(const Matcher& matcher, const std::string& normalised) {
  return matcher.kind == Matcher::Kind::sub ? normalised.find(matcher.pattern) != std::string::npos
                                            : regex_search(*matcher.compiled, normalised);
}

MatcherSet compile_matchers(const std::vector<std::string>& terms) {
  std::vector<Matcher> matchers;
  for (const std::string& raw : terms) {
    const std::u32string written = trim(decode_utf8(raw));
    if (written.empty()) continue;
    const std::u32string lowered = to_lower(written);
    Matcher matcher;
    matcher.term = encode_utf8(written);
    const bool phrase_or_domain = lowered.find_first_of(U". ") != std::u32string::npos;
    if (phrase_or_domain) {
      matcher.kind = Matcher::Kind::sub;
      matcher.pattern = encode_utf8(lowered);
    } else {
      matcher.kind = Matcher::Kind::re;
      matcher.pattern = (is_word_char(lowered.front()) ? "\\b" : "") +
                        escape_literal(encode_utf8(lowered)) +
                        (is_word_char(lowered.back()) ? "\\b" : "");
      matcher.compiled = compile(matcher.pattern);
      if (!matcher.compiled) continue;
    }
    matchers.push_back(std::move(matcher));
  }
  return MatcherSet(std::move(matchers));
}

std::optional<std::string> blacklist_hit(const std::string& text, const MatcherSet& matchers) {
  if (matchers.empty()) return std::nullopt;
  const std::string normalised = normalise_for_matching(text);
  // The candidates come in list order, so the first that matches is the
  // first matcher of the list that matches at all.
  for (std::size_t i : matchers.candidates(normalised)) {
    if (matcher_matches(matchers[i], normalised)) return matchers[i].term;
  }
  return std::nullopt;
}

std::optional<std::string> hit_context(const std::string& text, const std::string& term,
                                       int span) {
  if (text.empty() || term.empty()) return std::nullopt;
  const std::u32string spaced = collapse_spaces(decode_utf8(text));
  const std::u32string needle = to_lower(decode_utf8(term));
  // Simple case mapping keeps one code point for one, so a position in the
  // lowered text is the same position in the original.
  const size_t position = to_lower(spaced).find(needle);
  if (position == std::u32string::npos) return std::nullopt;
  const size_t reach = static_cast<size_t>(std::max(span, 0));
  const size_t start = position > reach ? position - reach : 0;
  const size_t end = std::min(spaced.size(), position + needle.size() + reach);
  std::u32string context = trim(spaced.substr(start, end - start));
  if (start > 0) context = U"\u2026" + context;
  if (end < spaced.size()) context += U"\u2026";
  return encode_utf8(context);
}

std::vector<std::string> parse_keyword_list(const std::string& content) {
  std::vector<std::string> terms;
  size_t start = 0;
  while (start <= content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = to_lower(trim(content.substr(start, end - start)));
    if (!line.empty() && line.front() != '#') terms.push_back(std::move(line));
    start = end + 1;
  }
  return terms;
}

std::vector<std::string> load_default_blacklist(const LogFn& log) {
  return load_default_blacklist(blacklist_path(), log);
}

std::vector<std::string> load_default_blacklist(const std::filesystem::path& path,
                                                const LogFn& log) {
  std::optional<std::string> content = read_text_file(path);
  if (!content) {
    if (log) log("blacklist.txt not found");
    return {};
  }
  // A byte-order mark left by a Windows editor would otherwise glue itself to
  // the first keyword.
  if (content->rfind("\xEF\xBB\xBF", 0) == 0) content->erase(0, 3);
  return parse_keyword_list(*content);
}

}  // namespace orbitkeeper
