#include "devserver/settings.h"

#include "devserver/fields.h"
#include "devserver/rules.h"

namespace orbitkeeper::devserver {

namespace {

constexpr int SESSION_MINUTES_MAX = 24 * 60;
// SQLite's user_version of a database whose stored settings are all checked.
constexpr int64_t SETTINGS_CHECKED_VERSION = 1;

// A declared warning zone: the agent reads these fields, so they are checked by kind.
Json validate_zone(const Json& z) {
  if (!z.is_object()) throw ApiError(400, "every warning zone must be a map");
  Json out = Json::object();
  auto id = z.find("id");
  if (id == z.end() || !(id->is_string() || id->is_number_integer()))
    throw ApiError(400, "a warning zone needs an `id` (text or whole number)");
  out["id"] = *id;
  out["label"] = opt_string(z, "label").value_or("");
  out["archivedAt"] = z.contains("archivedAt") && !z["archivedAt"].is_null()
                          ? Json(need_string(z, "archivedAt"))
                          : Json(nullptr);
  out["activation"] = validate_activation(z.contains("activation") ? z["activation"] : Json());
  Json actions = Json::object();
  if (z.contains("actions") && !z["actions"].is_null()) {
    if (!z["actions"].is_object()) throw ApiError(400, "a warning zone's `actions` must be a map");
    if (auto mission = opt_bool(z["actions"], "mission")) actions["mission"] = *mission;
  }
  out["actions"] = actions;
  // The plan is handed to the card as it is; it only has to be there in a shape a card can hold.
  if (z.contains("plan")) out["plan"] = z["plan"];
  return out;
}

Json validate_zones(const Json& w) {
  if (!w.is_object()) throw ApiError(400, "`warningZones` must be a map");
  Json zones = Json::array();
  if (w.contains("zones") && !w["zones"].is_null()) {
    if (!w["zones"].is_array()) throw ApiError(400, "`warningZones.zones` must be a list");
    for (const auto& z : w["zones"]) zones.push_back(validate_zone(z));
  }
  return {{"enabled", opt_bool(w, "enabled").value_or(false)}, {"zones", zones}};
}

}  // namespace

Json validate_settings(const Json& input) {
  if (!input.is_object()) throw ApiError(400, "`settings` must be a map");
  Json out = Json::object();
  for (const auto& [key, value] : input.items()) {
    if (key == "everyUseMission") {
      out[key] = opt_bool(input, key).value_or(false);
    } else if (key == "everyUseMissionActivation") {
      out[key] = validate_activation(value);
    } else if (key == "sessionMissionMinutes") {
      auto minutes = opt_number(input, key);
      if (minutes && (*minutes < 1 || *minutes > SESSION_MINUTES_MAX || *minutes != static_cast<int>(*minutes)))
        throw ApiError(400, "`sessionMissionMinutes` must be a whole number from 1 to 1440");
      if (minutes) out[key] = static_cast<int>(*minutes);
    } else if (key == "warningZones") {
      out[key] = validate_zones(value);
    } else {
      // locationScoped among them: the service works it out from the rules for every reply.
      throw ApiError(400, "`" + key + "` is not an account setting");
    }
  }
  return out;
}

void check_settings_of_older_database(Db& db) {
  if (db.query("PRAGMA user_version")[0].integer(0) >= SETTINGS_CHECKED_VERSION) return;
  Transaction tx(db);
  for (const DbRow& row : db.query("SELECT id, settings FROM accounts")) {
    Json settings = Json::object();
    try {
      settings = validate_settings(parse_json_object(row.text(1)).value_or(Json::object()));
    } catch (const ApiError&) {
      // Read as no settings before; stored so now.
    }
    db.run("UPDATE accounts SET settings = ? WHERE id = ?", {dump_ascii(settings), row.integer(0)});
  }
  db.exec_script("PRAGMA user_version = " + std::to_string(SETTINGS_CHECKED_VERSION));
  tx.commit();
}

}  // namespace orbitkeeper::devserver
