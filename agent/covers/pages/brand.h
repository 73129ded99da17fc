#pragma once
// The brand assets of the covers: the logo as an embedded image and the brand
// lockup (mark, word mark and an optional tag line).

#include <filesystem>
#include <optional>
#include <string>

namespace orbitkeeper {

/// The file as "data:image/png;base64,..." or the empty text when it cannot be
/// read. Pages are loaded without a base address, so the logo travels inside.
std::string read_logo_data_uri(const std::filesystem::path& file);

/// The shipped logo (logo_path()) as a data address, read on the first call
/// and kept for the whole run; a failed read is never retried. Thread-safe.
const std::string& logo_data_uri();

/// The brand lockup: the logo (or, when it cannot be read, the built-in mark
/// assets/brand.svg) beside the word mark, with the tag line under it when one
/// is given. The tag line is escaped for markup. A page that uses the lockup
/// puts assets/brand.css after shield_css().
std::string brand_html(const std::optional<std::string>& tagline = std::nullopt);

}  // namespace orbitkeeper
