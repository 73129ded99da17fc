/*
 * Maps page addresses under the program's resource scheme to font files. resolve_page_resource
 * strips the fonts prefix, accepts only a plain file name with a known font extension, and answers
 * the file in the given folder with its media type. font_url builds the matching address.
 */
#include "agent/covers/page_resources.h"

#include <algorithm>
#include <array>
#include <utility>

namespace orbitkeeper {

namespace {

constexpr std::string_view FONTS_FOLDER = "fonts/";

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> FONT_TYPES{{
    {".woff2", "font/woff2"},
    {".otf", "font/otf"},
    {".ttf", "font/ttf"},
}};

std::string fonts_prefix() { return std::string(PAGE_RESOURCE_SCHEME) + "://" + std::string(FONTS_FOLDER); }

// A name that stays inside its folder whatever the file system: no separator,
// no escape ("%2e%2e" never decodes into ".."), no "." or ".." and no hidden file.
bool plain_file_name(std::string_view name) {
  // Example: "../a.ttf" fails on its leading dot, and "a%2f.ttf" or "a/b.ttf" fail on the
  // character check.
  if (name.empty() || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

}  // namespace

std::string font_url(std::string_view file) { return fonts_prefix() + std::string(file); }

std::optional<PageResource> resolve_page_resource(std::string_view uri, const std::filesystem::path& fonts_dir) {
  const std::string prefix = fonts_prefix();
  // The prefix match is case-sensitive, so a different case of the scheme or folder names nothing.
  if (!uri.starts_with(prefix)) return std::nullopt;
  const std::string_view name = uri.substr(prefix.size());
  if (!plain_file_name(name)) return std::nullopt;
  for (const auto& [extension, mime_type] : FONT_TYPES) {
    // The extension must follow at least one character, and it is matched case-sensitively.
    // "x.woff2" maps to font/woff2; "X.TTF" gives nullopt.
    if (name.size() > extension.size() && name.ends_with(extension)) {
      return PageResource{fonts_dir / std::string(name), std::string(mime_type)};
    }
  }
  return std::nullopt;
}

}  // namespace orbitkeeper
