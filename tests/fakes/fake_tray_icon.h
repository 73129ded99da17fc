/*
 * Records tray calls behind one mutex: each set_menu call is appended, so publications() counts
 * them, while the image and title keep only the latest value.
 */
#pragma once
// A tray icon that records what it was given: every menu published, the
// image and the title.

#include <mutex>
#include <string>
#include <vector>

#include "agent/tray/tray_icon.h"

namespace orbitkeeper::testing {

class FakeTrayIcon final : public TrayIcon {
 public:
  void set_menu(std::vector<MenuItem> menu) override {
    std::lock_guard<std::mutex> lock(mutex_);
    menus_.push_back(std::move(menu));
  }
  void set_image(TrayImage image) override {
    std::lock_guard<std::mutex> lock(mutex_);
    image_ = image;
  }
  void set_title(const std::string& title) override {
    std::lock_guard<std::mutex> lock(mutex_);
    title_ = title;
  }
  size_t publications() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return menus_.size();
  }
  std::vector<MenuItem> last_menu() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Before any menu is published this returns an empty menu instead of calling back() on an
    // empty vector.
    return menus_.empty() ? std::vector<MenuItem>{} : menus_.back();
  }
  TrayImage image() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return image_;
  }
  std::string title() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return title_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<MenuItem>> menus_;
  // Starts at kBase, so a test can check the image before the agent ever sets one.
  TrayImage image_ = TrayImage::kBase;
  std::string title_;
};

}  // namespace orbitkeeper::testing
