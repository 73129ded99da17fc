/*
 * Implements the JSON helpers: parsing that never throws, ASCII serialisation, whole-file reads,
 * and file writes that throw on failure. Writes can be owner-only, or go through a temporary file
 * that is renamed over the target. Typed member reads turn absent, null or mistyped values into
 * nullopt. The atomic writer builds on the plain writer, which uses the platform's
 * restrict_to_owner and replace_file.
 */
#include "common/json.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "common/platform.h"

namespace orbitkeeper {

std::optional<Json> parse_json(const std::string& text) {
  // With exceptions off, malformed text gives a discarded value instead of a throw, and that is
  // the only nullopt case.
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::optional<Json> parse_json_object(const std::string& text) {
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

std::string dump_ascii(const Json& value) {
  // Indent -1 gives compact output on one line, and replace swaps invalid UTF-8 for the
  // replacement character instead of throwing.
  return value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // bad() catches a read error partway through; an empty file still returns an empty string, not
  // nullopt.
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

std::optional<Json> read_json_object_file(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  return parse_json_object(*text);
}

void write_text_file(const std::filesystem::path& path, const std::string& text, bool owner_only) {
  if (owner_only) {
    // Create (or keep) the file empty and narrow it before any secret is
    // written, so the content is never readable by others, not even briefly.
    { std::ofstream touch(path, std::ios::binary | std::ios::app); }
    restrict_to_owner(path);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("could not open " + path.string());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // The stream is checked after close, so a failed final flush also throws.
  if (!out) throw std::runtime_error("could not write " + path.string());
}

void write_text_file_atomic(const std::filesystem::path& path, const std::string& text,
                            bool owner_only) {
  std::filesystem::path tmp = path;
  // The temporary sits beside the target, so the replace stays within one folder.
  tmp += ".tmp";
  write_text_file(tmp, text, owner_only);
  std::string failure;
  if (!replace_file(tmp, path, failure)) {
    std::error_code ec;
    // A removal error is ignored, so the thrown error reports the failed replace.
    std::filesystem::remove(tmp, ec);
    throw std::runtime_error("could not replace " + path.string() + ": " + failure);
  }
}

std::optional<std::string> json_string(const Json& obj, const std::string& key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> json_number(const Json& obj, const std::string& key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  // Integer and floating JSON numbers both come back as double.
  return it->get<double>();
}

std::optional<bool> json_bool(const Json& obj, const std::string& key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

bool json_truth(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

bool json_has(const Json& obj, const std::string& key) {
  // Unlike the typed readers, this counts a member holding null as present.
  return obj.is_object() && obj.contains(key);
}

}  // namespace orbitkeeper
