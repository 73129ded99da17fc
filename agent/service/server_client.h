#pragma once
// The agent's client of the service's HTTP JSON API: the login session it
// reads, the headers every request carries, the heartbeat, classification with
// the line vocabulary, and every other request the agent makes.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent/device.h"
#include "agent/location/location_source.h"
#include "agent/sensing/keyword_list.h"
#include "agent/service/classify.h"
#include "agent/service/endpoints.h"
#include "agent/service/line_vocabulary.h"
#include "agent/service/service_frame.h"
#include "agent/service/service_replies.h"
#include "agent/service/wifi_probe.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/http.h"
#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

inline constexpr double LOCATION_MAX_AGE_SECONDS = 900;

/// One answer of the service as the client sees it.
struct ServiceReply {
  long status = 0;          ///< 0 when no answer arrived
  std::optional<Json> json; ///< the parsed body, when it was JSON
  std::string body;         ///< the raw body, for refusals that log its beginning
  std::string failure;      ///< why the exchange failed; empty when an answer arrived

  bool answered() const { return failure.empty(); }
  /// Answered with a status below 400.
  bool ok() const { return answered() && status < 400; }
  /// The failure text for log lines: the transport error, or the HTTP status.
  std::string describe() const;
};

/// What the client needs from outside: the log, the clock, the position, the
/// Wi-Fi probe and the screen text's compaction (without one, text is sent as
/// given).
struct ServerClientPorts {
  LogFn log;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<LocationSource> location;
  std::shared_ptr<WifiProbe> wifi;
  TextCompactor compact_text;
};

/// How a blocked-domain event fared: taken (the reply is there), refused by
/// the service (400, 401, 403, 409: the visit is closed), or still pending
/// (no answer, another status, an unreadable reply: send it again later).
struct DomainAttempt {
  enum class Outcome { Taken, Refused, Pending };
  Outcome outcome = Outcome::Pending;
  std::optional<DomainVerdict> reply;  ///< the reply when taken
};

class ServerClient {
 public:
  /// Loads or creates the device identity and loads the line vocabulary;
  /// throws only when a new identity cannot be written.
  ServerClient(Settings cfg, ServerClientPorts ports);
  /// Waits for the background requests still running (each has a time-out).
  ~ServerClient();
  ServerClient(const ServerClient&) = delete;
  ServerClient& operator=(const ServerClient&) = delete;

  /// The session's token, read afresh from session.json on every call.
  std::optional<std::string> token() const;
  bool is_logged_in() const { return token().has_value(); }
  /// Deletes session.json; a missing file is fine.
  void clear_session();
  /// Authorization (when logged in) and X-Device-Id.
  std::vector<std::pair<std::string, std::string>> _headers() const;

  /// POST /devices/heartbeat; the reply, or nullopt on failure or refusal.
  std::optional<ReplyNews> heartbeat();
  /// The Wi-Fi probe's reading; unknown without a probe.
  WifiReading get_current_ssid();
  /// Local offset from UTC now, in whole minutes rounded down, east positive.
  int tz_offset_minutes() const;

  /// One JSON request to base_url + path with the client's headers; never throws.
  ServiceReply call(const std::string& method, const std::string& path,
                    const std::optional<Json>& body, double timeout) const;
  /// The endpoint's request, with an identifier appended to its path
  /// percent-encoded; never throws.
  ServiceReply send(const Endpoint& endpoint, const std::optional<Json>& body,
                    const std::string& identifier = {}) const;

  // Classification. Every operation below answers its neutral value (nullopt,
  // false, nothing) after one log line on any failure, and never throws.

  /// POST /classify with the text (compacted, thinned by the vocabulary) and
  /// the context; the verdict, or nullopt. Teaches the vocabulary.
  std::optional<Verdict> classify_text(const std::string& text, const ClassifyContext& context = {});
  /// POST /classify with the frame (encoded here unless it already was); the
  /// verdict, or nullopt. screen_text is sent when not empty, the permit when given.
  std::optional<Verdict> classify(const ServiceFrame& frame, const ClassifyContext& context = {},
                                  const std::optional<std::string>& screen_text = std::nullopt,
                                  const std::optional<std::string>& vision_permit = std::nullopt);
  /// The learning step after a text triage: adopts the reply's epoch and,
  /// for a clean model verdict under the prepared epoch, learns the lines sent.
  void _learn_clean_lines(const Verdict& reply,
                          const std::optional<std::string>& prepared_epoch,
                          const std::string& bucket, const std::vector<std::string>& sent_hashes);

  // Missions.

  /// POST /missions; the mission object of a 201 reply, else nullopt.
  std::optional<Json> start_session_mission(const std::string& description);
  /// POST /missions/resume; the mission object of a 201 reply, else nullopt.
  std::optional<Json> resume_session_mission();
  /// POST /missions/session/end; fire and forget.
  void end_session_mission(const std::string& reason = "");

  // Reports.

  /// POST /devices/blocking when a cover goes up; seconds are truncated. Fire and forget.
  void report_blocking(double seconds, const std::string& source_kind = "rule",
                       const std::optional<std::string>& rule_id = std::nullopt,
                       const std::optional<std::string>& mission_id = std::nullopt,
                       const std::optional<std::string>& reason = std::nullopt);
  /// POST /devices/blocking when a cover ends. Fire and forget.
  void clear_blocking();
  /// POST /devices/tamper. Fire and forget.
  void report_tamper(const std::string& kind);
  /// POST /warnings/event. Fire and forget.
  void post_warning_event(const std::string& kind, const std::optional<std::string>& zone_id,
                          const std::string& tier = "high",
                          const std::optional<double>& score = std::nullopt,
                          const Json& factors = nullptr);
  /// POST /logs for a still screen; true when the service took it. Nothing
  /// of its reply is read.
  bool report_still(const std::string& app, const std::string& title, const std::string& site = "");
  /// POST /infractions/domain with the visit's event (4 s time-out). Logs
  /// "Domain attempt not accepted: HTTP <status>" for a refusal and
  /// "Domain attempt pending: <failure>" otherwise, so the caller need not.
  DomainAttempt report_blocked_domain(const Json& event);

