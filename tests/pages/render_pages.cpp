// Writes each generated page, for a set of test inputs, into a folder, with a
// manifest.json naming every page and its inputs, for the page tests.
//
//   render_pages <folder>

#include <filesystem>
#include <iostream>

#include "agent/covers/pages/break_page.h"
#include "agent/covers/pages/card_page.h"
#include "agent/covers/pages/login_page.h"
#include "agent/covers/pages/overlay_page.h"
#include "agent/covers/pages/session_page.h"
#include "common/json.h"

using namespace orbitkeeper;

namespace {

struct LoginCase {
  const char* name;
  const char* device_name;
  const char* noun;
  const char* os_label;
};

struct BlockCase {
  const char* name;
  const char* seconds;
  OverlayPageOptions options;
};

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: render_pages <folder>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  // Rendered in this order in a fresh process, so every bank starts at its
  // first line: the first block page shows the first block line.
  const BlockCase cases[] = {
      {"block_keyword", "60", {.reason = "text: 'casino'", .rule = "Gambling"}},
      {"block_short", "5", {.reason = "haiku: visual (server)"}},
      {"block_one", "1", {}},
      {"block_time_limit", "60", {.note = "Heads up: one more block and every device on this account takes a "
                                          "ten-minute break.",
                                  .reason = "time limit: Social media", .rule = "Social media"}},
      {"block_dev", "60", {.fast_forward = true, .dev_mode = true, .reason = "mission: Write the report"}},
      {"block_dev_only_mode", "60", {.dev_mode = true, .reason = "Blocked website: example.com"}},
      {"block_hostile", "60", {.note = "</p><img src=x onerror=alert(1)>",
                               .reason = "text: </script><script>window.pwned=1</script>",
                               .rule = "</script><b id=\"pwned\">"}},
      {"block_checkin", "60", {.reason = "text: 'casino'", .rule = "Gambling", .log_id = "log-41"}},
  };
  Json manifest = Json::object();
  for (const auto& c : cases) {
    const std::string file = std::string(c.name) + ".html";
    write_text_file(folder / file, overlay_html(c.seconds, c.options));
    manifest[c.name] = {{"file", file},
                        {"kind", "block"},
                        {"seconds", std::stoi(c.seconds)},
                        {"fast_forward", c.options.fast_forward},
                        {"dev_mode", c.options.dev_mode},
                        {"note", optional_json(c.options.note)},
                        {"reason", optional_json(c.options.reason)},
                        {"rule", optional_json(c.options.rule)},
                        {"log_id", optional_json(c.options.log_id)}};
  }

  struct BreakCase {
    const char* name;
    const char* seconds;
    const char* message;
    bool fast_forward;
  };
  const BreakCase breaks[] = {
      {"break_600", "600", "Too many infractions, time for some fresh air, go for a walk", false},
      {"break_65", "65", "Rest", false},
      {"break_short", "5", "Rest", false},
      {"break_hostile", "60", "<img src=x onerror=\"window.pwned=1\"></script>", false},
      {"break_dev", "600", "Rest", true},
  };
  for (const auto& c : breaks) {
    const std::string file = std::string(c.name) + ".html";
    write_text_file(folder / file, break_overlay_html(c.seconds, c.message, c.fast_forward, c.fast_forward));
    manifest[c.name] = {{"file", file}, {"kind", "break"}, {"seconds", std::stoi(c.seconds)}, {"message", c.message},
                        {"fast_forward", c.fast_forward}};
  }

  struct SessionCase {
    const char* name;
    Json example;
    bool switching;
    Json resumable;
  };
  const SessionCase sessions[] = {
      {"session_ask", {{"description", "Deep work on one task"}}, false, nullptr},
      {"session_ask_empty", nullptr, false, nullptr},
      {"session_offer", {{"description", "Deep work"}},
       false, {{"title", "<b>Essay</b>"}, {"description", "Write the essay"}}},
      {"session_switch", {{"description", "Deep work"}}, true, {{"title", "Essay"}, {"description", "x"}}},
  };
  for (const auto& c : sessions) {
    const std::string file = std::string(c.name) + ".html";
    write_text_file(folder / file, session_overlay_html(c.example, c.switching, c.resumable));
    manifest[c.name] = {{"file", file}, {"kind", "session"}, {"example", c.example}, {"switching", c.switching},
                        {"resumable", c.resumable}};

  }
  const LoginCase logins[] = {
      {"login", "Kitchen PC", "PC", "Linux"},
      {"login_unnamed", "", "laptop", "Debian"},
      {"login_hostile", "</script><script>window.pwned=1</script>", "<b id=\"pwned\">PC</b>", "<i>OS</i>"},
  };
  for (const auto& c : logins) {
    const std::string file = std::string(c.name) + ".html";
    write_text_file(folder / file, login_overlay_html(c.device_name, c.noun, c.os_label));
    manifest[c.name] = {{"file", file},
                        {"kind", "login"},
                        {"device_name", c.device_name},
                        {"noun", c.noun},
                        {"os_label", c.os_label}};
  }
  struct CardCase {
    const char* name;
    const char* line;
    const char* detail;
    bool offer_mission;
    std::optional<std::string> plan;
    std::optional<std::string> message;
    bool evidence;
    bool journal;
  };
  const CardCase cards[] = {
      {"card_plan", "Bank line.", "late evening \u00b7 alone", true, "If I feel restless, I go for a walk.",
       std::nullopt, true, false},
      {"card_plan_message", "Bank line.", "late evening", true, "  If bored, then call Sam.  ",
       "You scroll most after 11pm.", false, false},
      {"card_plan_no_evidence", "Bank line, no evidence.", "", true, "Read a chapter first.", "   ", false, false},
      {"card_no_plan", "Bank line.", "late evening", false, std::nullopt, "You scroll most after 11pm.", true,
       false},
      {"card_hostile", "</script><img src=x onerror=\"window.pwned=1\">", "<b id=\"pwned\">x</b>", true,
       std::nullopt, std::nullopt, true, false},
      {"card_journal", "You're on a mission already.", "late evening", true, std::nullopt, std::nullopt, true, true},
  };
  for (const auto& c : cards) {
    const std::string file = std::string(c.name) + ".html";
    const std::optional<Evidence> ev = c.evidence ? std::optional(next_line(WARNING_EV)) : std::nullopt;
    write_text_file(folder / file,
                    warning_card_html(c.line, c.detail, c.offer_mission, c.plan, c.message, ev, c.journal));
    const CardSize size = c.journal ? CARD_FORM_SIZE : CARD_WARNING_SIZE;
    manifest[c.name] = {{"file", file},
                        {"kind", "card"},
                        {"width", size.width},
                        {"height", size.height},
                        {"line", c.line},
                        {"detail", c.detail},
                        {"offer_mission", c.offer_mission},
                        {"plan", optional_json(c.plan)},
                        {"message", optional_json(c.message)},
                        {"evidence", ev ? Json{{"claim", std::string(ev->claim)}, {"citation", std::string(ev->citation)}} : Json(nullptr)},
                        {"journal", c.journal}};
  }
  write_text_file(folder / "card_mission_end.html", mission_end_card_html());
  manifest["card_mission_end"] = {{"file", "card_mission_end.html"},
                                  {"kind", "card"},
                                  {"width", CARD_FORM_SIZE.width},
                                  {"height", CARD_FORM_SIZE.height}};

  write_text_file(folder / "manifest.json", manifest.dump(2));
  std::cout << "wrote " << manifest.size() << " pages to " << folder << "\n";
  return 0;
}
