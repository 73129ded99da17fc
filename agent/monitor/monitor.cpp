#include "agent/monitor/monitor.h"

#include "agent/sensing/keywords.h"
#include "agent/sensing/screen_text.h"

namespace orbitkeeper {

Monitor::Monitor(Settings settings_map, MonitorPorts ports)
    : cfg(settings_map),
      server(settings_map, ServerClientPorts{ports.log, ports.clock, ports.location, ports.wifi,
                                             compact_screen_text_leaving}),
      dev_mode(resolve_dev_mode(settings_map)),
      scan_loop_started_at(ports.clock->monotonic()),
      web_view_(ports.web_view),
      web_view_failure_(ports.web_view_failure),
      log_(std::move(ports.log)),
      clock_(std::move(ports.clock)),
      sensing_(std::move(ports.sensing)),
      power_factory_(std::move(ports.power)),
      notifier_(std::move(ports.notifier)),
      wifi_(ports.wifi),
      location_(ports.location),
      unregister_agent_(std::move(ports.unregister_agent)),
      exit_process_(std::move(ports.exit_process)),
      checkins_(server, clock_, notifier_, log_, checkin_hooks()),
      cards_(server, web_view_, web_view_failure_, page_gate_, log_, card_hooks()),
      missions_(server, clock_, notifier_, log_, web_view_, web_view_failure_, mission_hooks()),
      covers_(cfg, server, blocking, dev_mode, clock_, log_, web_view_, web_view_failure_,
              cover_hooks()),
      zones_(server, location_, clock_, log_, zone_hooks()) {
  keywords = KeywordList::from_defaults(load_default_blacklist(log_));
  double interval = setting_number(cfg, "scan_interval", 10);
  if (interval != scan_interval()) {
    log("scan_interval " + seconds_text(interval) + " is not usable — scanning every " +
        seconds_text(scan_interval()) + " seconds.");
  }
  if (sensing_.address_bar) {
    site_lookup_ = std::make_unique<SiteLookup>(*sensing_.address_bar, clock_, log_);
  }
}

CoverHooks Monitor::cover_hooks() {
  CoverHooks hooks;
  hooks.start_cover_checkin = [this](const std::string& moment,
                                     const std::optional<std::string>& log_id,
                                     const std::optional<std::string>& mission_id) {
    checkins_.start_cover_checkin(moment, log_id, mission_id);
  };
  hooks.clear_card_for_cover = [this] { cards_.clear_card_for_cover(); };
  hooks.forget_checkin_claim = [this](const std::string& surface) {
    checkins_.forget_checkin_claim(surface);
  };
  hooks.running_mission_id = [this] { return mission_id_of(missions_.running_mission()); };
  // Through the gate, since the host may deliver a message after the Monitor is gone.
  hooks.page_handler = [this](std::uint64_t cover) {
    return page_gate_.guard(
        [this, cover](const std::string& body) { overlay_message(body, cover); });
  };
  hooks.cover_ended = [this] {
    prev_hash.reset();
    scan_paused_until = clock_->monotonic() + setting_number(cfg, "post_block_grace_seconds", 30);
  };
  return hooks;
}

ZoneHooks Monitor::zone_hooks() {
  ZoneHooks hooks;
  hooks.settings = [this] { return settings(); };
  hooks.screen_free = [this] { return !blocking && !cards_.card_showing(); };
  hooks.claim_warning = [this](const std::string& key) { return cards_.claim_warning(key); };
  hooks.rearm_warning = [this](const std::string& key) { cards_.forget_warning(key); };
  hooks.on_mission = [this] { return missions_.running_mission().is_object(); };
  hooks.zone_offers_mission = [this](const std::optional<std::string>& zone_id) {
    return zone_offers_mission(zone_id);
  };
  hooks.raise_warning_card =
      [this](const std::string& line, const std::string& detail, bool offer_mission,
             const std::optional<std::string>& plan, const std::optional<std::string>& message,
             bool journal, const std::optional<std::string>& zone_id, const std::string& key) {
        cards_.raise_warning_card(line, detail, offer_mission, plan, message, journal, zone_id,
                                  key);
      };
  return hooks;
}

Monitor::~Monitor() {
  // The order matters. The host may still hold page messages for us, and may
  // deliver them after we are gone: shut them out first. Dismissing stops the
  // cover's display-refresh thread, which builds pages from our state. An
  // appeal still running calls back into the cover, so the cover object stays
  // until background work has ended; only then do the members go.
  page_gate_.shut();
  cards_.hide_card();
  covers_.hide_overlay();
  missions_.hide_session_overlay();
  server.await_background();
}

MissionHooks Monitor::mission_hooks() {
  MissionHooks hooks;
  hooks.settings = [this] { return settings(); };
  hooks.activation = [this] { return zones_.activation_context(); };
  hooks.refresh_location = [this](const std::string& why) {
    if (location_) location_->invalidate(why);
  };
  hooks.blocking = [this] { return blocking.load(); };
  hooks.fold_reply = [this](const ReplyNews& reply) { note_mission(reply); };
  hooks.page_message =
      page_gate_.guard([this](const std::string& body) { overlay_message(body); });
  hooks.prompt_closed = [this] { checkins_.forget_checkin_claim("session"); };
  hooks.offer_end_card = [this] { cards_.offer_mission_end_card(); };
  return hooks;
}

CheckinHooks Monitor::checkin_hooks() {
  CheckinHooks hooks;
  hooks.showing = [this](const std::string& surface) {
    return surface == "session" ? missions_.prompt_showing() : blocking.load();
  };
  hooks.run_script = [this](const std::string& surface, const std::string& js) {
    if (surface == "session") {
      missions_.run_prompt_script(js);
    } else {
      covers_.run_on_page(js);
    }
  };
  return hooks;
}

CardHooks Monitor::card_hooks() {
  CardHooks hooks;
  hooks.blocking = [this] { return blocking.load(); };
  hooks.open_mission_prompt = [this] { missions_.show_session_overlay(); };
  hooks.running_mission_id = [this] { return mission_id_of(missions_.running_mission()); };
  hooks.ended_mission_id = [this] { return missions_.ended_mission_id(); };
  hooks.zone_offers_mission = [this](const std::optional<std::string>& zone_id) {
    return zone_offers_mission(zone_id);
  };
  hooks.tray = [this] { return tray; };
  return hooks;
}

void Monitor::flash_tray() {
  if (!tray) return;
  try {
    tray->flash_capture();
  } catch (...) {
    // The tray's blink is cosmetic; its failures never reach the scan.
  }
}

LockSignals Monitor::lock_signals() {
  return sensing_.lock ? sensing_.lock->lock_signals() : LockSignals{};
}

}  // namespace orbitkeeper
