#pragma once
// The clean-line vocabulary: hashes of screen lines the service's model has
// already judged clean under the current rules, kept per screen (application,
// or site inside a browser), so later text triages can withhold them.
//
// Only the scan-loop thread uses it; there is no lock.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/log.h"

namespace orbitkeeper {

inline constexpr int VOCAB_ANCHOR_LINES = 3;
inline constexpr int VOCAB_MIN_SAVING_CHARS = 600;
inline constexpr std::size_t VOCAB_MAX_HASHES = 40000;
inline constexpr std::size_t VOCAB_MAX_BUCKETS = 32;

/// The line with every run of Unicode white space collapsed to one space,
/// trimmed and lower-cased; empty for a blank line.
std::string normalise_line(const std::string& line);

/// The first 16 lower-case hexadecimal digits of the SHA-256 of the
/// normalised line's UTF-8 bytes (invalid bytes replaced).
std::string line_hash(const std::string& line);

/// The bucket of a screen: the normalised application name and site joined by "|".
std::string vocab_bucket(const std::string& app, const std::string& site);

/// What a triage sends: the text, the hashes of the lines in it, and how many
/// known-clean lines were withheld (0 when the text goes unchanged).
struct PreparedText {
  std::string text;
  std::vector<std::string> sent_hashes;
  int withheld = 0;
};

/// One bucket and its line hashes.
using VocabBucket = std::pair<std::string, std::unordered_set<std::string>>;

class LineVocabulary {
 public:
  /// Loads the store from path; a missing or unreadable file is an empty store.
  explicit LineVocabulary(std::filesystem::path path, LogFn log = {});

  /// The text with lines known clean for bucket withheld, when that saves at
  /// least VOCAB_MIN_SAVING_CHARS characters; the first VOCAB_ANCHOR_LINES
  /// non-blank lines are always kept.
  PreparedText prepare(const std::string& text, const std::string& bucket) const;

  /// Adopts the service's epoch; a different one empties the store.
  /// Anything but a non-empty text is ignored.
  void sync_epoch(const std::optional<std::string>& new_epoch);

  /// Adds a clean scan's line hashes to bucket, which becomes the most
  /// recently learned; only under the stored epoch and while the store holds
  /// fewer than VOCAB_MAX_HASHES hashes.
  void learn(const std::optional<std::string>& under_epoch, const std::string& bucket,
             const std::vector<std::string>& sent_hashes);

  std::size_t total_hashes() const;

  /// Writes the store atomically; a failure is logged and otherwise ignored.
  void save();

  std::optional<std::string> epoch;
  /// Least recently learned first.
  std::vector<VocabBucket> buckets;

 private:
  void load();
  const VocabBucket* find_bucket(const std::string& key) const;

  std::filesystem::path path_;
  LogFn log_;
};

}  // namespace orbitkeeper
