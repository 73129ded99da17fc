// Request bodies as the development service reads them: through `guarded`,
// the wrapper every endpoint runs in, into Call::body and the typed field
// readers over every key the body holds.

#include <httplib.h>

#include <cstdint>

#include "devserver/handler.h"
#include "devserver/service.h"
#include "tests/support/fuzz_state.h"

using namespace orbitkeeper;
using namespace orbitkeeper::devserver;

namespace {

// Reads every field with every reader, the way endpoints read theirs; a
// refusal of one reader does not stop the others.
Json read_everything(Call& call) {
  Json body = call.body();
  for (const auto& [key, value] : body.items()) {
    for (auto reader : {+[](const Json& b, const std::string& k) { (void)need_string(b, k); },
                        +[](const Json& b, const std::string& k) { (void)need_number(b, k); },
                        +[](const Json& b, const std::string& k) { (void)opt_bool(b, k); },
                        +[](const Json& b, const std::string& k) { (void)opt_string_list(b, k); }}) {
      try {
        reader(body, key);
      } catch (const ApiError&) {
      }
    }
  }
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::use_private_state();
  static Service service(Options{});
  static const httplib::Server::Handler handler = guarded(service, read_everything);

  httplib::Request request;
  request.method = "POST";
  request.body = fuzzing::input_text(data, size);
  httplib::Response response;
  handler(request, response);
  fuzzing::check(response.status == 200 || response.status == 400,
                 "a body is either read or refused with 400");
  fuzzing::check(parse_json(response.body).has_value(), "the reply is JSON");
  return 0;
}
