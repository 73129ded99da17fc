#pragma once
// How every endpoint is written: a function from a Call to a JSON reply, run
// under the service lock and inside one database transaction by `guarded`,
// which turns an ApiError, a JSON type error or anything else thrown into an
// error reply and rolls back whatever the endpoint had written. Nothing a
// client sends reaches past a handler as an exception, so a refused request
// changes nothing and never ends the process.

#include <httplib.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/json.h"
#include "devserver/service.h"

namespace orbitkeeper::devserver {

/// A refusal with its status; `extra` fields join the `error` text in the body.
struct ApiError : std::runtime_error {
  ApiError(int status, const std::string& message, Json extra = Json::object())
      : std::runtime_error(message), status(status), extra(std::move(extra)) {}
  int status;
  Json extra;
};

struct Call {
  const httplib::Request& req;
  httplib::Response& res;
  Service& svc;
  int status = 200;

  /// The body as a JSON object; an empty body counts as {}. 400 otherwise.
  Json body() const;
  /// The account of the bearer token; 401 when the header is missing or the token unknown.
  Account account() const;
  /// The bearer token as sent ("" when absent).
  std::string bearer() const;
  /// The X-Device-Id header ("" when absent).
  std::string device_id() const;
};

using Endpoint = std::function<Json(Call&)>;
/// Wraps an endpoint: a scripted fault for the path first (delay, then maybe a
/// status instead of the endpoint), then the endpoint in one transaction; JSON reply (a string reply is served as an HTML page), status
/// from the Call, errors as {"error": text}.
httplib::Server::Handler guarded(Service& svc, Endpoint endpoint);

/// Field readers that refuse a wrong type with 400, naming the field.
std::string need_string(const Json& obj, const std::string& key);
std::optional<std::string> opt_string(const Json& obj, const std::string& key);
double need_number(const Json& obj, const std::string& key);
std::optional<double> opt_number(const Json& obj, const std::string& key);
std::optional<bool> opt_bool(const Json& obj, const std::string& key);
/// A list of strings (absent or null → empty).
std::vector<std::string> opt_string_list(const Json& obj, const std::string& key);

/// Length of UTF-8 text in characters (code points), the unit every length limit uses.
size_t char_count(std::string_view text);
/// The first max_chars characters of text (never splits a character).
std::string cut_chars(const std::string& text, size_t max_chars);
/// 400 naming the field when text is longer than max_chars characters.
void check_chars(const std::string& text, size_t max_chars, const std::string& field);

/// Lower-cased ASCII copy.
std::string lower(std::string text);

}  // namespace orbitkeeper::devserver