  // Fetches.

  /// GET /logs/meter; its break and meter, or nullopt.
  std::optional<BreakNews> fetch_break();
  /// GET /blocklist: the keywords in order and keyword -> rule, or nullopt.
  /// Also replaces domain_rules and domain_rules_at.
  std::optional<KeywordSync> fetch_custom_keywords();

  // Appeals and journaling.

  /// POST /challenges; the verdict, a refusal (not accepted, the service's
  /// reasoning) for 400, 409 and 429, or nullopt (never an acceptance) on failure.
  std::optional<AppealVerdict> submit_challenge(const std::string& argument,
                                                const std::optional<std::string>& rule,
                                                const std::optional<std::string>& keyword,
                                                const std::optional<std::string>& activity,
                                                const std::optional<std::string>& log_id,
                                                const std::optional<std::string>& image_base64);
  /// POST /emotions, with the place when there is one; the new check-in's id or nullopt.
  std::optional<std::string> submit_emotion(const std::string& moment,
                                            const std::vector<std::string>& emotions,
                                            const std::optional<std::string>& log_id,
                                            const std::optional<std::string>& mission_id,
                                            const std::optional<std::string>& note);
  /// POST /emotions/prompt; true only when the service says to ask now.
  bool claim_checkin();
  /// PATCH /emotions/{id} with the complete selection; true on success.
  bool patch_emotion_words(const std::string& id, const std::vector<std::string>& emotions);
  /// DELETE /emotions/{id}; true on success.
  bool delete_emotion(const std::string& id);
  /// PATCH /emotions/{id} with the note; true on success.
  bool patch_emotion(const std::string& id, const std::string& note);
  /// {lat, lng, accuracyM, source "device"} with a fix at most
  /// LOCATION_MAX_AGE_SECONDS old, else nullopt.
  std::optional<Json> current_place();

  /// Runs op on a short-lived thread named name (at most 15 characters), for
  /// the reports and writes that must not hold the scan loop or a page. A
  /// failure escaping op is logged as name + " failed: " + what. False when
  /// no thread could be started (logged the same way; op is dropped).
  bool in_background(const std::string& name, std::function<void(ServerClient&)> op);
  /// Like in_background, but op starts only after every earlier op of the
  /// same stream has ended: each stream has one worker thread (named after
  /// it) while it has work, so writes whose order the service relies on (a
  /// block's report, then its clear) reach it in that order. Never waits.
  void in_order(const std::string& stream, std::function<void(ServerClient&)> op);
  /// Waits until every request started with in_background or in_order has ended.
  void await_background();

  Settings cfg;
  std::string base_url;
  double timeout;
  DeviceRecord device;
  std::shared_ptr<LocationSource> location;

  std::atomic<bool> device_unregistered{false};
  std::atomic<bool> deregistered{false};
  /// Written by the scan loop after each successful pass; NaN until the first.
  std::atomic<double> last_scan_loop_at{std::numeric_limits<double>::quiet_NaN()};
  std::optional<std::string> _last_ssid;
  bool _seen_ssid = false;
  LineVocabulary line_vocab;
  /// The blocked-domain rules of the last keyword fetch and when (monotonic
  /// seconds, so a changed wall clock neither ages nor refreshes them) they
  /// arrived; scan-loop thread only.
  Json domain_rules = Json::array();
  std::optional<double> domain_rules_at;

 private:
  // Shared with the threads, so the count outlives the client in their hands.
  struct BackgroundWork {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    /// Ops waiting in each ordered stream, and the streams whose worker runs.
    std::map<std::string, std::deque<std::function<void(ServerClient&)>>> streams;
    std::set<std::string> streams_running;
  };
  /// The worker of one ordered stream: runs its ops until the stream is empty.
  void run_stream(const std::string& stream);

  void add_position(Json& body);
  std::string compacted(const std::string& text, int reserve) const;
  void log_line(const std::string& line) const;
  /// A strict reply: the object, or nullopt after the endpoint's failure line.
  std::optional<Json> reply_object(const Endpoint& endpoint, const ServiceReply& reply) const;
  /// Strict requests: the reply object, or nullopt after the failure line.
  std::optional<Json> send_for_object(const Endpoint& endpoint, const std::optional<Json>& body,
                                      const std::string& identifier = {});
  /// Strict requests whose reply is not read: true on a status below 400.
  bool send_for_success(const Endpoint& endpoint, const std::optional<Json>& body,
                        const std::string& identifier = {});
  /// Fire and forget: only a request that got no answer is logged.
  void send_and_forget(const Endpoint& endpoint, const Json& body, const std::string& failure);
  std::optional<Json> mission_request(const Endpoint& endpoint, const Json& body,
                                      const std::string& refused);
  bool emotion_write(const Endpoint& endpoint, const std::string& id,
                     const std::optional<Json>& body);

  LogFn log_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<WifiProbe> wifi_;
  TextCompactor compact_text_;
  std::shared_ptr<BackgroundWork> background_;
};

}  // namespace orbitkeeper
