#include "devserver/handler.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <thread>

#include "devserver/accounts.h"
#include "devserver/request_body.h"

namespace orbitkeeper::devserver {

Json Call::body() const {
  ParsedBody parsed = parse_request_body(req.body);
  if (!parsed.json) throw ApiError(400, parsed.error);
  return std::move(*parsed.json);
}

std::string Call::bearer() const {
  std::string auth = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  if (auth.size() <= prefix.size() || auth.compare(0, prefix.size(), prefix) != 0) return "";
  return auth.substr(prefix.size());
}

Account Call::account() const {
  std::string token = bearer();
  if (token.empty()) throw ApiError(401, "missing bearer token");
  auto acct = account_for_token(svc.db, token);
  if (!acct) throw ApiError(401, "token refused");
  return *acct;
}

std::string Call::device_id() const { return req.get_header_value("X-Device-Id"); }

httplib::Server::Handler guarded(Service& svc, Endpoint endpoint) {
  return [&svc, endpoint](const httplib::Request& req, httplib::Response& res) {
    // A scripted fault waits outside the service lock, so a slow path holds up nothing else.
    if (auto fault = svc.take_fault(req.path)) {
      if (fault->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
      if (fault->status != 0) {
        res.status = fault->status;
        res.set_content(dump_ascii(Json{{"error", "injected fault"}}), "application/json");
        return;
      }
    }
    Json reply;
    int status = 200;
    {
      std::lock_guard lock(svc.mu);
      Call call{req, res, svc};
      try {
        // Every write of one request lands together or not at all.
        Transaction tx(svc.db);
        reply = endpoint(call);
        tx.commit();
        status = call.status;
      } catch (const ApiError& e) {
        status = e.status;
        reply = Json{{"error", e.what()}};
        for (auto& [k, v] : e.extra.items()) reply[k] = v;
      } catch (const nlohmann::json::exception& e) {
        // A field of an unexpected type that a handler read without a checked reader.
        status = 400;
        reply = Json{{"error", std::string("malformed request: ") + e.what()}};
      } catch (const std::exception& e) {
        status = 500;
        reply = Json{{"error", std::string("internal error: ") + e.what()}};
      }
    }
    res.status = status;
    // An endpoint that answers with text is a page.
    if (reply.is_string()) {
      res.set_content(reply.get<std::string>(), "text/html; charset=utf-8");
      return;
    }
    res.set_content(dump_ascii(reply), "application/json");
  };
}

std::string need_string(const Json& obj, const std::string& key) {
  auto v = opt_string(obj, key);
  if (!v) throw ApiError(400, "`" + key + "` must be a text");
  return *v;
}

std::optional<std::string> opt_string(const Json& obj, const std::string& key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ApiError(400, "`" + key + "` must be a text");
  return it->get<std::string>();
}

double need_number(const Json& obj, const std::string& key) {
  auto v = opt_number(obj, key);
  if (!v) throw ApiError(400, "`" + key + "` must be a number");
  return *v;
}

std::optional<double> opt_number(const Json& obj, const std::string& key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw ApiError(400, "`" + key + "` must be a number");
  double v = it->get<double>();
  if (!std::isfinite(v)) throw ApiError(400, "`" + key + "` must be a finite number");
  return v;
}

std::optional<bool> opt_bool(const Json& obj, const std::string& key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw ApiError(400, "`" + key + "` must be true or false");
  return it->get<bool>();
}

std::vector<std::string> opt_string_list(const Json& obj, const std::string& key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_array()) throw ApiError(400, "`" + key + "` must be a list of texts");
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) throw ApiError(400, "`" + key + "` must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;  // every byte but continuation bytes
  return n;
}

std::string cut_chars(const std::string& text, size_t max_chars) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == max_chars) return text.substr(0, i);
  }
  return text;
}

void check_chars(const std::string& text, size_t max_chars, const std::string& field) {
  if (char_count(text) > max_chars)
    throw ApiError(400, "`" + field + "` is longer than " + std::to_string(max_chars) + " characters");
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace orbitkeeper::devserver
