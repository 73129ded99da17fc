#pragma once
// Desktop notifications.

#include <string>

namespace orbitkeeper {

class Notifier {
 public:
  virtual ~Notifier() = default;
  /// Shows a notification; one with the same tag replaces the earlier one.
  /// Logs its own failures and never throws. Any thread.
  virtual void notify(const std::string& title, const std::string& body, const std::string& tag,
                      const std::string& link = "") = 0;
};

}  // namespace orbitkeeper
