/*
 * Validates and normalises rule bodies and stores them per account, ordered by position. It also
 * works out which rules apply to a device at a given time. validate_rule and validate_activation
 * turn input into a fixed shape, or throw ApiError with a 400 status. load_rules runs the same
 * validation on every stored row, so readers always get the normalised shape. replace_rules and
 * save_rule write rules and then bump the account's rules epoch, which vocab_epoch turns into a
 * version string. The routes list the rules, build the blocklist from the active rules, and add a
 * place to a rule.
 */
#include "devserver/rules.h"

#include <cmath>
#include <cstdio>

#include "common/geo/geofix.h"
#include "common/geo/fence_text.h"
#include "devserver/accounts.h"
#include "devserver/handler.h"

namespace orbitkeeper::devserver {

namespace {

// "HH:MM" with a real hour and minute; the readers elsewhere take it apart without checking.
bool clock_time(const std::string& text) {
  auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  // The length is checked first, so the indexed reads stay inside the string.
  if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return false;
  int h = (text[0] - '0') * 10 + (text[1] - '0'), m = (text[3] - '0') * 10 + (text[4] - '0');
  // Both "24:00" and "12:60" are refused.
  return h <= 23 && m <= 59;
}

Json validate_schedule(const Json& s) {
  if (!s.is_object()) throw ApiError(400, "qualifier `schedule` must be a map");
  Json out = Json::object();
  Json days = Json::array();
  // Absent or null days become an empty list.
  if (s.contains("days") && !s["days"].is_null()) {
    if (!s["days"].is_array()) throw ApiError(400, "`schedule.days` must be a list of 0 to 6");
    for (const auto& d : s["days"]) {
      if (!d.is_number_integer() || d.get<int64_t>() < 0 || d.get<int64_t>() > 6)
        throw ApiError(400, "`schedule.days` must be a list of 0 to 6");
      days.push_back(d);
    }
  }
  out["days"] = days;
  for (const char* key : {"start", "end"}) {
    auto t = opt_string(s, key);
    if (t && !t->empty() && !clock_time(*t))
      throw ApiError(400, std::string("`schedule.") + key + "` must be a time HH:MM");
    // A missing or empty start becomes "00:00", and a missing or empty end becomes "23:59".
    out[key] = t && !t->empty() ? *t : (std::string(key) == "start" ? "00:00" : "23:59");
  }
  return out;
}

Json validate_wifi(const Json& w) {
  if (!w.is_object()) throw ApiError(400, "qualifier `wifi` must be a map");
  // Only `ssids` is kept. Any other key in the map is dropped.
  return {{"ssids", opt_string_list(w, "ssids")}};
}

Json validate_place(const Json& p) {
  if (!p.is_object()) throw ApiError(400, "qualifier `location` must be a map");
  double lat = need_number(p, "lat"), lng = need_number(p, "lng");
  if (std::fabs(lat) > 90 || std::fabs(lng) > 180) throw ApiError(400, "a place's position is out of range");
  Json out = {{"lat", lat}, {"lng", lng}};
  if (auto radius = opt_number(p, "radiusM")) {
    // Written as a negation so that NaN is refused as well.
    if (!(*radius > 0)) throw ApiError(400, "a place's `radiusM` must be above 0");
    out["radiusM"] = *radius;
  }
  if (auto label = opt_string(p, "label")) out["label"] = *label;
  return out;
}

}  // namespace

Json validate_activation(const Json& input) {
  // A null activation means no qualifiers.
  if (input.is_null()) return Json{{"qualifiers", Json::array()}};
  if (!input.is_object()) throw ApiError(400, "`activation` must be a map");
  Json qualifiers = Json::array();
  auto qs = input.find("qualifiers");
  if (qs != input.end() && !qs->is_null()) {
    if (!qs->is_array()) throw ApiError(400, "`activation.qualifiers` must be a list");
    for (const auto& q : *qs) {
      if (!q.is_object()) throw ApiError(400, "every qualifier must be a map");
      Json out = Json::object();
      for (const auto& [part, value] : q.items()) {
        // Null parts are skipped, so a qualifier whose parts are all null is stored as an empty
        // map.
        if (value.is_null()) continue;
        if (part == "schedule") out[part] = validate_schedule(value);
        else if (part == "wifi") out[part] = validate_wifi(value);
        else if (part == "location") out[part] = validate_place(value);
        else throw ApiError(400, "a qualifier has an unknown part `" + part + "`");
      }
      qualifiers.push_back(out);
    }
  }
  return {{"qualifiers", qualifiers}};
}

namespace {

std::string one_of(const Json& obj, const std::string& key, std::initializer_list<const char*> allowed) {
  auto v = opt_string(obj, key);
  // When the key is absent, the first allowed value is the default.
  if (!v) return *allowed.begin();
  for (const char* a : allowed)
    if (*v == a) return *v;
  throw ApiError(400, "`" + key + "` has an unknown value");
}

}  // namespace

Json validate_rule(const Json& in) {
  if (!in.is_object()) throw ApiError(400, "every rule must be a map");
  Json out = Json::object();
  std::string name = need_string(in, "name");
  if (name.empty()) throw ApiError(400, "a rule needs a `name`");
  out["name"] = name;
  out["enabled"] = opt_bool(in, "enabled").value_or(true);
  out["keywords"] = opt_string_list(in, "keywords");
  out["onHit"] = one_of(in, "onHit", {"vision", "word"});
  out["visualVerdict"] = one_of(in, "visualVerdict", {"AI_DETECT", "CLEAN"});
  // The activity defaults to the rule's name.
  out["activity"] = opt_string(in, "activity").value_or(name);
  Json domains = Json::array();
  for (auto& d : opt_string_list(in, "blockedDomains")) {
    std::string host = lower(d);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty() || host.find_first_of(" /\t\r\n#") != std::string::npos)
      throw ApiError(400, "`blockedDomains` holds an invalid host");
    domains.push_back(host);
  }
  out["blockedDomains"] = domains;
  Json limit = nullptr;
  if (in.contains("timeLimit") && !in["timeLimit"].is_null()) {
    const Json& t = in["timeLimit"];
    if (!t.is_object()) throw ApiError(400, "`timeLimit` must be a map");
    double minutes = need_number(t, "dailyMinutes");
    // The number of minutes must be above 0 and at most 1440. App and site names are stored in
    // lowercase.
    if (!(minutes > 0) || minutes > 24 * 60) throw ApiError(400, "`timeLimit.dailyMinutes` must be 1 to 1440");
    Json apps = Json::array(), sites = Json::array();
    for (auto& a : opt_string_list(t, "apps")) apps.push_back(lower(a));
    for (auto& s : opt_string_list(t, "sites")) sites.push_back(lower(s));
    limit = {{"dailyMinutes", minutes}, {"apps", apps}, {"sites", sites}};
  }
  out["timeLimit"] = limit;
  // A missing activation is passed as null, which gives empty qualifiers.
  out["activation"] = validate_activation(in.contains("activation") ? in["activation"] : Json());
  return out;
}

