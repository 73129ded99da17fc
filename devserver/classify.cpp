// POST /classify: the text triage and the visual confirmation.
//
// The triage looks for the account's active keywords (the keyword the agent
// names first, then the text itself). A hit answers by its rule's `onHit`:
// "word" gives the verdict at once, "vision" asks for one image with a permit.
// The stand-in cannot see, so the visual verdict is the rule's `visualVerdict`.
// Without a hit the text is clean, judged by the stand-in's triage model,
// unless a time budget is spent or the running session mission was strayed from.

#include "devserver/classify.h"

#include <cctype>

#include "devserver/crypto.h"
#include "devserver/devices.h"
#include "devserver/handler.h"
#include "devserver/meter.h"
#include "devserver/missions.h"
#include "devserver/rules.h"
#include "devserver/time_limits.h"

namespace orbitkeeper::devserver {

namespace {

constexpr size_t TEXT_MAX = 20000;
constexpr size_t IMAGE_MAX = 8 * 1024 * 1024;
// Permits are followed up within seconds; a long-lived service forgets old ones wholesale.
constexpr size_t PERMITS_KEPT = 10000;

struct Hit {
  Rule rule;
  std::string keyword;
};

bool is_word_char(unsigned char c) { return std::isalnum(c) || c >= 0x80 || c == '_'; }

// A keyword matches as a whole word (or phrase), ignoring ASCII letter case.
bool contains_word(const std::string& haystack_lower, const std::string& keyword) {
  std::string needle = lower(keyword);
  if (needle.empty()) return false;
  for (size_t pos = haystack_lower.find(needle); pos != std::string::npos;
       pos = haystack_lower.find(needle, pos + 1)) {
    bool left = pos == 0 || !is_word_char(haystack_lower[pos - 1]);
    size_t end = pos + needle.size();
    bool right = end >= haystack_lower.size() || !is_word_char(haystack_lower[end]);
    if (left && right) return true;
  }
  return false;
}

std::optional<Hit> find_hit(const std::vector<Rule>& rules, const std::optional<std::string>& named,
                            const std::string& text) {
  if (named) {
    for (const auto& r : rules)
      for (const auto& k : r.body["keywords"])
        if (lower(k.get<std::string>()) == lower(*named)) return Hit{r, k.get<std::string>()};
  }
  std::string haystack = lower(text);
  for (const auto& r : rules)
    for (const auto& k : r.body["keywords"])
      if (contains_word(haystack, k.get<std::string>())) return Hit{r, k.get<std::string>()};
  return std::nullopt;
}

struct Context {
  std::string app, title, site, text;
  std::optional<std::string> keyword, rule;
};

Context read_context(const Json& b) {
  Context ctx;
  ctx.app = opt_string(b, "app").value_or("");
  ctx.title = opt_string(b, "windowTitle").value_or("");
  ctx.site = opt_string(b, "site").value_or("");
  ctx.text = opt_string(b, "text").value_or("");
  ctx.keyword = opt_string(b, "keyword");
  ctx.rule = opt_string(b, "rule");
  opt_string(b, "keywordContext");
  check_chars(ctx.text, TEXT_MAX, "text");
  return ctx;
}

// A judged infraction: logged, counted on the meter, and answered with the meter.
Json infraction_reply(Service& svc, Account& a, const std::string& device, const Context& ctx,
                      const std::string& status, const Rule& rule, const std::string& keyword,
                      const std::string& via) {
  LogRow row{device, status, "keyword " + keyword, ctx.app, ctx.title, ctx.site, rule.name(), keyword};
  int64_t id = record_infraction(svc, a, row);
  return {{"status", status}, {"needsVision", false}, {"via", via}, {"rule", rule.name()},
          {"keyword", keyword}, {"activity", rule.body["activity"]}, {"id", std::to_string(id)}};
}

Json text_triage(Call& c, Account& a, const Json& b) {
  Context ctx = read_context(b);
  std::string device = c.device_id();
  auto rules = active_rules(c.svc, a, device);
  BudgetVerdict budget = credit_budgets(c.svc, a, device, ctx.app, ctx.site);
  Json reply;
  if (auto hit = find_hit(rules, ctx.keyword, ctx.text)) {
    if (hit->rule.body["onHit"] == "word") {
      reply = infraction_reply(c.svc, a, device, ctx, "WORD_DETECT", hit->rule, hit->keyword, "word");
    } else {
      if (c.svc.permits.size() > PERMITS_KEPT) c.svc.permits.clear();
      std::string permit = "vp_" + random_hex(16);
      c.svc.permits[permit] = {a.id, hit->rule.name(), hit->keyword, false};
      insert_log(c.svc, a, {device, "PENDING", "vision requested", ctx.app, ctx.title, ctx.site,
                            hit->rule.name(), hit->keyword});
      // Not "clean" in substance: no model judged it, so the agent learns nothing from it.
      reply = {{"status", "CLEAN"}, {"needsVision", true}, {"visionPermit", permit},
               {"rule", hit->rule.name()}, {"keyword", hit->keyword}};
    }
  } else if (budget.spent_rule) {
    int64_t id = insert_log(c.svc, a, {device, "TIME_LIMIT", "daily budget used up", ctx.app,
                                       ctx.title, ctx.site, *budget.spent_rule, ""});
    reply = {{"status", "TIME_LIMIT"}, {"needsVision", false}, {"rule", *budget.spent_rule},
             {"activity", budget.spent_activity}, {"id", std::to_string(id)}};
  } else {
    int64_t id = insert_log(c.svc, a, {device, "CLEAN", "", ctx.app, ctx.title, ctx.site, "", ""});
    reply = {{"status", "CLEAN"}, {"needsVision", false}, {"id", std::to_string(id)},
             {"model", TRIAGE_MODEL}};
    Json mission = judge_against_mission(c.svc, a, ctx.text + "\n" + ctx.app + "\n" + ctx.title +
                                                       "\n" + ctx.site);
    if (!mission.is_null()) {
      reply["mission"] = mission;
      if (mission["strayed"] == true) reply["activity"] = "away from the mission";
    }
  }
  reply["limitWarning"] = budget.limit_warning;
  reply["textVocabEpoch"] = vocab_epoch(a);
  return reply;
}

Json visual_confirmation(Call& c, Account& a, const Json& b) {
  Context ctx = read_context(b);
  std::string image = need_string(b, "image_base64");
  if (image.empty() || image.size() > IMAGE_MAX) throw ApiError(400, "`image_base64` is empty or too large");
  auto permit_text = opt_string(b, "visionPermit");
  if (!permit_text) throw ApiError(400, "an image needs a `visionPermit`");
  auto it = c.svc.permits.find(*permit_text);
  if (it == c.svc.permits.end() || it->second.account_id != a.id)
    throw ApiError(400, "unknown vision permit");
  if (it->second.used) throw ApiError(409, "vision permit already used");
  it->second.used = true;
  std::string device = c.device_id();
  Json reply;
  const Rule* rule = nullptr;
  auto rules = load_rules(c.svc.db, a.id);
  for (const auto& r : rules)
    if (r.name() == it->second.rule) rule = &r;
  if (rule && rule->body["visualVerdict"] == "AI_DETECT") {
    reply = infraction_reply(c.svc, a, device, ctx, "AI_DETECT", *rule, it->second.keyword, "vision");
  } else {
    int64_t id = insert_log(c.svc, a, {device, "CLEAN", "cleared by the picture", ctx.app, ctx.title,
                                       ctx.site, it->second.rule, it->second.keyword});
    reply = {{"status", "CLEAN"}, {"needsVision", false}, {"via", "vision"},
             {"reason", "the picture does not break the rule"}, {"id", std::to_string(id)}};
  }
  reply["model"] = VISION_MODEL;
  return reply;
}

}  // namespace

void register_classify_routes(httplib::Server& server, Service& svc) {
  server.Post("/classify", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    require_claimed_device(c.svc, a, c.device_id());
    // The triage names its kind; the visual request has none.
    Json reply;
    if (b.contains("kind")) {
      if (opt_string(b, "kind") != "text") throw ApiError(400, "`kind` must be \"text\"");
      reply = text_triage(c, a, b);
    } else {
      reply = visual_confirmation(c, a, b);
    }
    reply["meter"] = meter_json(c.svc, a);
    reply["break"] = break_json(c.svc, a, c.device_id());
    c.svc.apply_queued(a.id, c.device_id(), "/classify", reply);
    return reply;
  }));
}

}  // namespace orbitkeeper::devserver
