// The frame buffer: pixels through the 64 KB window at A000h, moved by the
// chip's own bank switch, single DAC registers and the way back to text.
#include "display/display.h"

#include <algorithm>
#include <cassert>
#include <span>

#include "display/bank_registers.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kSetDacRegister = 0x1010;
constexpr uint16_t kSetTextMode = 0x0003;  // 80 x 25 colour
// DAC components are six bits wide, 0 to 63.
constexpr uint8_t kDacComponentMask = 0x3F;

}  // namespace

void Display::writePlanarPixel(int16_t x, int16_t y, uint8_t index) {
  chip_.writeIndexed(kSequencerIndex, kSeqMapMask, static_cast<uint8_t>(1 << (x & (kPlanes - 1))));
  machine_.poke(kWindowSegment, static_cast<uint16_t>(y * kPlanarPitch + x / kPlanes), index);
}

void Display::writeBankedPixel(int16_t x, int16_t y, uint8_t index) {
  uint32_t linear = static_cast<uint32_t>(static_cast<int32_t>(chip_.geometry.screenWidth) * y + x);
  uint32_t bank = linear / chip_.bankSize;
  uint32_t offset = linear % chip_.bankSize;
  if (bank != currentBank_) switchBank(bank);
  machine_.poke(kWindowSegment, static_cast<uint16_t>(offset), index);
}

// Maps currentBank into the window: a register-level switch takes its low
// 8 bits and writes several registers, with nothing between them; a switch
// through the BIOS (VESA) takes it whole.
void Display::switchBank(uint32_t bank) {
  currentBank_ = bank;
  if (mode_->selectWindow != nullptr) {
    mode_->selectWindow(chip_, bank);
    return;
  }
  machine_.disableInterrupts();
  if (mode_->selectBank != nullptr) mode_->selectBank(chip_, banks::lowByte(bank));
  machine_.enableInterrupts();
}

void Display::writeScreenSpan(int16_t x, int16_t y, int16_t step, int16_t count, const uint8_t* indices) {
  assert((step == 1 || step == -1) && count >= 0 && "a span of neighbouring pixels");
  switch (mode_->addressing) {
    case Addressing::kLinear:
      storeRun(static_cast<uint16_t>(y * kLinearPitch + x), step, count, indices);
      return;
    case Addressing::kPlanar:
      for (int16_t i = 0; i < count; ++i) writePlanarPixel(static_cast<int16_t>(x + step * i), y, indices[i]);
      return;
    case Addressing::kBanked:
      writeBankedSpan(static_cast<uint32_t>(static_cast<int32_t>(chip_.geometry.screenWidth) * y + x), step, count,
                      indices);
      return;
  }
}

// The pixels of the span that share a bank go out without a test each: a
// bank switch can only fall where the span leaves the window.
void Display::writeBankedSpan(uint32_t linear, int16_t step, int16_t count, const uint8_t* indices) {
  int16_t i = 0;
  while (i < count) {
    const uint32_t bank = linear / chip_.bankSize;
    if (bank != currentBank_) switchBank(bank);
    uint32_t offset = linear % chip_.bankSize;
    const uint32_t roomInBank = step > 0 ? chip_.bankSize - offset : offset + 1;
    const auto run = static_cast<int16_t>(std::min<uint32_t>(roomInBank, static_cast<uint32_t>(count - i)));
    storeRun(static_cast<uint16_t>(offset), step, run, indices + i);
    i = static_cast<int16_t>(i + run);
    linear += static_cast<uint32_t>(step * run);
  }
}

void Display::storeRun(uint16_t offset, int16_t step, int16_t count, const uint8_t* indices) {
  if (step > 0) {
    machine_.pokeBlock(kWindowSegment, offset, std::span(indices, static_cast<size_t>(count)));
    return;
  }
  // A plain loop, which the compilers turn into vector shuffles; the
  // library's copy through reverse iterators went a byte at a time.
  reversedRun_.resize(static_cast<size_t>(count));
  uint8_t* reversed = reversedRun_.data();
  for (int16_t i = 0; i < count; ++i) reversed[i] = indices[count - 1 - i];
  machine_.pokeBlock(kWindowSegment, static_cast<uint16_t>(offset - (count - 1)), reversedRun_);
}

void Display::setDacColor(int16_t index, int16_t red, int16_t green, int16_t blue) {
  pc::Registers regs = ChipContext::biosRequest(kSetDacRegister, static_cast<uint16_t>(index));
  regs.setDh(red & kDacComponentMask);
  regs.setCh(green & kDacComponentMask);
  regs.setCl(blue & kDacComponentMask);
  chip_.callBios(regs);
}

void Display::restoreTextMode() {
  chip_.callBios(kSetTextMode);
  inGraphicsMode_ = false;
}

}  // namespace verix
