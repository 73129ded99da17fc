#pragma once
// Judging screens: text triage and one-use vision permits.

#include <httplib.h>

#include "devserver/service.h"

namespace orbitkeeper::devserver {

/// The names the stand-in gives its judgements; clients learn only from a judgement a model made.
inline constexpr const char* TRIAGE_MODEL = "devserver-keyword-triage-1";
inline constexpr const char* VISION_MODEL = "devserver-rule-vision-1";

void register_classify_routes(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
