#include "pc/speaker.h"

namespace pc {

namespace {
constexpr uint8_t kGate = 0x01;
constexpr uint8_t kData = 0x02;
constexpr uint8_t kSelectChannel2 = 0x80;  // bits 6-7 of the control word
constexpr uint8_t kChannelBits = 0xC0;
}  // namespace

bool Speaker::claims(uint16_t port) const {
  return port == kControlPort || port == kChannel2Port || port == kSystemPort;
}

uint8_t Speaker::in(uint16_t port) const {
  if (port == kSystemPort) return systemPort_;
  return 0xFF;
}

void Speaker::out(uint16_t port, uint8_t value) {
  if (port == kControlPort) {
    if ((value & kChannelBits) == kSelectChannel2) highBytePending_ = false;
  } else if (port == kChannel2Port) {
    if (highBytePending_) {
      divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
    } else {
      divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
    }
    highBytePending_ = !highBytePending_;
  } else if (port == kSystemPort) {
    systemPort_ = value;
    update();
  }
}

void Speaker::update() {
  bool sounding = (systemPort_ & (kGate | kData)) == (kGate | kData);
  if (sounding == sounding_) return;
  sounding_ = sounding;
  int hz = 0;
  if (sounding) hz = static_cast<int>(kTimerHz / (divisor_ == 0 ? 65536 : divisor_) + 0.5);
  tones_.push_back({sounding, hz});
  if (sounding && bell_) bell_();
}

}  // namespace pc
