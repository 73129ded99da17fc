// The signal subscriptions the D-Bus listeners share, on a private session
// bus: a subscribed signal reaches the receiver on the main context that
// subscribed it, filtered as asked, and once the set is cleared or gone no
// signal reaches it. A second, live set subscribed to a marker signal tells
// when everything sent before the marker has been dispatched, so "nothing
// arrived" needs no waiting on a clock.

#include "os/linux/dbus_subscriptions.h"

#include <memory>
#include <string>
#include <vector>

#include "os/linux/dbus_connection.h"
#include "tests/support/dbus_mock.h"

namespace orbitkeeper {
namespace {

using testing::Bus;

constexpr const char* TEST_SIGNAL_PATH = "/org/orbitkeeper/Test";
constexpr const char* TEST_SIGNAL_INTERFACE = "org.orbitkeeper.Test";

class SignalSubscriptionsTest : public testing::DbusMockTest {
 protected:
  void SetUp() override {
    DbusMockTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string failure;
    listener_ = open_bus(G_BUS_TYPE_SESSION, failure);
    ASSERT_TRUE(listener_) << failure;
    context_ = g_main_context_new();
  }
  void TearDown() override {
    if (context_ != nullptr) g_main_context_unref(context_);
  }

  // Subscribes with the test's context as the thread's default, as a
  // listener's loop thread does.
  void add(SignalSubscriptions& set, const char* member, const char* arg0 = nullptr) {
    g_main_context_push_thread_default(context_);
    set.add(listener_.get(), sender().c_str(), TEST_SIGNAL_INTERFACE, member, TEST_SIGNAL_PATH, arg0);
    g_main_context_pop_thread_default(context_);
  }

  std::string sender() { return g_dbus_connection_get_unique_name(emitter()); }
  GDBusConnection* emitter() { return buses().bus(Bus::session).control(); }

  void emit(const char* member, const char* text) {
    ASSERT_TRUE(g_dbus_connection_emit_signal(emitter(), nullptr, TEST_SIGNAL_PATH, TEST_SIGNAL_INTERFACE, member,
                                              g_variant_new("(s)", text), nullptr));
    g_dbus_connection_flush_sync(emitter(), nullptr, nullptr);
  }

  // Runs the context until the marker set has heard a marker; false when it
  // does not come within a few seconds.
  bool until_marker(const std::vector<std::string>& markers) {
    return testing::wait_for([&] {
      while (g_main_context_iteration(context_, FALSE)) {
      }
      return !markers.empty();
    });
  }

  // A receiver that keeps what it hears as "member:text".
  static SignalSubscriptions::Receiver keeping(std::vector<std::string>& heard) {
    return [&heard](const std::string& member, GVariant* parameters) {
      const gchar* text = nullptr;
      g_variant_get(parameters, "(&s)", &text);
      heard.push_back(member + ":" + text);
    };
  }

  ConnectionPtr listener_;
  GMainContext* context_ = nullptr;
};

TEST_F(SignalSubscriptionsTest, SubscribedSignalsArriveFilteredByMemberAndFirstArgument) {
  std::vector<std::string> heard, markers;
  SignalSubscriptions set(keeping(heard));
  SignalSubscriptions marker(keeping(markers));
  add(set, "Ping");
  add(set, "Named", "wanted");
  add(marker, "Marker");
  flush_to_bus(listener_.get());

  emit("Ping", "one");
  emit("Other", "not subscribed");
  emit("Named", "unwanted");
  emit("Named", "wanted");
  emit("Marker", "end");
  ASSERT_TRUE(until_marker(markers));
  EXPECT_EQ(heard, (std::vector<std::string>{"Ping:one", "Named:wanted"}));
}

TEST_F(SignalSubscriptionsTest, NothingArrivesOnceTheSetIsClearedOrGone) {
  struct Case {
    const char* name;
    bool destroy;
  };
  for (const Case c : {Case{"cleared", false}, Case{"destroyed", true}}) {
    std::vector<std::string> heard, markers;
    auto set = std::make_unique<SignalSubscriptions>(keeping(heard));
    SignalSubscriptions marker(keeping(markers));
    add(*set, "Ping");
    add(marker, "Marker");
    flush_to_bus(listener_.get());
    emit("Ping", "before");
    emit("Marker", "first");
    ASSERT_TRUE(until_marker(markers)) << c.name;

    if (c.destroy) {
      set.reset();
    } else {
      set->clear();
    }
    markers.clear();
    emit("Ping", "after");
    emit("Marker", "second");
    ASSERT_TRUE(until_marker(markers)) << c.name;
    EXPECT_EQ(heard, std::vector<std::string>{"Ping:before"}) << c.name;
  }
}

}  // namespace
}  // namespace orbitkeeper
