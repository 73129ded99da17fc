#pragma once
// JSON helpers shared by every program. Replies and files keep their key order
// (ordered_json), and "absent" stays distinguishable from "null".

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orbitkeeper {

using Json = nlohmann::ordered_json;

/// Parses text; nullopt when it is not JSON. Never throws.
std::optional<Json> parse_json(const std::string& text);

/// Parses text; nullopt unless it is a JSON object. Never throws.
std::optional<Json> parse_json_object(const std::string& text);

/// Serialises with non-ASCII characters escaped, so the bytes are ASCII.
/// Invalid UTF-8 is replaced rather than thrown on.
std::string dump_ascii(const Json& value);

/// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

/// Reads and parses a JSON object file; nullopt when missing, unreadable or not an object.
std::optional<Json> read_json_object_file(const std::filesystem::path& path);

/// Writes the file whole (plain overwrite). With owner_only the file is created
/// readable and writable by its owner only. Throws std::runtime_error on failure:
/// callers that must not fail catch it.
void write_text_file(const std::filesystem::path& path, const std::string& text,
                     bool owner_only = false);

/// Writes to "<path>.tmp" and renames it over path in one step; with
/// owner_only the file is its owner's alone, as in write_text_file. Throws on
/// failure.
void write_text_file_atomic(const std::filesystem::path& path, const std::string& text,
                            bool owner_only = false);

/// Typed reads of one member: nullopt when the key is absent, null, or of another type.
std::optional<std::string> json_string(const Json& obj, const std::string& key);
std::optional<double> json_number(const Json& obj, const std::string& key);
std::optional<bool> json_bool(const Json& obj, const std::string& key);

/// Truthiness as the service's flags are read: false, 0, "", [], {} and null
/// are false, anything else true.
bool json_truth(const Json& value);

/// Whether obj is an object holding key (null values included).
bool json_has(const Json& obj, const std::string& key);

}  // namespace orbitkeeper
