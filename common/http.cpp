/*
 * Shared request helpers around the adapter's http_request: a header lookup on an answer, a
 * builder for JSON requests, percent-encoding for one path segment or query value, and
 * trailing-slash trimming.
 */
#include "common/http.h"

#include <algorithm>
#include <cctype>

namespace orbitkeeper {

std::optional<std::string> HttpResponse::header(const std::string& name) const {
  // The lookup is exact: headers are stored lower-cased, so a mixed-case name finds nothing.
  auto it = headers.find(name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

HttpRequest json_request(const std::string& method, const std::string& url, const Json& body,
                         double timeout_seconds) {
  HttpRequest request;
  request.method = method;
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  request.body = dump_ascii(body);
  request.timeout_seconds = timeout_seconds;
  return request;
}

std::string url_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble picks the first hex digit and the low nibble the second, so a space (0x20)
      // becomes %20.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string strip_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace orbitkeeper