std::vector<Rule> load_rules(Db& db, int64_t account_id) {
  std::vector<Rule> out;
  for (auto& row : db.query("SELECT id, body FROM rules WHERE account_id = ? ORDER BY position, id",
                            {account_id})) {
    // Rows whose body is not a JSON object are skipped.
    auto body = parse_json_object(row.text(1));
    if (!body) continue;
    try {
      out.push_back({row.integer(0), validate_rule(*body)});
    } catch (const ApiError&) {
      // A row that no longer validates is skipped rather than breaking every reply.
    }
  }
  return out;
}

std::vector<Rule> replace_rules(Db& db, int64_t account_id, const Json& rules) {
  if (!rules.is_array()) throw ApiError(400, "`rules` must be a list");
  std::vector<Json> checked;
  // Every rule is validated before anything is deleted, so one bad rule leaves the stored list as
  // it was.
  for (const auto& r : rules) checked.push_back(validate_rule(r));  // all or nothing
  db.run("DELETE FROM rules WHERE account_id = ?", {account_id});
  int64_t pos = 0;
  // Positions run from 0 in the order given, and that is the order load_rules returns.
  for (auto& body : checked)
    db.run("INSERT INTO rules (account_id, position, body) VALUES (?, ?, ?)",
           {account_id, pos++, dump_ascii(body)});
  bump_rules_epoch(db, account_id);
  // The rules are read back through load_rules, so the caller gets them with their new ids.
  return load_rules(db, account_id);
}

