#include "os/linux/notifier_fdo.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "os/linux/dbus_connection.h"
#include "os/linux/dbus_subscriptions.h"
#include "os/linux/default_browser.h"
#include "os/linux/glib_loop_thread.h"

namespace orbitkeeper {

namespace {

constexpr const char* NOTIFICATIONS_SERVICE = "org.freedesktop.Notifications";
constexpr const char* SERVICE_PATH = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";
constexpr auto LISTENER_START = std::chrono::seconds(5);

// The service reads a body as a small subset of XML when it says
// "body-markup"; escaped, "A & B <c>" shows as written.
std::string escape_markup(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

bool reads_markup(GDBusConnection* bus) {
  VariantPtr reply = call_method(bus, NOTIFICATIONS_SERVICE, SERVICE_PATH, INTERFACE, "GetCapabilities", nullptr,
                                 G_VARIANT_TYPE("(as)"));
  if (!reply) return false;
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply.get(), "(as)", &capabilities);
  const gchar* capability = nullptr;
  bool markup = false;
  while (g_variant_iter_loop(capabilities, "&s", &capability)) {
    if (std::string(capability) == "body-markup") markup = true;
  }
  g_variant_iter_free(capabilities);
  return markup;
}

class FdoNotifier final : public Notifier {
 public:
  FdoNotifier(LogFn log, LinkOpener open_link)
      : log_(std::move(log)), open_link_(std::move(open_link)) {
    if (!open_link_) open_link_ = open_in_default_browser;
  }

  bool available() override {
    std::lock_guard<std::mutex> lock(resolve_mutex_);
    if (usable_) return true;
    const bool first = !looked_;
    looked_ = true;
    std::string failure;
    usable_ = resolve(first, failure);
    if (log_ && first && !usable_)
      log_("notifications: no desktop notification service (" + failure + ")");
    if (log_ && !first && usable_) log_("notifications: desktop notification service found");
    return usable_;
  }

  std::optional<std::string> show(const std::string& title, const std::string& body,
                                  const std::string& url) override {
    if (!available()) return "no desktop notification service";
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (!url.empty()) {
      g_variant_builder_add(&actions, "s", "default");
      g_variant_builder_add(&actions, "s", "Open");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    const std::string shown_body = body_markup_ ? escape_markup(body) : body;
    std::string failure;
    VariantPtr reply = call_method(
        bus_.get(), NOTIFICATIONS_SERVICE, SERVICE_PATH, INTERFACE, "Notify",
        g_variant_new("(susssasa{sv}i)", APP_ID, 0u, "", title.c_str(), shown_body.c_str(), &actions,
                      &hints, -1),
        G_VARIANT_TYPE("(u)"), &failure);
    if (!reply) return failure;
    if (!url.empty()) {
      guint32 id = 0;
      g_variant_get(reply.get(), "(u)", &id);
      remember(id, url);
    }
    return std::nullopt;
  }

 private:
  // The first look may start the service: many are started by the bus on
  // first use. A desktop may also start its daemon after the agent, so while
  // none has been found each notice that is due looks again; those looks
  // only ask the bus whether the name has an owner now, one short round trip,
  // and do the full set-up once it has.
  bool resolve(bool first, std::string& failure) {
    // The click listener holds on to the first connection; it is never replaced.
    if (!bus_) bus_ = open_bus(G_BUS_TYPE_SESSION, failure);
    if (!bus_) return false;
    if (!first && !name_has_owner(bus_.get(), NOTIFICATIONS_SERVICE)) {
      failure = std::string("no ") + NOTIFICATIONS_SERVICE + " on the session bus";
      return false;
    }
    if (!call_method(bus_.get(), NOTIFICATIONS_SERVICE, SERVICE_PATH, INTERFACE,
                     "GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"), &failure,
                     first ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START)) {
      return false;
    }
    body_markup_ = reads_markup(bus_.get());
    if (!clicks_.start(
            "notifications", [this] { return listen(); }, [this] { unlisten(); }, LISTENER_START)) {
      failure = "could not listen for clicks";
      return false;
    }
    return true;
  }

  bool listen() {
    for (const char* member : {"ActionInvoked", "NotificationClosed"}) {
      subscriptions_.add(bus_.get(), NOTIFICATIONS_SERVICE, INTERFACE, member, SERVICE_PATH);
    }
    flush_to_bus(bus_.get());
    return true;
  }

  void unlisten() { subscriptions_.clear(); }

  // Every client of the service hears every notification's signals: only
  // ids this notifier was given count.
  void handle(const std::string& member, GVariant* parameters) {
    if (member == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      if (std::string(action) != "default") return;
      std::optional<std::string> url = link_of(id, false);
      if (url) open(*url);
    } else if (member == "NotificationClosed" &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0, reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      link_of(id, true);
    }
  }

  void remember(guint32 id, const std::string& url) {
    std::lock_guard<std::mutex> lock(links_mutex_);
    // A daemon that was restarted numbers its notifications from 1 again.
    std::erase_if(links_, [id](const auto& link) { return link.first == id; });
    links_.emplace_back(id, url);
    while (links_.size() > NOTIFICATION_LINKS_KEPT) links_.pop_front();
  }

  std::optional<std::string> link_of(guint32 id, bool forget) {
    std::lock_guard<std::mutex> lock(links_mutex_);
    auto it = std::find_if(links_.begin(), links_.end(),
                           [id](const auto& link) { return link.first == id; });
    if (it == links_.end()) return std::nullopt;
    std::string url = it->second;
    if (forget) links_.erase(it);
    return url;
  }

  void open(const std::string& url) {
    std::optional<std::string> failure;
    try {
      failure = open_link_(url);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (failure && log_) log_("notifications: could not open the link: " + *failure);
  }

  LogFn log_;
  LinkOpener open_link_;
  std::mutex resolve_mutex_;
  bool looked_ = false;
  bool usable_ = false;
  ConnectionPtr bus_;
  bool body_markup_ = false;
  std::mutex links_mutex_;
  // Shown notifications with a link, oldest first, at most NOTIFICATION_LINKS_KEPT.
  std::deque<std::pair<guint32, std::string>> links_;
  SignalSubscriptions subscriptions_{  // click thread only
      [this](const std::string& member, GVariant* parameters) { handle(member, parameters); }};
  // Last, so the thread ends before anything it uses goes.
  GlibLoopThread clicks_;
};

}  // namespace

std::unique_ptr<Notifier> make_notifier(LogFn log, LinkOpener open_link) {
  return std::make_unique<FdoNotifier>(std::move(log), std::move(open_link));
}

std::unique_ptr<Notifier> make_notifier(LogFn log) { return make_notifier(std::move(log), nullptr); }

}  // namespace orbitkeeper
