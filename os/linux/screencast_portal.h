#pragma once
// The desktop portal's ScreenCast interface on the session bus: a session
// sharing every monitor the person grants, kept from one start to the next by
// a restore token, and the PipeWire remote its streams are read from. Every
// step is a request whose answer comes as a Response signal; the grant itself
// may wait on a person at a dialog for as long as they take.

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/linux/dbus_connection.h"

namespace orbitkeeper {

/// One granted monitor: its PipeWire node and where the portal says it lies
/// in the desktop (logical coordinates; (0, 0) when the portal does not say).
struct PortalStream {
  std::uint32_t node_id = 0;
  int left = 0;
  int top = 0;
  bool operator==(const PortalStream&) const = default;
};

/// What Start's results hold: the streams and, when the portal keeps the
/// grant, the token that restores it next time.
struct StartResults {
  std::vector<PortalStream> streams;
  std::optional<std::string> restore_token;
  bool operator==(const StartResults&) const = default;
};

/// A request's Response code: 0 granted, 1 refused by the person, anything
/// else ended otherwise (the portal's 2, or a code it adds later).
enum class PortalAnswer { granted, refused, ended };
PortalAnswer portal_answer(std::uint32_t code);

/// Decodes Start's results (a{sv}): streams a(ua{sv}) with their
/// "position" (ii), and "restore_token" s. Entries of another type are ignored.
StartResults decode_start_results(GVariant* results);

/// The object path the portal gives the request made with handle_token by
/// the connection of that unique name ("/org/…/request/1_42/token" for ":1.42").
std::string portal_request_path(const std::string& unique_name, const std::string& handle_token);

/// The outcome of setting a session up.
struct ScreenCastSetup {
  enum class Outcome { granted, refused, unavailable };
  Outcome outcome = Outcome::unavailable;
  std::string failure;  ///< why, when not granted
  StartResults results;
  int pipewire_fd = -1;  ///< the remote's descriptor when granted; the caller owns it
};

class ScreenCastPortal {
 public:
  ScreenCastPortal() = default;
  ScreenCastPortal(const ScreenCastPortal&) = delete;
  ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

  /// Sets a session up on the calling thread, which gets a main context of
  /// its own for the wait: CreateSession, SelectSources (every monitor, the
  /// cursor hidden when the portal offers it, kept until revoked, restored by
  /// restore_token when given), Start and OpenPipeWireRemote. CreateSession
  /// and OpenPipeWireRemote give up after a few seconds; SelectSources and
  /// Start, where portals ask the person, wait, and on_asking runs when one
  /// of them takes longer than a program's answer would.
  /// Returns early (unavailable) once stopping() holds. Called once.
  ScreenCastSetup set_up(const std::optional<std::string>& restore_token,
                         const std::function<bool()>& stopping,
                         const std::function<void()>& on_asking);

 private:
  struct Response {
    std::uint32_t code = 2;
    VariantPtr results;
  };
  /// Calls method with options that set handle_token, and waits for the
  /// request's Response (at most give_up_ms when positive).
  std::optional<Response> request(const char* method, GVariant* session_or_null,
                                  GVariantBuilder* options, bool with_parent_window, int give_up_ms,
                                  const std::function<bool()>& stopping,
                                  const std::function<void()>& on_asking, std::string& failure);

  // The session lives as long as this connection: the portal closes what a
  // connection opened when it goes.
  ConnectionPtr bus_;
  std::string session_;
  int next_token_ = 0;
};

}  // namespace orbitkeeper