void save_rule(Db& db, int64_t account_id, const Rule& rule) {
  db.run("UPDATE rules SET body = ? WHERE id = ? AND account_id = ?",
         {dump_ascii(rule.body), rule.id, account_id});
  bump_rules_epoch(db, account_id);
}

void bump_rules_epoch(Db& db, int64_t account_id) {
  db.run("UPDATE accounts SET rules_epoch = rules_epoch + 1 WHERE id = ?", {account_id});
}

std::string vocab_epoch(const Account& account) {
  // For example, account 7 at epoch 3 gives "a7-r3".
  return "a" + std::to_string(account.id) + "-r" + std::to_string(account.rules_epoch);
}

ActivationContext device_context(Db& db, int64_t account_id, const std::string& device_id) {
  auto rows = db.query("SELECT context FROM devices WHERE account_id = ? AND device_id = ?",
                       {account_id, device_id});
  // A device that is not registered gets a default context.
  if (rows.empty()) return {};
  return context_from_json(parse_json_object(rows[0].text(0)).value_or(Json::object()));
}

bool rule_active(const Rule& rule, const ActivationContext& ctx, double now) {
  return rule.enabled() && activation_holds(rule.body["activation"], ctx, now);
}

std::vector<Rule> active_rules(Service& svc, const Account& account, const std::string& device_id) {
  auto ctx = device_context(svc.db, account.id, device_id);
  std::vector<Rule> out;
  for (auto& r : load_rules(svc.db, account.id))
    if (rule_active(r, ctx, svc.now())) out.push_back(r);
  return out;
}

std::vector<std::string> effective_blocked_domains(const Rule& rule) {
  std::vector<std::string> out;
  for (const auto& h : rule.body["blockedDomains"]) {
    std::string host = h.get<std::string>();
    out.push_back(host);
    if (host.rfind("www.", 0) != 0) out.push_back("www." + host);
  }
  return out;
}

bool location_scoped(const Account& account, const std::vector<Rule>& rules) {
  // An activation is scoped when any of its qualifiers has a location map.
  auto scoped = [](const Json& activation) {
    if (!activation.is_object() || !activation.contains("qualifiers") ||
        !activation["qualifiers"].is_array())
      return false;
    for (const auto& q : activation["qualifiers"])
      if (q.is_object() && q.contains("location") && q["location"].is_object()) return true;
    return false;
  };
  // Only enabled rules count.
  for (const auto& r : rules)
    if (r.enabled() && scoped(r.body["activation"])) return true;
  const Json& settings = account.settings;
  if (settings.contains("everyUseMissionActivation") && scoped(settings["everyUseMissionActivation"]))
    return true;
  // Declared warning zones count while the feature is on and the zone is not archived.
  if (!settings.contains("warningZones") || !settings["warningZones"].is_object()) return false;
  const Json& zones = settings["warningZones"];
  if (zones.value("enabled", false) != true || !zones.contains("zones") || !zones["zones"].is_array())
    return false;
  for (const auto& z : zones["zones"]) {
    bool archived = z.contains("archivedAt") && z["archivedAt"].is_string() &&
                    !z["archivedAt"].get<std::string>().empty();
    // A zone is archived when archivedAt is a non-empty string. Archived zones never count.
    if (!archived && scoped(z.value("activation", Json()))) return true;
  }
  return false;
}

