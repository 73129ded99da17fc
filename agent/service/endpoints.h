#pragma once
// The service requests of the client, as data: method, path, the text its
// failure log line starts with, and its time-out. Every request other than
// the heartbeat is sent through ServerClient::send with one of these.

namespace orbitkeeper {

struct Endpoint {
  const char* method;
  const char* path;     ///< an identifier, percent-encoded, may follow it
  const char* failure;  ///< the failure log line, before the failure's description
  double timeout = 0;   ///< seconds; 0 means the client's timeout
};

namespace endpoints {

inline constexpr Endpoint CLASSIFY_TEXT{"POST", "/classify", "text classify request failed: "};
inline constexpr Endpoint CLASSIFY_IMAGE{"POST", "/classify", "classify request failed: "};

inline constexpr Endpoint START_MISSION{"POST", "/missions", "session mission failed to start: "};
inline constexpr Endpoint RESUME_MISSION{"POST", "/missions/resume",
                                         "session mission failed to resume: "};
inline constexpr Endpoint END_MISSION{"POST", "/missions/session/end",
                                      "session mission failed to end: ", 5};

inline constexpr Endpoint REPORT_BLOCKING{"POST", "/devices/blocking",
                                          "block report failed (continuing locally): ", 5};
inline constexpr Endpoint CLEAR_BLOCKING{"POST", "/devices/blocking",
                                         "block clear failed (continuing locally): ", 5};
// The tamper report's log line names the kind, so its text is built per call.
inline constexpr Endpoint REPORT_TAMPER{"POST", "/devices/tamper", "tamper report failed: "};
inline constexpr Endpoint REPORT_STILL{"POST", "/logs", "still report failed (continuing locally): "};
inline constexpr Endpoint WARNING_EVENT{"POST", "/warnings/event",
                                        "warning event failed (continuing): "};
inline constexpr Endpoint DOMAIN_ATTEMPT{"POST", "/infractions/domain", "Domain attempt pending: ", 4};

inline constexpr Endpoint FETCH_BREAK{"GET", "/logs/meter", "break check failed (continuing locally): "};
inline constexpr Endpoint BLOCKLIST{"GET", "/blocklist",
                                    "blocklist sync failed (using last known list): "};
inline constexpr Endpoint CHALLENGE{"POST", "/challenges", "challenge failed: "};

inline constexpr Endpoint SUBMIT_EMOTION{"POST", "/emotions", "emotion check-in failed (continuing): "};
inline constexpr Endpoint CLAIM_CHECKIN{"POST", "/emotions/prompt",
                                        "check-in slot not claimed (staying quiet): "};
inline constexpr Endpoint EMOTION_WORDS{"PATCH", "/emotions/", "emotion selection failed (continuing): "};
inline constexpr Endpoint EMOTION_NOTE{"PATCH", "/emotions/", "emotion note failed (continuing): "};
inline constexpr Endpoint DELETE_EMOTION{"DELETE", "/emotions/", "check-in not removed (continuing): "};

}  // namespace endpoints
}  // namespace orbitkeeper
