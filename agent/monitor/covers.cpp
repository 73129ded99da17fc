#include "agent/monitor/covers.h"

namespace orbitkeeper {

Covers::Covers(const Settings& cfg, ServerClient& server, std::atomic<bool>& blocking,
               bool dev_mode, std::shared_ptr<Clock> clock, LogFn log, WebViewHost* web_view,
               const std::string& web_view_failure, CoverHooks hooks)
    : cfg_(cfg),
      server_(server),
      blocking_(blocking),
      dev_mode_(dev_mode),
      clock_(std::move(clock)),
      log_(std::move(log)),
      hooks_(std::move(hooks)),
      block_overlay_(std::make_unique<Shield>(log_, web_view, web_view_failure)),
      current_cooldown_seconds_(setting_number(cfg, "cooldown_seconds", 60)) {}

}  // namespace orbitkeeper