void register_rule_routes(httplib::Server& server, Service& svc) {
  server.Get("/rules", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    auto ctx = device_context(c.svc.db, a.id, c.device_id());
    Json list = Json::array();
    for (auto& r : load_rules(c.svc.db, a.id)) {
      Json item = {{"id", r.id}, {"name", r.name()}, {"enabled", r.enabled()},
                   {"activeNow", rule_active(r, ctx, c.svc.now())},
                   {"activation", r.body["activation"]},
                   {"activationSummary", activation_summary(r.body["activation"])},
                   {"keywords", r.body["keywords"]},
                   {"blockedDomains", r.body["blockedDomains"]},
                   {"effectiveBlockedDomains", effective_blocked_domains(r)},
                   {"timeLimit", r.body["timeLimit"]}};
      list.push_back(item);
    }
    return {{"rules", list}, {"textVocabEpoch", vocab_epoch(a)}};
  }));

  server.Get("/blocklist", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json keywords = Json::array(), domains = Json::array();
    for (auto& r : active_rules(c.svc, a, c.device_id())) {
      // Each keyword is listed together with the name of its rule. A rule with no domains adds no
      // domain entry.
      for (const auto& k : r.body["keywords"]) keywords.push_back({{"keyword", k}, {"rule", r.name()}});
      if (!r.body["blockedDomains"].empty())
        domains.push_back({{"name", r.name()}, {"hosts", effective_blocked_domains(r)}});
    }
    return {{"keywords", keywords}, {"domainRules", domains}};
  }));

  // The stand-in has no map data; it labels a point by its rounded coordinates.
  server.Post("/rules/reverse-geocode", guarded(svc, [](Call& c) -> Json {
    c.account();
    Json b = c.body();
    double lat = need_number(b, "lat"), lng = need_number(b, "lng");
    if (std::fabs(lat) > 90 || std::fabs(lng) > 180) throw ApiError(400, "position out of range");
    char label[64];
    // The buffer of 64 bytes holds the label, since the coordinates are checked above and printed
    // to four decimals.
    std::snprintf(label, sizeof label, "Near %.4f, %.4f", lat, lng);
    return {{"found", {{"label", label}}}};
  }));

  server.Post(R"(/rules/(\d{1,15})/here)", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    double lat = need_number(b, "lat"), lng = need_number(b, "lng");
    if (std::fabs(lat) > 90 || std::fabs(lng) > 180) throw ApiError(400, "position out of range");
    // The fence follows the client's own settling rules, so a place the
    // client accepted is never fenced differently or refused here.
    auto accuracy = opt_number(b, "accuracyM");
    // When accuracyM is missing, a null value is passed.
    const Json accuracy_m = accuracy ? Json(*accuracy) : Json();
    if (too_vague(accuracy_m)) throw ApiError(422, too_rough_message(*accuracy));
    std::string label = opt_string(b, "label").value_or("");
    // The route pattern allows at most 15 digits, so the value fits stoll.
    int64_t id = std::stoll(c.req.matches[1].str());
    for (auto& r : load_rules(c.svc.db, a.id)) {
      if (r.id != id) continue;
      Json& qs = r.body["activation"]["qualifiers"];
      // An always-on rule would shrink to this one place; refuse rather than narrow it.
      if (qs.empty()) throw ApiError(409, "This rule applies everywhere; adding a place would narrow it.");
      for (const auto& q : qs) {
        if (!q.is_object() || !q.contains("location") || !q["location"].is_object()) continue;
        ActivationContext here;
        here.lat = lat;
        here.lng = lng;
        Json only_place = {{"location", q["location"]}};
        // Each location is tested alone against this point. If any of them already covers it,
        // nothing is saved.
        if (zone_qualifier_holds(only_place, here, c.svc.now()))
          return {{"added", false}, {"enabled", r.enabled()},
                  {"message", "“" + r.name() + "” already applies here."}};
      }
      double radius = radius_for(accuracy_m);
      std::string where = label.empty() ? "this place" : label;
      // The point is added as a new qualifier with a radius derived from the reported accuracy.
      // Any other qualifiers stay as they were.
      qs.push_back({{"location", {{"lat", lat}, {"lng", lng}, {"radiusM", radius}, {"label", where}}}});
      bool was_enabled = r.enabled();
      // The rule is switched on. The reply's `enabled` field reports whether this call did that.
      r.body["enabled"] = true;
      save_rule(c.svc.db, a.id, r);
      return {{"added", true}, {"enabled", !was_enabled}, {"where", where},
              {"message", "Added."}};
    }
    // Reached when the account has no rule with this id.
    throw ApiError(404, "no such rule");
  }));
}

}  // namespace orbitkeeper::devserver
