// A datagram port of a small network in memory, which loses and duplicates as it is told. Use it inside a
// job.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "board/platform_services.h"
#include "syscon/config/sc_config.h"
#include "syscon/ports/port_io.h"

namespace zmx::test {

inline constexpr TScIpAddress MASTER{10, 0, 0, 1};
inline constexpr TScIpAddress PANEL{10, 0, 0, 200};

class LossyPort final : public IDatagramPortIO {
 public:
  // The address seeds the dice, so each run repeats the same losses and the two ends differ.
  // address_ must stay declared before dice_, which is initialised from it.
  explicit LossyPort(TScIpAddress address) : address_(load_be32(address.data())), dice_(address_) {}

  void Join(LossyPort& other) {
    far_end_ = &other;
    other.far_end_ = this;
  }

  // Goes straight to this port's own queue, past the dice and the record of what was sent.
  void Inject(TScIpAddress from, std::string_view datagram) { Arrive(load_be32(from.data()), datagram); }

  TPortKind GetPortKind() const override { return PORT_UDP; }
  int GetPortId() const override { return 0; }
  semaphore* GetReceiveEvent() override { return &event_; }

  bool SendTo(in_addr address, std::span<const u8> data) override {
    sent.emplace_back(text_of(data));
    // A datagram that is lost or has no matching receiver still reports success, so the sender
    // learns nothing of it.
    if (far_end_ == nullptr || far_end_->address_ != address || Chance(percent_lost)) return true;
    const bool twice = Chance(percent_duplicated);
    far_end_->Arrive(address_, text_of(data));
    if (twice) far_end_->Arrive(address_, text_of(data));
    return true;
  }

  // Call it only after taking the receive event, which is posted once for each datagram: front()
  // needs one waiting. Whatever exceeds the buffer is cut off.
  size_t ReceiveFrom(std::span<u8> buffer, in_addr* sender) override {
    // A copy, because pop_front destroys the element.
    const auto [from, datagram] = waiting_.front();
    waiting_.pop_front();
    *sender = from;
    return datagram.copy(reinterpret_cast<char*>(buffer.data()), buffer.size());
  }

  // Applies to what this port sends; 0 loses nothing and 100 everything.
  unsigned percent_lost = 0;
  unsigned percent_duplicated = 0;
  std::vector<std::string> sent;  // Lost or not.

 private:
  bool Chance(unsigned percent) { return dice_() % 100 < percent; }
  void Arrive(in_addr from, std::string_view datagram) {
    waiting_.emplace_back(from, datagram);
    CPlatformServices::SemaphorePost(&event_);
  }

  in_addr address_;
  std::minstd_rand dice_;
  LossyPort* far_end_ = nullptr;
  semaphore event_;
  std::deque<std::pair<in_addr, std::string>> waiting_;
};

}  // namespace zmx::test
