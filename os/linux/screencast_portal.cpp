#include "os/linux/screencast_portal.h"

#include <gio/gunixfdlist.h>

#include <algorithm>

#include "os/linux/dbus_subscriptions.h"

namespace orbitkeeper {

namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SCREENCAST = "org.freedesktop.portal.ScreenCast";
constexpr std::uint32_t SOURCE_MONITOR = 1;
constexpr std::uint32_t CURSOR_HIDDEN = 1;
// Kept until the person revokes it, so a restarted agent needs no new grant.
constexpr std::uint32_t PERSIST_UNTIL_REVOKED = 2;
// persist_mode and restore_token came with version 4 of the interface.
constexpr std::uint32_t VERSION_WITH_RESTORE = 4;
// The portal answers the steps that need nobody at once.
constexpr int STEP_GIVE_UP_MS = 10000;
// A step that takes longer than this is waiting on a person at a dialog.
constexpr int ASKING_AFTER_MS = 2000;
constexpr guint WAIT_TICK_MS = 200;

// The first read may start the portal: desktops have the bus start it on its
// first use, and starting it takes a moment.
std::uint32_t portal_property(GDBusConnection* bus, const char* name) {
  VariantPtr reply = call_method(bus, PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
                                 g_variant_new("(ss)", SCREENCAST, name), G_VARIANT_TYPE("(v)"),
                                 nullptr, G_DBUS_CALL_FLAGS_NONE, STEP_GIVE_UP_MS);
  if (!reply) return 0;
  VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  VariantPtr inner(g_variant_get_variant(value.get()));
  if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) return 0;
  return g_variant_get_uint32(inner.get());
}

// The session handle comes as a string from most portals, as an object path
// from a few.
std::string session_handle_of(GVariant* results) {
  VariantPtr handle(g_variant_lookup_value(results, "session_handle", nullptr));
  if (!handle) return {};
  if (g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH)) {
    return g_variant_get_string(handle.get(), nullptr);
  }
  return {};
}

gboolean keep_ticking(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

PortalAnswer portal_answer(std::uint32_t code) {
  if (code == 0) return PortalAnswer::granted;
  if (code == 1) return PortalAnswer::refused;
  return PortalAnswer::ended;
}

StartResults decode_start_results(GVariant* results) {
  StartResults decoded;
  if (results == nullptr || !g_variant_is_of_type(results, G_VARIANT_TYPE_VARDICT)) return decoded;
  VariantPtr streams(g_variant_lookup_value(results, "streams", G_VARIANT_TYPE("a(ua{sv})")));
  if (streams) {
    GVariantIter iter;
    g_variant_iter_init(&iter, streams.get());
    guint32 node = 0;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(u@a{sv})", &node, &properties)) {
      VariantPtr owned(properties);
      PortalStream stream{node};
      g_variant_lookup(properties, "position", "(ii)", &stream.left, &stream.top);
      decoded.streams.push_back(stream);
    }
  }
  const gchar* token = nullptr;
  if (g_variant_lookup(results, "restore_token", "&s", &token) && token != nullptr &&
      *token != '\0') {
    decoded.restore_token = token;
  }
  return decoded;
}

std::string portal_request_path(const std::string& unique_name, const std::string& handle_token) {
  std::string sender = unique_name.starts_with(':') ? unique_name.substr(1) : unique_name;
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(PORTAL_PATH) + "/request/" + sender + "/" + handle_token;
}

std::optional<ScreenCastPortal::Response> ScreenCastPortal::request(
    const char* method, GVariant* session_or_null, GVariantBuilder* options,
    bool with_parent_window, int give_up_ms, const std::function<bool()>& stopping,
    const std::function<void()>& on_asking, std::string& failure) {
  const std::string token = "orbitkeeper" + std::to_string(++next_token_);
  g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  const std::string path =
      portal_request_path(g_dbus_connection_get_unique_name(bus_.get()), token);

  std::optional<Response> response;
  SignalSubscriptions subscriptions([&response](const std::string&, GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    Response answer;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &answer.code, &results);
    answer.results.reset(results);
    response = std::move(answer);
  });
  // Subscribed before the call, so an answer that comes at once is not missed.
  subscriptions.add(bus_.get(), nullptr, "org.freedesktop.portal.Request", "Response",
                    path.c_str());

  GVariant* parameters;
  if (session_or_null == nullptr) {
    parameters = g_variant_new("(a{sv})", options);
  } else if (with_parent_window) {
    parameters = g_variant_new("(@osa{sv})", session_or_null, "", options);
  } else {
    parameters = g_variant_new("(@oa{sv})", session_or_null, options);
  }
  VariantPtr handle = call_method(bus_.get(), PORTAL, PORTAL_PATH, SCREENCAST, method, parameters,
                                  G_VARIANT_TYPE("(o)"), &failure);
  if (!handle) {
    failure = std::string(method) + ": " + failure;
    return std::nullopt;
  }

  // The tick wakes the wait to look at the clock and at stopping().
  GSource* tick = g_timeout_source_new(WAIT_TICK_MS);
  g_source_set_callback(tick, keep_ticking, nullptr, nullptr);
  g_source_attach(tick, g_main_context_get_thread_default());
  const gint64 started = g_get_monotonic_time();
  bool asked = false;
  while (!response && !stopping()) {
    const gint64 waited_ms = (g_get_monotonic_time() - started) / 1000;
    if (give_up_ms > 0 && waited_ms > give_up_ms) {
      failure = std::string(method) + ": no answer within " + std::to_string(give_up_ms / 1000) + " s";
      break;
    }
    if (on_asking && !asked && waited_ms > ASKING_AFTER_MS) {
      asked = true;
      on_asking();
    }
    g_main_context_iteration(g_main_context_get_thread_default(), TRUE);
  }
  g_source_destroy(tick);
  g_source_unref(tick);
  if (!response && failure.empty()) failure = "stopped";
  return response;
}

