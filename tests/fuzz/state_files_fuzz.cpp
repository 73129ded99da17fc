// The small state files other programs write and the agent reads: the input
// as session.json, disable_request.json, device.json and, on a managed
// install, guard.json.

#include <cstdint>

#include "agent/device.h"
#include "common/json.h"
#include "common/paths.h"
#include "tests/support/fuzz_state.h"

using namespace orbitkeeper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::use_private_state();
  const std::string text = fuzzing::input_text(data, size);
  for (const auto& path : {session_path(), disable_request_path(), device_path(), guard_path()}) {
    write_text_file(path, text);
  }
  write_text_file(managed_marker_path(), "");

  std::optional<std::string> token = read_session_token();
  fuzzing::check(!token || !token->empty(), "an empty token is no session");
  (void)read_disable_unlock_at();

  auto [active, detail] = read_guard(1'700'000'000);
  fuzzing::check(!detail.empty(), "the guard's answer always says why");
  (void)active;
  (void)components();

  DeviceRecord device = load_or_create_device();
  fuzzing::check(!device.device_id.empty(), "a device always has an identifier");
  (void)device_name();
  return 0;
}
