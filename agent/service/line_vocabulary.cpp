#include "agent/service/line_vocabulary.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include <utf8proc.h>

#include "common/text/unicode_text.h"
#include "common/digest.h"
#include "common/json.h"

namespace orbitkeeper {

namespace {

std::string normalise_decoded(const std::u32string& line) {
  return encode_utf8(to_lower(trim(collapse_spaces(line))));
}

// White space by the same rule as is_space, for the ASCII range.
bool is_ascii_space(unsigned char byte) {
  return (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x20);
}

// The normalised line and its length in characters. Screen text is mostly
// ASCII, and an ASCII line is normalised byte by byte without decoding it;
// any other line takes the Unicode path.
std::pair<std::string, std::size_t> normalise_counting(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  bool pending_space = false;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::u32string decoded = decode_utf8(std::string(line));
      return {normalise_decoded(decoded), decoded.size()};
    }
    if (is_ascii_space(byte)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
  }
  return {std::move(out), line.size()};
}

// The line without its trailing white space, cut at a code-point boundary so
// the bytes before it are left exactly as they were.
std::string_view rstrip(std::string_view line) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(line.data());
  const auto size = static_cast<utf8proc_ssize_t>(line.size());
  utf8proc_ssize_t pos = 0;
  utf8proc_ssize_t keep = 0;
  while (pos < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes + pos, size - pos, &cp);
    bool space = false;
    if (used <= 0) {
      used = 1;  // an invalid byte is kept: it is not white space
    } else {
      space = is_space(static_cast<char32_t>(cp));
    }
    pos += used;
    if (!space) keep = pos;
  }
  return line.substr(0, static_cast<std::size_t>(keep));
}

std::string marker_line(int withheld) {
  return "[Orbitkeeper: " + std::to_string(withheld) +
         " lines already judged safe under these rules, omitted]";
}

}  // namespace

std::string normalise_line(const std::string& line) { return normalise_counting(line).first; }

std::string line_hash(const std::string& line) { return sha256_hex16(normalise_line(line)); }

std::string vocab_bucket(const std::string& app, const std::string& site) {
  return normalise_line(app) + "|" + normalise_line(site);
}

LineVocabulary::LineVocabulary(std::filesystem::path path, LogFn log)
    : path_(std::move(path)), log_(std::move(log)) {
  load();
}

const VocabBucket* LineVocabulary::find_bucket(const std::string& key) const {
  for (const auto& bucket : buckets) {
    if (bucket.first == key) return &bucket;
  }
  return nullptr;
}

std::size_t LineVocabulary::total_hashes() const {
  std::size_t total = 0;
  for (const auto& bucket : buckets) total += bucket.second.size();
  return total;
}

PreparedText LineVocabulary::prepare(const std::string& text, const std::string& bucket) const {
  const VocabBucket* found = find_bucket(bucket);
  const bool may_withhold = epoch && found && !found->second.empty();

  struct Kept {
    std::string_view line;
    bool blank;
  };
  std::vector<Kept> kept;
  std::vector<std::string> all_hashes;
  std::vector<std::string> kept_hashes;
  int anchors = 0;
  int withheld = 0;
  std::size_t saving = 0;

  std::string_view rest(text);
  while (true) {
    const std::size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    const auto [normalised, chars] = normalise_counting(line);
    if (normalised.empty()) {
      kept.push_back({line, true});
    } else {
      std::string hash = sha256_hex16(normalised);
      all_hashes.push_back(hash);
      if (anchors < VOCAB_ANCHOR_LINES) {
        ++anchors;
        kept.push_back({line, false});
        kept_hashes.push_back(std::move(hash));
      } else if (may_withhold && found->second.count(hash) > 0) {
        ++withheld;
        saving += chars + 1;
      } else {
        kept.push_back({line, false});
        kept_hashes.push_back(std::move(hash));
      }
    }
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }

  if (withheld == 0 || saving < static_cast<std::size_t>(VOCAB_MIN_SAVING_CHARS)) {
    return {text, std::move(all_hashes), 0};
  }
  // Trailing white space goes: blank lines at the end, then the last line's tail.
  while (!kept.empty() && kept.back().blank) kept.pop_back();
  PreparedText prepared;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) prepared.text += '\n';
    prepared.text += i + 1 == kept.size() ? rstrip(kept[i].line) : kept[i].line;
  }
  prepared.text += '\n';
  prepared.text += marker_line(withheld);
  prepared.sent_hashes = std::move(kept_hashes);
  prepared.withheld = withheld;
  return prepared;
}

void LineVocabulary::sync_epoch(const std::optional<std::string>& new_epoch) {
  if (!new_epoch || new_epoch->empty() || new_epoch == epoch) return;
  if (epoch && log_) log_("rules changed — line vocabulary reset");
  epoch = new_epoch;
  buckets.clear();
  save();
}

void LineVocabulary::learn(const std::optional<std::string>& under_epoch, const std::string& bucket,
                           const std::vector<std::string>& sent_hashes) {
  if (sent_hashes.empty() || !under_epoch || under_epoch != epoch) return;
  // A full store stops learning until the next epoch empties it; evicting to
  // make room would churn the file on every scan.
  if (total_hashes() >= VOCAB_MAX_HASHES) return;

  VocabBucket taken{bucket, {}};
  auto it = std::find_if(buckets.begin(), buckets.end(),
                         [&](const VocabBucket& b) { return b.first == bucket; });
  if (it != buckets.end()) {
    taken = std::move(*it);
    buckets.erase(it);
  }
  const std::size_t before = taken.second.size();
  taken.second.insert(sent_hashes.begin(), sent_hashes.end());
  const bool grew = taken.second.size() > before;
  buckets.push_back(std::move(taken));
  while (buckets.size() > VOCAB_MAX_BUCKETS) buckets.erase(buckets.begin());
  if (grew) save();
}

void LineVocabulary::load() {
  epoch.reset();
  buckets.clear();
  std::optional<Json> file = read_json_object_file(path_);
  if (!file) return;
  auto stored_epoch = file->find("epoch");
  auto stored_buckets = file->find("buckets");
  if (stored_epoch == file->end() || !stored_epoch->is_string() ||
      stored_buckets == file->end() || !stored_buckets->is_object()) {
    return;
  }
  epoch = stored_epoch->get<std::string>();
  for (const auto& [key, hashes] : stored_buckets->items()) {
    if (!hashes.is_array()) continue;
    VocabBucket bucket{key, {}};
    for (const auto& hash : hashes) {
      if (hash.is_string()) bucket.second.insert(hash.get<std::string>());
    }
    buckets.push_back(std::move(bucket));
  }
}

void LineVocabulary::save() {
  try {
    Json file = Json::object();
    file["epoch"] = epoch ? Json(*epoch) : Json(nullptr);
    Json stored = Json::object();
    for (const auto& [key, hashes] : buckets) {
      std::vector<std::string> sorted(hashes.begin(), hashes.end());
      std::sort(sorted.begin(), sorted.end());
      stored[key] = sorted;
    }
    file["buckets"] = std::move(stored);
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    write_text_file_atomic(path_, dump_ascii(file));
  } catch (const std::exception& e) {
    if (log_) log_(std::string("line vocabulary save failed: ") + e.what());
  }
}

}  // namespace orbitkeeper
