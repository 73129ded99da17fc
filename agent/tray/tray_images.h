#pragma once
// The tray icon's four images (32 × 32 with alpha): the base made from the
// shipped icon, and the flash, warning and error tints composited over it.

#include <filesystem>
#include <map>
#include <string>

#include "agent/tray/tray_icon.h"

namespace orbitkeeper {

/// Writes the four images as PNG files into folder and names them. A missing
/// or unreadable icon gives an orange disc as the base. Empty, with failure
/// set, only when the images cannot be made or written at all.
std::map<TrayImage, std::filesystem::path> write_tray_images(const std::filesystem::path& icon,
                                                             const std::filesystem::path& folder,
                                                             std::string& failure);

}  // namespace orbitkeeper
