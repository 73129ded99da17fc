#pragma once
// The port to the notification-area icon: an image, a title (tooltip) and a
// menu, each replaceable from any thread.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agent/tray/tray_menu.h"

namespace orbitkeeper {

enum class TrayImage { kBase, kFlash, kWarning, kError };

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  /// Publishes a new menu; the shell shows whichever was published last.
  /// Menu actions run on the toolkit's thread. Any thread; never throws.
  virtual void set_menu(std::vector<MenuItem> menu) = 0;
  /// Any thread; never throws.
  virtual void set_image(TrayImage image) = 0;
  /// Any thread; never throws.
  virtual void set_title(const std::string& title) = 0;
};

struct TrayIconSpec {
  std::string name;                                    ///< "Orbitkeeper"
  std::map<TrayImage, std::filesystem::path> images;   ///< 32 × 32 PNG files
  TrayImage image = TrayImage::kBase;
  std::string title;
  std::vector<MenuItem> menu;
};

/// Makes the icon, or answers nullptr with failure set to why not (no
/// toolkit loop, no tray facility). Any thread.
using TrayIconFactory = std::function<std::unique_ptr<TrayIcon>(const TrayIconSpec&, std::string& failure)>;

}  // namespace orbitkeeper
