// The dashboard stand-in. It shows an account's devices and log rows (window
// titles among them), so it asks for that account's login first: a request
// with the account's bearer token gets the page, any other gets a login form
// that posts the e-mail and password back here. Nothing is kept between
// requests (no cookie, no session): each posted form is checked afresh. The
// password is read from the form's body only, never from the address, which
// ends up in histories, logs and the request journal.

#include "devserver/app_page.h"

#include <ctime>

#include "devserver/accounts.h"
#include "common/html_text.h"
#include "devserver/devices.h"
#include "devserver/handler.h"
#include "devserver/rules.h"

namespace orbitkeeper::devserver {

namespace {

std::string when(double t) {
  auto s = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

std::string join(const Json& list) {
  std::string out;
  for (const auto& x : list) out += (out.empty() ? "" : ", ") + x.get<std::string>();
  return out;
}

const char* PAGE_HEAD =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Orbitkeeper (development)</title>"
    "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
    "td,th{border:1px solid #ccc;padding:4px 8px;text-align:left}</style></head><body>"
    "<h1>Orbitkeeper development service</h1>";

std::string login_form(const std::string& email, const std::string& problem) {
  std::string h = std::string(PAGE_HEAD) + "<p>Not the production service. Log in to see an account.</p>";
  if (!problem.empty()) h += "<p><b>" + html_escape(problem) + "</b></p>";
  h += "<form method=\"post\" action=\"/app\"><p><label>E-mail <input name=\"email\" type=\"email\" value=\"" +
       html_escape(email) +
       "\"></label></p><p><label>Password <input name=\"password\" type=\"password\"></label></p>"
       "<p><button type=\"submit\">Log in</button></p></form></body></html>";
  return h;
}

// The fields of a form posted as application/x-www-form-urlencoded, read from
// the body alone (httplib's own parameters mix in the query string).
httplib::Params form_fields(const httplib::Request& req) {
  httplib::Params fields;
  httplib::detail::parse_query_text(req.body, fields);
  return fields;
}

std::string field(const httplib::Params& fields, const std::string& name) {
  auto it = fields.find(name);
  return it == fields.end() ? "" : it->second;
}

std::string account_page(Call& c, const Account& a) {
  std::string h = std::string(PAGE_HEAD) + "<p>Not the production service. Account: <b>" +
                  html_escape(a.email) + "</b></p>";
  h += "<h2 id=\"rules\">Rules</h2><table><tr><th>Id</th><th>Name</th><th>Enabled</th>"
       "<th>When</th><th>Keywords</th><th>Blocked sites</th><th>Daily minutes</th></tr>";
  for (auto& r : load_rules(c.svc.db, a.id)) {
    const Json& limit = r.body["timeLimit"];
    h += "<tr><td>" + std::to_string(r.id) + "</td><td>" + html_escape(r.name()) + "</td><td>" +
         (r.enabled() ? "yes" : "no") + "</td><td>" + html_escape(activation_summary(r.body["activation"])) +
         "</td><td>" + html_escape(join(r.body["keywords"])) + "</td><td>" +
         html_escape(join(r.body["blockedDomains"])) + "</td><td>" +
         (limit.is_null() ? "" : html_escape(limit["dailyMinutes"].dump())) + "</td></tr>";
  }
  h += "</table><h2 id=\"settings\">Devices</h2><table><tr><th>Device id</th><th>Name</th>"
       "<th>OS</th><th>Last seen</th></tr>";
  for (auto& d : device_list(c.svc, a))
    h += "<tr><td>" + html_escape(d["deviceId"].get<std::string>()) + "</td><td>" +
         html_escape(d["name"].get<std::string>()) + "</td><td>" + html_escape(d["os"].get<std::string>()) +
         "</td><td>" + (d["lastSeenAt"].is_null() ? "never" : when(d["lastSeenAt"].get<double>())) +
         "</td></tr>";
  h += "</table><h2 id=\"logs\">Recent log rows</h2><table><tr><th>When</th><th>Device</th>"
       "<th>Status</th><th>Rule</th><th>Keyword</th><th>App</th><th>Site</th><th>Detail</th></tr>";
  for (auto& r : c.svc.db.query(
           "SELECT at, device_id, status, rule, keyword, app, site, detail FROM logs "
           "WHERE account_id = ? ORDER BY id DESC LIMIT 50",
           {a.id}))
    h += "<tr><td>" + when(r.real(0)) + "</td><td>" + html_escape(r.text(1)) + "</td><td>" + html_escape(r.text(2)) +
         "</td><td>" + html_escape(r.text(3)) + "</td><td>" + html_escape(r.text(4)) + "</td><td>" + html_escape(r.text(5)) +
         "</td><td>" + html_escape(r.text(6)) + "</td><td>" + html_escape(r.text(7)) + "</td></tr>";
  h += "</table></body></html>";
  return h;
}

}  // namespace

void register_app_page(httplib::Server& server, Service& svc) {
  server.Get(R"(/app(/.*)?)", guarded(svc, [](Call& c) -> Json {
    c.res.set_header("Cache-Control", "no-store");
    if (!c.bearer().empty())
      if (auto acct = account_for_token(c.svc.db, c.bearer())) return account_page(c, *acct);
    return login_form("", "");
  }));

  // The login form's post: e-mail and password as form fields.
  server.Post(R"(/app(/.*)?)", guarded(svc, [](Call& c) -> Json {
    c.res.set_header("Cache-Control", "no-store");
    const httplib::Params fields = form_fields(c.req);
    const std::string email = field(fields, "email");
    if (auto acct = account_for_login(c.svc.db, email, field(fields, "password")))
      return account_page(c, *acct);
    c.status = 401;
    return login_form(email, "Wrong email or password.");
  }));
}

}  // namespace orbitkeeper::devserver
