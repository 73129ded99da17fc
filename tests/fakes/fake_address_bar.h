#pragma once
// An address bar that answers a scripted reading and counts the calls.

#include "agent/sensing/address_bar.h"

namespace orbitkeeper::testing {

class FakeAddressBar final : public AddressBar {
 public:
  AddressBarReading reading = {AddressBarReading::Outcome::absent, ""};
  int calls = 0;
  FrontWindow last_front;  ///< the window of the last call

  void answer(AddressBarReading::Outcome status, std::string text = "") {
    reading = {status, std::move(text)};
  }

  AddressBarReading read_address_bar(const FrontWindow& front) override {
    ++calls;
    last_front = front;
    return reading;
  }
};

}  // namespace orbitkeeper::testing
