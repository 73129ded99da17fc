#pragma once
// How every endpoint is written: a function from a Call to a JSON reply, run
// under the service lock and inside one database transaction by `guarded`,
// which turns an ApiError, a JSON type error or anything else thrown into an
// error reply and rolls back whatever the endpoint had written. Nothing a
// client sends reaches past a handler as an exception, so a refused request
// changes nothing and never ends the process. The field readers every
// endpoint checks its body with are in fields.h.

#include <httplib.h>

#include <functional>
#include <string>

#include "common/json.h"
#include "devserver/fields.h"
#include "devserver/service.h"

namespace orbitkeeper::devserver {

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

}  // namespace orbitkeeper::devserver
