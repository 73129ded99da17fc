#include "devserver/handler.h"

#include <chrono>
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

}  // namespace orbitkeeper::devserver
