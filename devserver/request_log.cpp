/*
 * Builds the journal entry for a request: method, path, a query rebuilt from the parsed
 * parameters, headers and the body. Secrets are replaced by markers along the way. The body is
 * parsed only after it passes the same nesting check used for request bodies, and then redact
 * walks it recursively.
 */
#include "devserver/request_log.h"

#include "devserver/handler.h"
#include "devserver/request_body.h"

namespace orbitkeeper::devserver {

namespace {

const char* REDACTED = "[redacted]";

// Keys whose values are secrets wherever they appear in a body or a query.
bool secret_key(const std::string& key) {
  std::string k = lower(key);
  // The match is a case-insensitive substring, so keys such as "accessToken" or "newPassword" are
  // caught.
  return k.find("password") != std::string::npos || k.find("token") != std::string::npos ||
         k.find("secret") != std::string::npos;
}

bool secret_header(const std::string& name) {
  std::string n = lower(name);
  return n == "authorization" || n == "cookie" || n == "proxy-authorization";
}

bool image_key(const std::string& key) {
  std::string k = lower(key);
  // Any key ending in "base64", such as "image_base64", is treated as an image.
  return k.size() >= 6 && k.compare(k.size() - 6, 6, "base64") == 0;
}

// Depth is bounded by the nesting cap the body passed before it was parsed.
void redact(Json& value) {
  if (value.is_array()) {
    for (auto& item : value) redact(item);
    return;
  }
  if (!value.is_object()) return;
  for (auto& [key, item] : value.items()) {
    // The secret check comes before the image check. A null secret value is left as null.
    if (secret_key(key) && !item.is_null()) {
      item = REDACTED;
    } else if (image_key(key) && item.is_string()) {
      // The image is replaced by its length in characters. For example, a 1200-character string
      // becomes "[image, 1200 characters]".
      item = "[image, " + std::to_string(item.get_ref<const std::string&>().size()) + " characters]";
    } else {
      redact(item);
    }
  }
}

}  // namespace

Json journal_body(std::string_view body) {
  if (body.empty()) return nullptr;
  // Text that nests too deep or does not parse falls through to the marker that gives only its
  // length.
  if (nesting_within(body)) {
    if (auto parsed = parse_json(std::string(body))) {
      redact(*parsed);
      return *parsed;
    }
  }
  return "[unparsed body, " + std::to_string(body.size()) + " bytes]";
}

RecordedRequest record_of(const httplib::Request& req, const httplib::Response& res, double at) {
  RecordedRequest r;
  r.at = at;
  r.method = req.method;
  r.path = req.path;
  for (const auto& [k, v] : req.params)
    r.query += (r.query.empty() ? "" : "&") + k + "=" + (secret_key(k) ? REDACTED : v);
  for (const auto& [k, v] : req.headers) r.headers[k] = secret_header(k) ? REDACTED : v;
  r.body = journal_body(req.body);
  r.status = res.status;
  return r;
}

}  // namespace orbitkeeper::devserver
