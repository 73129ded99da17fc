#pragma once
// A notification service that records what it is asked to show, and can be
// told to have no backend or to refuse.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent/notifications/notifier.h"

namespace orbitkeeper::testing {

class FakeNotifier final : public Notifier {
 public:
  struct Shown {
    std::string title, body, url;
  };
  bool available() override { return has_backend; }
  std::optional<std::string> show(const std::string& title, const std::string& body,
                                  const std::string& url) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (refusal) return refusal;
    if (refused_titles.count(title)) return "refused " + title;
    shown.push_back({title, body, url});
    return std::nullopt;
  }
  std::vector<Shown> all() {
    std::lock_guard<std::mutex> lock(mutex);
    return shown;
  }

  bool has_backend = true;
  std::optional<std::string> refusal;  ///< set: every show fails with this text
  std::set<std::string> refused_titles;  ///< shows with these titles fail with "refused {title}"

 private:
  std::mutex mutex;
  std::vector<Shown> shown;
};

}  // namespace orbitkeeper::testing
