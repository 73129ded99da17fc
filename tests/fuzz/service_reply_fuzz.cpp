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
  const std::optional<Json> reply = parse_json(body);

  Monitor& m = fuzzing::fuzz_monitor();
  m.note_mission(reply);
  std::optional<std::string> permit = vision_permit_for(reply);
  fuzzing::check(!permit || !permit->empty(), "a vision permit is never empty");

  // A store under a known epoch with one bucket, so the reply can teach,
  // change the epoch or be ignored.
  LineVocabulary& vocab = m.server.line_vocab;
  vocab.epoch = "e1";
  vocab.buckets.clear();
  m.server._learn_clean_lines(reply, std::string("e1"), "editor|", {"0123456789abcdef"});
  fuzzing::check(vocab.buckets.size() <= 1, "one reply teaches at most one bucket");

  (void)error_of(409, body);
  return 0;
}
