#pragma once
// A small HTTP client: per-request time-outs, HTTPS with certificate
// verification, redirects never followed, status and body back. Never throws
// into callers: a transport failure is described in `error`. The request
// itself is the operating system's adapter's (libcurl on Linux, WinHTTP on
// Windows); the helpers around it are shared.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"

namespace orbitkeeper {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  ///< sent as is; set a Content-Type header with it
  double timeout_seconds = 20;
};

struct HttpResponse {
  long status = 0;                            ///< 0 when no answer arrived
  std::string body;
  std::map<std::string, std::string> headers; ///< names lower-cased; the last value wins
  std::string error;                          ///< empty when an answer arrived

  bool answered() const { return error.empty(); }
  /// The header's value, or nullopt. name must be lower case.
  std::optional<std::string> header(const std::string& name) const;
};

/// Performs one request. Any thread. Implemented by the adapter.
HttpResponse http_request(const HttpRequest& request);

/// A request with a JSON body (Content-Type: application/json) and Accept: application/json.
HttpRequest json_request(const std::string& method, const std::string& url, const Json& body,
                         double timeout_seconds);

/// Percent-encodes every byte outside the unreserved set, for one path segment or query value.
std::string url_encode(const std::string& text);

/// The text with trailing '/' characters removed.
std::string strip_trailing_slashes(std::string url);

}  // namespace orbitkeeper
