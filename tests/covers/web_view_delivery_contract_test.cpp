// The contract every web-view host's delivery of page callbacks keeps, run
// against the real host's delivery queue and the fake host's: callbacks run in
// the order they were queued, on one thread of the host's own, a failing one is
// logged and the next still runs, and what is still queued when the host ends
// is delivered rather than lost.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agent/covers/web_view_delivery.h"
#include "tests/fakes/fake_web_view_delivery.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

template <typename Delivery>
std::unique_ptr<Delivery> make_delivery(LogFn log);

template <>
std::unique_ptr<WebViewDelivery> make_delivery<WebViewDelivery>(LogFn log) {
  return std::make_unique<WebViewDelivery>("webview-events", std::move(log));
}

template <>
std::unique_ptr<testing::FakeWebViewDelivery> make_delivery<testing::FakeWebViewDelivery>(
    LogFn log) {
  return std::make_unique<testing::FakeWebViewDelivery>(std::move(log));
}

template <typename Delivery>
class DeliveryContractTest : public ::testing::Test {
 protected:
  void SetUp() override { delivery = make_delivery<Delivery>(logs.writer()); }

  /// Queues a callback that notes its number and thread.
  void post_numbered(int number) {
    delivery->post([this, number] {
      std::lock_guard<std::mutex> lock(mutex);
      ran.push_back(number);
      threads.push_back(std::this_thread::get_id());
    });
  }
  /// Returns once everything queued before it has run (the marker runs last
  /// only because delivery keeps order, which the tests check separately).
  void wait_for_queue() {
    std::promise<void> done;
    delivery->post([&done] { done.set_value(); });
    done.get_future().wait();
  }
  std::vector<int> numbers() {
    std::lock_guard<std::mutex> lock(mutex);
    return ran;
  }

  testing::LogCapture logs;
  std::mutex mutex;
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  std::unique_ptr<Delivery> delivery;  // last: ends first, while its callbacks' state lives
};

using Deliveries = ::testing::Types<WebViewDelivery, testing::FakeWebViewDelivery>;
TYPED_TEST_SUITE(DeliveryContractTest, Deliveries);

TYPED_TEST(DeliveryContractTest, RunsCallbacksInOrderOnOneThreadOfItsOwn) {
  for (int number = 0; number < 50; ++number) this->post_numbered(number);
  this->wait_for_queue();
  std::vector<int> expected;
  for (int number = 0; number < 50; ++number) expected.push_back(number);
  EXPECT_EQ(this->numbers(), expected);
  std::lock_guard<std::mutex> lock(this->mutex);
  for (const std::thread::id& thread : this->threads) {
    EXPECT_EQ(thread, this->threads.front());
    EXPECT_NE(thread, std::this_thread::get_id());
  }
}

TYPED_TEST(DeliveryContractTest, AFailingCallbackIsLoggedAndTheNextStillRuns) {
  this->delivery->post([] { throw std::runtime_error("page went away"); });
  this->post_numbered(1);
  this->wait_for_queue();
  EXPECT_EQ(this->logs.count("cover: page callback failed: page went away"), 1);
  EXPECT_EQ(this->numbers(), std::vector<int>{1});
}

TYPED_TEST(DeliveryContractTest, ACallbackMayQueueMore) {
  std::promise<void> done;
  this->delivery->post([this, &done] {
    this->post_numbered(2);
    this->delivery->post([&done] { done.set_value(); });
  });
  done.get_future().wait();
  EXPECT_EQ(this->numbers(), std::vector<int>{2});
}

TYPED_TEST(DeliveryContractTest, EndingDeliversWhatIsStillQueued) {
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  // The first callback waits, so the rest are surely still queued at the end.
  this->delivery->post([started] { started.wait(); });
  for (int number = 0; number < 5; ++number) this->post_numbered(number);
  std::thread ender([this] { this->delivery.reset(); });
  // Give the ender time to be inside the destructor before the queue moves;
  // whatever the timing, every callback must have run once it returns.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  go.set_value();
  ender.join();
  EXPECT_EQ(this->numbers(), (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace orbitkeeper
