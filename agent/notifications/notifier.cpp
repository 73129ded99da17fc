#include "agent/notifications/notifier.h"

#include <exception>

namespace orbitkeeper {

namespace {

std::string trim_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// A notice's id as the service sent it: text as is, a number in its text form.
std::optional<std::string> id_text(const Json& item) {
  auto it = item.find("id");
  if (it == item.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::string text_field(const Json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

std::optional<std::string> desktop_url(const std::optional<std::string>& base_url,
                                       const std::string& link,
                                       const std::optional<std::string>& note_id) {
  if (!base_url) return std::nullopt;
  std::string path, query, fragment;
  if (link.starts_with('/')) {
    std::string rest = link;
    if (auto hash = rest.find('#'); hash != std::string::npos) {
      fragment = rest.substr(hash + 1);
      rest.resize(hash);
    }
    if (auto question = rest.find('?'); question != std::string::npos) {
      query = rest.substr(question + 1);
      rest.resize(question);
    }
    path = rest;
  } else {
    path = "/app";
    fragment = link.starts_with('#') ? link.substr(1) : link;
  }
  if (note_id) query += (query.empty() ? "" : "&") + std::string("n=") + *note_id;
  std::string url = trim_trailing_slashes(*base_url) + path;
  if (!query.empty()) url += "?" + query;
  if (!fragment.empty()) url += "#" + fragment;
  return url;
}

bool deliver(Notifier* notifier, const std::string& title, const std::string& body,
             const std::string& /*identifier*/, const std::optional<std::string>& url,
             const LogFn& log) {
  if (notifier == nullptr || !notifier->available()) return false;
  std::optional<std::string> failure;
  try {
    failure = notifier->show(title.empty() ? APP_ID : title, body, url.value_or(""));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure) return true;
  if (log) log("notifications: could not deliver: " + *failure);
  return false;
}

int deliver_all(Notifier* notifier, const Json& items, const std::optional<std::string>& base_url,
                const LogFn& log) {
  if (!items.is_array() || items.empty()) return 0;
  if (notifier == nullptr || !notifier->available()) return 0;
  int shown = 0;
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    std::optional<std::string> id = id_text(item);
    std::optional<std::string> url = desktop_url(base_url, text_field(item, "link"), id);
    if (deliver(notifier, text_field(item, "title"), text_field(item, "body"), id.value_or(""),
                url, log)) {
      ++shown;
    }
  }
  return shown;
}

void report_status(Notifier* notifier, const LogFn& log) {
  if (!log) return;
  if (notifier != nullptr && notifier->available()) {
    log("notifications: toast backend ready");
  } else {
    log("notifications: no toast backend (no desktop notification service) — notices still "
        "appear in the dashboard bell");
  }
}

}  // namespace orbitkeeper
