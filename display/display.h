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
#include "pc/dos_machine.h"
#include "support/services.h"

namespace verix {

// What the mode selection leaves behind for the renderer (screen size) and
// the frame buffer (width and addressing scheme).
struct DisplayGeometry {
  int16_t screenWidth = 640;
  int16_t screenHeight = 480;
  int16_t adapterType = adapterCode(AdapterType::StandardVga);
  int16_t has512K = 0;
};

// Segments of the PC's memory map that the display uses.
constexpr uint16_t kWindowSegment = 0xA000;    // the 64 KB display window
constexpr uint16_t kTextSegment = 0xB800;      // first cell of the text screen
constexpr uint16_t kVideoRomSegment = 0xC000;  // the video BIOS
// The program's own data in conventional memory; the BIOS fills vbeBuffer
// through ES:DI, so it must lie in the machine's memory.
constexpr uint16_t kDataSegment = 0x1000;
constexpr uint16_t kVbeBufferOffset = 0x0000;
constexpr uint16_t kVbeBufferBytes = 256;

class Display {
 public:
  // Both must outlive the display.
  Display(pc::DosMachine& machine, Services& services) : machine_(machine), services_(services) {}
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
    switch (geometry_.adapterType) {
      case adapterCode(AdapterType::StandardVga):
        machine_.poke(kWindowSegment, static_cast<uint16_t>(y * kLinearPitch + x), index);
        return;
      case adapterCode(AdapterType::SimulatedSvga):
        writePlanarPixel(x, y, index);
        return;
      default:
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

  const DisplayGeometry& geometry() const { return geometry_; }
  // True from the mode set until restoreTextMode.
  bool inGraphicsMode() const { return inGraphicsMode_; }
  uint32_t bankSize() const { return bankSize_; }
  uint32_t currentBank() const { return currentBank_; }

 private:
  static constexpr int kLinearPitch = 320;  // mode 13h
  static constexpr int kPlanarPitch = 90;   // the unchained 360 x 480 mode
  static constexpr int kPlanes = 4;
  static constexpr uint32_t kNoBankYet = 255;
  static constexpr uint32_t kWindowBytes = 64 * 1024;

  // Detection: each probe returns its chip when the card answers as that
  // chip does, and may set has512K.
  std::optional<AdapterType> probeVesa();
  std::optional<AdapterType> probeAti();
  std::optional<AdapterType> probeEverex();
  std::optional<AdapterType> probeTrident();
  std::optional<AdapterType> probeVega();
  std::optional<AdapterType> probeVideo7();
  std::optional<AdapterType> probeParadise();
  std::optional<AdapterType> probeChipsTech();
  std::optional<AdapterType> probeTseng();
  std::optional<AdapterType> probeAhead();
  std::optional<AdapterType> probeOak();
  bool probeCirrus();
  bool probeBankMemory(uint8_t bankA, uint8_t bankB);
  bool hasVesaSignature();
  bool romBytesAre(uint16_t offset, char first, char second);

  // Mode selection.
  pc::Registers chooseMode(int16_t width, int16_t height);
  pc::Registers chooseTsengMode(int16_t width, int16_t height);
  pc::Registers chooseVesaMode(int16_t width, int16_t height);
  void setUpUnchainedMode();
  void setUpChipsTech();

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
  void selectBank();
  // One per chip, given the low 8 bits of currentBank; VESA takes it whole.
  void selectTseng3000Bank(uint8_t b);
  void selectTseng4000Bank(uint8_t b);
  void selectAttBank(uint8_t b);
  void selectOakBank(uint8_t b);
  void selectVideo7Bank(uint8_t b);
  void selectParadiseBank(uint8_t b);
  void selectAheadABank(uint8_t b);
  void selectAheadBBank(uint8_t b);
  void selectChipsTechBank(uint8_t b);
  void selectAtiBank(uint8_t b);
  void selectEverexBank(uint8_t b);
  void selectTridentBank(uint8_t b);
  void selectVesaWindow(uint32_t position);
  void writePageSelect(bool set);

  void writeIndexed(uint16_t port, uint8_t index, uint8_t value);
  // PR0A, the Paradise bank register, in two byte outputs.
  void writeParadiseBank(uint8_t value);

  // A video BIOS request: AX and BX as given, every other register 0.
  static pc::Registers biosRequest(uint16_t ax, uint16_t bx = 0) {
    pc::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    return regs;
  }
  // A VESA request that the BIOS answers into vbeBuffer (ES:DI), with CX.
  static pc::Registers vbeBufferRequest(uint16_t ax, uint16_t cx = 0) {
    pc::Registers regs = biosRequest(ax);
    regs.cx = cx;
    regs.es = kDataSegment;
    regs.di = kVbeBufferOffset;
    return regs;
  }
  // Interrupt 10h; returns the registers as the BIOS left them.
  pc::Registers callBios(pc::Registers request) {
    machine_.int10(request);
    return request;
  }
  pc::Registers callBios(uint16_t ax, uint16_t bx = 0) { return callBios(biosRequest(ax, bx)); }

  pc::DosMachine& machine_;
  Services& services_;
  DisplayGeometry geometry_;
  // The bank mapped into the window now; no register-level bank number
  // reaches 255, so it stands for none chosen yet. Kept whole for VESA.
  uint32_t currentBank_ = kNoBankYet;
  // Bytes of display memory per step of the bank number.
  uint32_t bankSize_ = kWindowBytes;
  bool inGraphicsMode_ = false;
  // A run drawn right to left, turned round for its block store.
  std::vector<uint8_t> reversedRun_;
};

}  // namespace verix
