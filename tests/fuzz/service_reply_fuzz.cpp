// Service replies as the agent folds them: the body parsed as the client
// parses every reply, then handed to the Monitor's reply fold, the vision
// permit reader, the line vocabulary's learning step and the login error
// reader, the way a heartbeat or a classification reply reaches them.

#include <cstdint>

#include "agent/monitor/monitor.h"
#include "tests/support/fuzz_monitor.h"
#include "agent/tray/login_flow.h"
#include "tests/support/fuzz_state.h"

using namespace orbitkeeper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::use_private_state();
  const std::string body = fuzzing::input_text(data, size);
  const Json reply = parse_json(body).value_or(Json());
  const Verdict verdict = decode_verdict(reply);

  Monitor& m = fuzzing::fuzz_monitor();
  m.note_mission(verdict);
  fuzzing::check(!verdict.vision_permit || !verdict.vision_permit->empty(),
                 "a vision permit is never empty");
  fuzzing::check(!verdict.vision_permit || verdict.needs_vision,
                 "a vision permit comes only with needsVision");
  if (const auto* limit = verdict.limit_warning ? &*verdict.limit_warning : nullptr) {
    m.warn_time_limit(*limit);
  }
  m.note_mission(decode_domain_verdict(reply));
  (void)decode_appeal_verdict(reply);

  // A store under a known epoch with one bucket, so the reply can teach,
  // change the epoch or be ignored.
  LineVocabulary& vocab = m.server.line_vocab;
  vocab.epoch = "e1";
  vocab.buckets.clear();
  m.server._learn_clean_lines(verdict, std::string("e1"), "editor|", {"0123456789abcdef"});
  fuzzing::check(vocab.buckets.size() <= 1, "one reply teaches at most one bucket");

  (void)error_of(409, body);
  return 0;
}
