#pragma once
// The program's own files that pages load (the two faces), under an address
// scheme of the program's: the web-view host serves it from the resource
// folder, so a page asks nothing of the network and a stalled or absent
// network never holds up its first paint.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orbitkeeper {

/// The scheme of page resources; the host answers it from the fonts folder.
inline constexpr const char* PAGE_RESOURCE_SCHEME = "orbitkeeper-resource";

/// The address of a shipped font file, "orbitkeeper-resource://fonts/" + file.
std::string font_url(std::string_view file);

/// A shipped file that a page may load, with its media type.
struct PageResource {
  std::filesystem::path file;
  std::string mime_type;
};

/// The file in fonts_dir that the address names, or nullopt when it names
/// none: only "orbitkeeper-resource://fonts/" followed by a plain file name
/// (letters, digits, ".", "-" and "_", not starting with ".") of a font
/// (.woff2, .otf or .ttf) is answered, so no address reaches outside the
/// fonts folder. Whether the file exists is the caller's to find out.
std::optional<PageResource> resolve_page_resource(std::string_view uri,
                                                  const std::filesystem::path& fonts_dir);

}  // namespace orbitkeeper
