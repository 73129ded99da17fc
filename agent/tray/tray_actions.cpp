// The menu actions that ask one question in a dialog and then act: a new
// mission, switching a session mission, adding this place to a scoped rule,
// and scheduling or cancelling a delayed disable.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "common/geo/geofix.h"
#include "agent/location/place_finder.h"
#include "common/geo/fence_text.h"
#include "common/text/unicode_text.h"
#include "agent/tray/tray_app.h"
#include "common/paths.h"

namespace orbitkeeper {

namespace {

const char* const OPEN_QUOTE = "\u201c";
const char* const CLOSE_QUOTE = "\u201d";

// Wraps a rule name in curly quotes for dialog text, e.g. “Office hours”.
std::string quoted(const std::string& name) { return OPEN_QUOTE + name + CLOSE_QUOTE; }

// Progress of the place search goes to standard output only: the menu has
// closed by the time the action runs.
void say_here(const std::string& text) {
  // std::endl flushes, so progress appears while the search is still running.
  std::cout << "[orbitkeeper] add current location: " << text << std::endl;
}

}  // namespace

// Prefers the reply's non-empty "error". Otherwise, e.g. status 409 with an HTML body gives "HTTP
// 409".
std::string TrayApp::post_error(const HttpResponse& reply) const {
  if (auto body = parse_json_object(reply.body)) {
    if (auto error = json_string(*body, "error"); error && !error->empty()) return *error;
  }
  return "HTTP " + std::to_string(reply.status);
}

void TrayApp::do_new_mission() {
  // Without a dialog host there is no way to ask, so the action does nothing.
  if (!ports_.dialogs) return;
  std::optional<MissionRequest> request = prompt_mission(*ports_.dialogs);
  if (!request) return;
  // Whitespace-only descriptions are rejected before any request. The untrimmed text is what gets
  // sent.
  if (trim(request->description).empty()) {
    info("Mission Needs a Description", "Say what you'll be doing.");
    return;
  }
  HttpResponse reply = client_.api_post(
      "/missions", {{"description", request->description}, {"durationSeconds", request->seconds}});
  if (!reply.answered()) {
    info("Could Not Start Mission", "Could not reach the server: " + reply.error);
    return;
  }
  // Only 201 counts as started. Any other status, 200 included, shows the server's error.
  if (reply.status != 201) {
    info("Could Not Start Mission", post_error(reply));
    return;
  }
  // Refreshing pulls the new mission into the snapshot and menu.
  refresh_state();
}

void TrayApp::do_switch_mission() {
  if (!monitor_attached_ || !monitor_.switch_mission) {
    info("Could Not Switch Mission", "The monitor isn't running, so there's nothing to switch.");
    return;
  }
  monitor_.switch_mission();
}

void TrayApp::do_add_here(const ScopedRule& rule) {
  const std::string name = rule.name.empty() ? "this rule" : rule.name;
  // Both a missing monitor and one without find_place end here, before any network call.
  if (!monitor_attached_ || !monitor_.find_place) {
    info("Can't add a location", "The monitor isn't running, so this PC has no position to add.");
    return;
  }
  LocationFix fix;
  try {
    // Blocks while the position is found, printing progress through say_here. PlaceError text is
    // shown as is; other exceptions get a prefix.
    fix = monitor_.find_place(say_here);
  } catch (const PlaceError& e) {
    info("Couldn't add this place", e.what());
    return;
  } catch (const std::exception& e) {
    info("Couldn't add this place", std::string("Something went wrong: ") + e.what());
    return;
  }
  std::string label;
  // A failed lookup is not fatal: label stays empty and the confirmation uses its no-address
  // wording.
  HttpResponse geocoded = client_.api_post("/rules/reverse-geocode", {{"lat", fix.lat}, {"lng", fix.lng}});
  if (geocoded.answered() && geocoded.status < 300) {
    if (auto body = parse_json_object(geocoded.body)) {
      auto found = body->find("found");
      if (found != body->end() && found->is_object()) label = json_string(*found, "label").value_or("");
    }
  }
  // The radius is derived from the fix's accuracy by radius_for and shown in whole metres.
  const std::string radius = whole_metres(radius_for(Json(fix.accuracy_m)));
  const bool confirmed =
      label.empty()
          ? confirm("Add this place?",
                    "We couldn't look up the address, but the location itself is good. " + quoted(name) +
                        " will also apply here, within about " + radius + "m.",
                    "Add")
          : confirm("Add " + label + "?",
                    quoted(name) + " will also apply here, within about " + radius + "m.", "Add");
  if (!confirmed) return;
  HttpResponse reply = client_.api_post(
      "/rules/" + url_encode(rule.id) + "/here",
      {{"lat", fix.lat}, {"lng", fix.lng}, {"accuracyM", fix.accuracy_m}, {"label", label}});
  // body is empty both when there was no answer and when the reply is not JSON. The message below
  // tells the two apart.
  std::optional<Json> body = reply.answered() ? parse_json_object(reply.body) : std::nullopt;
  if (!body) {
    info("Couldn't add this place", "Something went wrong: " +
                                        (reply.answered() ? std::string("the reply is not JSON") : reply.error));
    return;
  }
  // Any status of 300 or more is a refusal. With no "error" text it reads, e.g., "The server said
  // no (HTTP 404)."
  if (reply.status >= 300) {
    std::string error = json_string(*body, "error").value_or("");
    info("Couldn't add this place",
         error.empty() ? "The server said no (HTTP " + std::to_string(reply.status) + ")." : error);
    return;
  }
  // "added" missing or false both mean the place was already covered.
  if (json_bool(*body, "added") != true) {
    std::string message = json_string(*body, "message").value_or("");
    info("Nothing to add", message.empty() ? quoted(name) + " already applies here." : message);
    return;
  }
  const std::string where = json_string(*body, "where").value_or("this place");
  const std::string extra = json_bool(*body, "enabled") == true ? " The rule was switched back on." : "";
  info("Added", quoted(name) + " now also applies at " + where + "." + extra);
  // The refresh runs as a separate action, so this one returns without waiting on its requests.
  ports_.run_action([this] { refresh_state(); });
}

void TrayApp::do_disable() {
  // Falls back to 900 seconds when the setting is absent.
  const double configured = setting_number(cfg_, "disable_delay_seconds", 900);
  // NaN, infinity, zero or a negative value all become a delay of 0.
  const long long delay = std::isfinite(configured) && configured > 0 ? static_cast<long long>(configured) : 0;
  // Rounds up to whole minutes, at least 1. For example, 900 gives 15, 61 gives 2, and 0 gives 1.
  const long long minutes = std::max<long long>(1, (delay + 59) / 60);
  if (!confirm("Disable Orbitkeeper?",
               "Protection will stay on for about " + std::to_string(minutes) +
                   " more minutes, then Orbitkeeper will remove its background service and stop monitoring. "
                   "You can cancel from this menu before the timer ends.",
               "Start Disable Timer"))
    return;
  const double now = ports_.clock->wall();
  try {
    ensure_state_dir();
    write_text_file(disable_request_path(),
                    dump_ascii(Json{{"requested_at", now}, {"unlock_at", now + static_cast<double>(delay)}}));
    log("tray: disable requested; unlocks in " + std::to_string(delay) + " s");
  } catch (const std::exception& e) {
    // A failed write is only logged. The menu is still rebuilt and shows no pending disable, since
    // the file is absent.
    log(std::string("tray: could not write the disable request: ") + e.what());
  }
  rebuild_menu();
}

void TrayApp::cancel_disable() {
  std::error_code ec;
  // The error_code overload reports a missing file or failure in ec instead of throwing, and ec is
  // not checked.
  std::filesystem::remove(disable_request_path(), ec);
  log("tray: pending disable cancelled");
  rebuild_menu();
}

}  // namespace orbitkeeper
