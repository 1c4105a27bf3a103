// The display: finds the adapter, enters a 256-colour graphics mode large
// enough for the picture, writes pixels through the 64 KB window at A000h
// (moving it over the card's memory bank by bank), loads DAC registers and
// returns to text mode. It reaches the PC only through pc::DosMachine's ports,
// video BIOS calls, memory and interrupt flag.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "display/adapter_type.h"
#include "display/chip_context.h"
#include "display/chips.h"
#include "pc/dos_machine.h"
#include "support/services.h"

namespace verix {

class Display {
 public:
  // Both must outlive the display.
  Display(pc::DosMachine& machine, Services& services)
      : chip_(machine, services), machine_(machine), mode_(&chipRow(AdapterType::StandardVga)) {}
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Runs the chip probes in their fixed order while the screen is still in
  // text mode; returns the first match (1, 3 to 9, 17 to 23) and sets
  // has512K. The Everex and Trident probes print a line of their own.
  int16_t detectAdapter();

  // Detects the adapter, prints the "Display detected" line, chooses a mode
  // by adapter and picture size (width x height) and enters it. Call once
  // per run, before any pixel is drawn.
  void selectDisplayMode(int16_t width, int16_t height);

  // REQUIRES: a mode entered; 0 <= x < screenWidth, 0 <= y < screenHeight.
  void writeScreenPixel(int16_t x, int16_t y, uint8_t index) {
    switch (mode_->addressing) {
      case Addressing::kLinear:
        machine_.poke(kWindowSegment, static_cast<uint16_t>(y * kLinearPitch + x), index);
        return;
      case Addressing::kPlanar:
        writePlanarPixel(x, y, index);
        return;
      case Addressing::kBanked:
        writeBankedPixel(x, y, index);
        return;
    }
  }

  // The same as writeScreenPixel(x + i * step, y, indices[i]) for i = 0 to
  // count - 1 in that order, down to every bank switch, port write and
  // store, without working out each pixel's bank afresh.
  // REQUIRES: step 1 or -1; every pixel of the span on the screen.
  void writeScreenSpan(int16_t x, int16_t y, int16_t step, int16_t count, const uint8_t* indices);

  // Loads DAC register `index`; only the low 6 bits of each component count.
  void setDacColor(int16_t index, int16_t red, int16_t green, int16_t blue);

  // Back to 80 x 25 colour text.
  void restoreTextMode();

  const DisplayGeometry& geometry() const { return chip_.geometry; }
  // True from the mode set until restoreTextMode.
  bool inGraphicsMode() const { return inGraphicsMode_; }
  uint32_t bankSize() const { return chip_.bankSize; }
  uint32_t currentBank() const { return currentBank_; }

 private:
  static constexpr int kLinearPitch = 320;  // mode 13h
  static constexpr int kPlanes = 4;
  static constexpr uint32_t kNoBankYet = 255;

  // Frame buffer.
  void writePlanarPixel(int16_t x, int16_t y, uint8_t index);
  void writeBankedPixel(int16_t x, int16_t y, uint8_t index);
  void writeBankedSpan(uint32_t linear, int16_t step, int16_t count, const uint8_t* indices);
  // Pixels of a span that lie side by side in the window, the first at
  // `offset`: one block store, lowest address first either way. Within the
  // window each pixel has its own byte, so their order is not seen.
  void storeRun(uint16_t offset, int16_t step, int16_t count, const uint8_t* indices);
  // Maps the bank that holds `linear` into the window, as a pixel there
  // does when its bank is not the current one.
  void switchBank(uint32_t bank);

  ChipContext chip_;
  pc::DosMachine& machine_;
  // The row of the type the mode was chosen for: how pixels are addressed
  // and banks switched.
  const ChipRow* mode_;
  // The bank mapped into the window now; no register-level bank number
  // reaches 255, so it stands for none chosen yet. Kept whole for VESA.
  uint32_t currentBank_ = kNoBankYet;
  bool inGraphicsMode_ = false;
  // A run drawn right to left, turned round for its block store.
  std::vector<uint8_t> reversedRun_;
};

}  // namespace verix
