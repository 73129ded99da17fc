// Messages posted by the cover pages, as the bridge delivers them to the
// Monitor's dispatcher, and values placed into page scripts through js_str.

#include <cstdint>

#include "agent/covers/shield_bridge.h"
#include "agent/monitor/monitor.h"
#include "tests/support/fuzz_monitor.h"
#include "tests/support/fuzz_state.h"

using namespace orbitkeeper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::use_private_state();
  const std::string body = fuzzing::input_text(data, size);
  // A development run, so "ff" reaches fast-forward too.
  fuzzing::fuzz_monitor(/*dev_mode=*/true).overlay_message(body);

  // Whatever the value, its script literal cannot end the script element and
  // still reads back as JSON.
  for (const Json& value : {Json(body), parse_json(body).value_or(Json())}) {
    std::string literal = js_str(value);
    fuzzing::check(literal.find('<') == std::string::npos, "js_str leaves no '<'");
    fuzzing::check(parse_json(literal).has_value(), "js_str gives a JSON literal");
  }
  return 0;
}
