#include "support/services.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "support/termination.h"

namespace verix {

namespace {
constexpr uint8_t kReadCursor = 0x03;
constexpr uint8_t kSetCursor = 0x02;
constexpr uint8_t kReadTickCount = 0x00;

// Timer channel 2 drives the speaker: control word B6h selects channel 2,
// low then high divisor byte, square wave; port 61h bits 0-1 gate it on.
constexpr uint16_t kTimerControl = 0x43;
constexpr uint16_t kTimerChannel2 = 0x42;
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kChannel2SquareWave = 0xB6;
constexpr uint8_t kSpeakerOn = 0x03;
constexpr int kTimerHz = 1193182;
constexpr int kBeepHz = 1000;
}  // namespace

void Services::print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    machine_.dosWrite({small, static_cast<size_t>(length)});
  } else {
    std::vector<char> large(length + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    machine_.dosWrite({large.data(), static_cast<size_t>(length)});
  }
  va_end(again);
}

void Services::abortToText(int status) {
  while (keyWaiting()) readKey();
  throw Termination{status, {}, false, {}};
}

void Services::progressShow(int32_t value) {
  pc::Registers regs;
  if (value < 0) {
    regs.setAh(kReadCursor);
    machine_.int10(regs);
    progressRow_ = regs.dh() + 1;
    progressColumn_ = regs.dl() + 1;
    progressTotal_ = -value;
    return;
  }
  // Before any start there is nothing to measure against: show 100.
  int32_t percentage = progressTotal_ == 0 ? 100 : value * 100 / progressTotal_;
  writeProgressField(percentage);
  regs.setAh(kSetCursor);
  regs.setDh(static_cast<uint8_t>(progressRow_ - 1));
  regs.setDl(static_cast<uint8_t>(progressColumn_ - 1));
  machine_.int10(regs);
}

// What printf's "%c%3d" with '%' makes of it, without printf: the field is
// shown for every row, and printf's cost was most of the showing.
void Services::writeProgressField(int32_t percentage) {
  constexpr int kDigits = 3;
  if (percentage < 0 || percentage > 999) {
    print("%c%3d", 37, percentage);
    return;
  }
  char field[1 + kDigits] = {'%', ' ', ' ', ' '};
  int at = kDigits;
  do {
    field[at--] = static_cast<char>('0' + percentage % 10);
    percentage /= 10;
  } while (percentage > 0);
  machine_.dosWrite({field, sizeof field});
}

uint16_t Services::readTickCount() {
  pc::Registers regs;
  regs.setAh(kReadTickCount);
  machine_.int1A(regs);
  return regs.dx;
}

void Services::waitTick() {
  uint16_t t0 = readTickCount();
  if (t0 == 0xFFFF) return;  // t0 + 1 would wrap to 0
  // Between reads the processor rests until the timer's interrupt.
  while (readTickCount() < t0 + 1) machine_.halt();
}

void Services::beep() {
  constexpr uint16_t divisor = kTimerHz / kBeepHz;
  machine_.out(kTimerControl, kChannel2SquareWave);
  machine_.out(kTimerChannel2, divisor & 0xFF);
  machine_.out(kTimerChannel2, divisor >> 8);
  uint8_t gate = machine_.in(kSpeakerPort);
  machine_.out(kSpeakerPort, gate | kSpeakerOn);
  // The tick only times the tone: where nobody can hear it, nothing waits.
  if (machine_.speakerAudible()) waitTick();
  machine_.out(kSpeakerPort, gate & ~kSpeakerOn);
}

}  // namespace verix
