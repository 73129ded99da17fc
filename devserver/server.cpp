#include "devserver/server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "devserver/accounts.h"
#include "devserver/app_page.h"
#include "devserver/classify.h"
#include "devserver/devices.h"
#include "devserver/domains.h"
#include "devserver/handler.h"
#include "devserver/journal.h"
#include "devserver/meter.h"
#include "devserver/missions.h"
#include "devserver/request_log.h"
#include "devserver/rules.h"
#include "devserver/scenario.h"
#include "devserver/seed.h"
#include "devserver/time_limits.h"

namespace orbitkeeper::devserver {

namespace {

// Screens arrive as Base64 JPEGs of a few hundred kilobytes; anything far larger is refused.
constexpr size_t PAYLOAD_MAX = 16 * 1024 * 1024;

// Whether a Host header names this machine. A page on another site whose name
// is pointed at 127.0.0.1 (DNS rebinding) reaches the service with that
// site's name as the Host, and is refused.
bool names_this_machine(const std::string& host_header) {
  std::string name = host_header;
  // The port goes: "[::1]:4280" → "[::1]", "localhost:4280" → "localhost".
  const size_t port = name.rfind(':');
  if (port != std::string::npos && name.find(']', port) == std::string::npos) name.resize(port);
  name = lower(name);
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

void register_all(httplib::Server& s, Service& svc) {
  register_auth_routes(s, svc);
  register_device_routes(s, svc);
  register_classify_routes(s, svc);
  register_rule_routes(s, svc);
  register_meter_routes(s, svc);
  register_time_limit_routes(s, svc);
  register_mission_routes(s, svc);
  register_domain_routes(s, svc);
  register_journal_routes(s, svc);
  // Without it, /__scenario/ answers 404 like any other unknown path.
  if (svc.options.scenario) register_scenario_routes(s, svc);
  register_app_page(s, svc);
}

}  // namespace

DevServer::DevServer(const Options& options)
    : service_(std::make_unique<Service>(options)), server_(std::make_unique<httplib::Server>()) {
  if (!options.seed_path.empty()) seeded_ = apply_seed(*service_, options.seed_path);
  Service& svc = *service_;
  register_all(*server_, svc);
  server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (names_this_machine(req.get_header_value("Host"))) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("{\"error\": \"the Host must name this machine\"}", "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });
  server_->set_payload_max_length(PAYLOAD_MAX);
  server_->set_read_timeout(10, 0);
  // Handlers catch their own failures; this is the last guard for anything thrown outside them.
  server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("{\"error\": \"internal error\"}", "application/json");
  });
  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty())
      res.set_content(res.status == 404 ? "{\"error\": \"no such endpoint\"}"
                                        : "{\"error\": \"HTTP " + std::to_string(res.status) + "\"}",
                      "application/json");
  });
  // The journal of requests the scenario interface lists; its own calls are left
  // out. It is written before the response goes out (the logger runs after), so
  // a client that has its answer always finds its request listed.
  server_->set_post_routing_handler([&svc](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind(SCENARIO_PREFIX, 0) == 0) return;
    svc.record_request(record_of(req, res, svc.now()));
  });
}

DevServer::~DevServer() { stop(); }

void DevServer::bind() {
  const std::string host = "127.0.0.1";
  int requested = service_->options.port;
  if (requested == 0) {
    port_ = server_->bind_to_any_port(host);
  } else {
    port_ = server_->bind_to_port(host, requested) ? requested : -1;
  }
  if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(requested));
}

int DevServer::start() {
  bind();
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return port_;
}

void DevServer::stop() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace orbitkeeper::devserver