ScreenCastSetup ScreenCastPortal::set_up(const std::optional<std::string>& restore_token,
                                         const std::function<bool()>& stopping,
                                         const std::function<void()>& on_asking) {
  ScreenCastSetup setup;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  // Signals subscribed while the context is this thread's default are
  // delivered to it; the subscriptions end inside request(), before it goes.
  const auto done = [&](ScreenCastSetup::Outcome outcome, std::string failure) {
    while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    setup.outcome = outcome;
    setup.failure = std::move(failure);
    return setup;
  };
  using Outcome = ScreenCastSetup::Outcome;

  std::string failure;
  bus_ = open_bus(G_BUS_TYPE_SESSION, failure);
  if (!bus_) return done(Outcome::unavailable, "no session bus (" + failure + ")");
  const std::uint32_t version = portal_property(bus_.get(), "version");
  if (version == 0) {
    return done(Outcome::unavailable, "no desktop portal with screen sharing on the session bus");
  }
  if ((portal_property(bus_.get(), "AvailableSourceTypes") & SOURCE_MONITOR) == 0) {
    return done(Outcome::unavailable, "the desktop portal cannot share monitors");
  }

  // A refusal at any step is the person's answer; any other ending is the portal's.
  const auto answered = [&](const std::optional<Response>& response, const char* step) {
    if (!response) return done(Outcome::unavailable, failure);
    if (portal_answer(response->code) == PortalAnswer::refused) {
      return done(Outcome::refused, std::string(step) + " was refused");
    }
    return done(Outcome::unavailable,
                std::string(step) + " ended with code " + std::to_string(response->code));
  };

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string("orbitkeeper"));
  std::optional<Response> response =
      request("CreateSession", nullptr, &options, false, STEP_GIVE_UP_MS, stopping, {}, failure);
  if (!response || response->code != 0) return answered(response, "CreateSession");
  session_ = session_handle_of(response->results.get());
  if (!g_variant_is_object_path(session_.c_str())) {
    return done(Outcome::unavailable, "CreateSession gave no session handle");
  }

  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(SOURCE_MONITOR));
  g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(TRUE));
  if ((portal_property(bus_.get(), "AvailableCursorModes") & CURSOR_HIDDEN) != 0) {
    g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(CURSOR_HIDDEN));
  }
  if (version >= VERSION_WITH_RESTORE) {
    g_variant_builder_add(&options, "{sv}", "persist_mode",
                          g_variant_new_uint32(PERSIST_UNTIL_REVOKED));
    if (restore_token) {
      g_variant_builder_add(&options, "{sv}", "restore_token",
                            g_variant_new_string(restore_token->c_str()));
    }
  }
  // Some portals ask the person here (the wlroots one runs its chooser),
  // most at Start: both wait for as long as a person takes.
  response = request("SelectSources", g_variant_new_object_path(session_.c_str()), &options, false,
                     0, stopping, on_asking, failure);
  if (!response || response->code != 0) return answered(response, "SelectSources");

  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  response = request("Start", g_variant_new_object_path(session_.c_str()), &options, true, 0,
                     stopping, on_asking, failure);
  if (!response || response->code != 0) return answered(response, "Start");
  setup.results = decode_start_results(response->results.get());
  if (setup.results.streams.empty()) return done(Outcome::unavailable, "Start granted no monitor");

  GVariantBuilder empty;
  g_variant_builder_init(&empty, G_VARIANT_TYPE_VARDICT);
  GUnixFDList* fds = nullptr;
  GError* error = nullptr;
  GVariant* remote = g_dbus_connection_call_with_unix_fd_list_sync(
      bus_.get(), PORTAL, PORTAL_PATH, SCREENCAST, "OpenPipeWireRemote",
      g_variant_new("(oa{sv})", session_.c_str(), &empty), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, DBUS_CALL_TIMEOUT_MS, nullptr, &fds, nullptr, &error);
  if (remote == nullptr) {
    failure = std::string("OpenPipeWireRemote: ") + (error != nullptr ? error->message : "failed");
    if (error != nullptr) g_error_free(error);
    return done(Outcome::unavailable, failure);
  }
  gint32 index = -1;
  g_variant_get(remote, "(h)", &index);
  g_variant_unref(remote);
  setup.pipewire_fd = fds != nullptr ? g_unix_fd_list_get(fds, index, nullptr) : -1;
  if (fds != nullptr) g_object_unref(fds);
  if (setup.pipewire_fd < 0) return done(Outcome::unavailable, "OpenPipeWireRemote gave no descriptor");
  return done(Outcome::granted, {});
}

}  // namespace orbitkeeper
