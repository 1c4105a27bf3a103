// The VGA core that every emulated card is built on: display memory, the DAC,
// the sequencer, graphics controller, CRT controller, attribute controller and
// miscellaneous output; the BIOS modes 03h and 13h; the unchained planar mode;
// banked linear modes; the screenshot and the bank-switch log. A chip model
// derives from it and adds its ports, registers, BIOS functions, modes and
// write-bank mapping through the protected hooks.
//
// Ports the core answers (the CRT controller moves to 3B4h/3B5h/3BAh while
// bit 0 of the miscellaneous output is clear, as on a real VGA):
//   3C0h       attribute controller index/data (write, flip-flop)
//   3C1h       attribute controller data (read)
//   3C2h       miscellaneous output (write) / input status 0 (read)
//   3C4h/3C5h  sequencer index/data, registers 00h-04h
//   3C6h       DAC pixel mask
//   3C7h       DAC read index (write) / DAC state (read)
//   3C8h       DAC write index
//   3C9h       DAC data: red, green, blue, 6 bits each, then the next entry
//   3CAh       feature control (read)
//   3CCh       miscellaneous output (read)
//   3CEh/3CFh  graphics controller index/data, registers 00h-08h
//   3D4h/3D5h  CRT controller index/data, registers 00h-18h
//   3DAh       input status 1 (read; resets the attribute flip-flop)
// Any other port, and any register index beyond those, reads FFh and ignores
// writes unless the chip model claims it.
//
// Display memory is one array of memoryKb * 1024 bytes. The four planes are
// interleaved: plane p's byte at plane offset o is memory[o * 4 + p], so a
// linear (chain 4 or banked) mode sees the memory in order and the unchained
// mode sees the same bytes as four planes.
//
//   window            reaches                                   shown
//   A000h, text       memory[(base + offset) mod size]          no
//   A000h, chain 4    memory[(base + offset) mod size]          width x height from 0
//   A000h, unchained  memory[(offset * 4 + plane) mod size]     geometry from the CRTC
//   B800h             memory[(textBase + offset) mod size]      no (the console shows text)
//   C000h             the video ROM (32 KB)
//
// base is the chip's write bank (read bank for loads) and applies only in the
// chip's own banked modes, unless the chip says it applies in every mode;
// textBase is 0 but for chips that offset the text window.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/video_card.h"
#include "pc/zeroed_memory.h"

namespace pc {

// A BIOS mode: its number and, for a graphics mode, its size in pixels (one
// byte per pixel, linear from memory address 0).
struct DisplayMode {
  uint16_t number = 0x03;
  int width = 0;
  int height = 0;
  bool graphics = false;
  bool banked = false;  // a chip's linear mode beyond 64 KB, reached through the write bank

  uint32_t bytes() const { return static_cast<uint32_t>(width) * static_cast<uint32_t>(height); }
};

// One of a chip's own BIOS modes: 256 colours, linear, through the bank.
struct BankedModeSize {
  uint16_t number = 0;
  int width = 0;
  int height = 0;
};

// The banked mode `number` of `modes`, if the list has it.
std::optional<DisplayMode> findBankedMode(std::span<const BankedModeSize> modes, uint16_t number);

class VgaCard : public VideoCard {
 public:
  static constexpr int kRomBytes = 0x8000;  // C0000h..C7FFFh
  static constexpr uint16_t kTextMode = 0x03;
  static constexpr uint16_t kGraphicsMode13 = 0x13;

  // REQUIRES: memoryKb is 256, 512, 1024 or 2048 (makeCard checks it).
  // interruptFlag must outlive the card.
  VgaCard(int memoryKb, const InterruptFlag& interruptFlag);
  VgaCard(const VgaCard&) = delete;
  VgaCard& operator=(const VgaCard&) = delete;

  uint8_t in(uint16_t port) final;
  void out(uint16_t port, uint8_t value) final;
  void int10(Registers& regs, MemoryBus& memory) final;
  uint8_t readMemory(uint32_t physical) final;
  void writeMemory(uint32_t physical, uint8_t value) final;
  // Chained and text windows take the block at once; the unchained window
  // spreads each byte over the planes of the Map Mask.
  void writeMemoryBlock(uint32_t physical, std::span<const uint8_t> bytes) final;
  bool inGraphicsMode() const final { return mode_.graphics; }
  Screenshot screenshot() const final;
  uint32_t modesSet() const final { return modesSet_; }
  // Changes of the A000h window's write base (a memory address, taken modulo
  // the memory size) while a graphics mode is set. A mode set puts the bank
  // back to 0 without an entry; probes made in text mode leave none either.
  const std::vector<BankSwitch>& bankSwitches() const final { return bankSwitches_; }

  int memoryKb() const { return static_cast<int>(memory_.size() / 1024); }
  const DisplayMode& mode() const { return mode_; }
  // Display memory as the card holds it (planes interleaved, see above).
  std::span<const uint8_t> displayMemory() const { return memory_; }
  // The DAC entry `index` as red, green, blue, 6 bits each.
  std::array<uint8_t, 3> dacEntry(int index) const { return dac_[index & 0xFF]; }

 protected:
  // Register files the chip hooks are asked about.
  enum class RegisterFile { kSequencer, kGraphics, kCrtc };

  // --- Hooks for chip models; the defaults add nothing ---------------------

  // A port the core does not answer, or one the chip takes over.
  virtual std::optional<uint8_t> chipIn(uint16_t /*port*/) { return std::nullopt; }
  virtual bool chipOut(uint16_t /*port*/, uint8_t /*value*/) { return false; }
  // An index of the sequencer, graphics controller or CRT controller beyond
  // the core's, or one the chip takes over.
  virtual std::optional<uint8_t> chipRegisterIn(RegisterFile /*file*/, uint8_t /*index*/) { return std::nullopt; }
  virtual bool chipRegisterOut(RegisterFile /*file*/, uint8_t /*index*/, uint8_t /*value*/) { return false; }
  // A BIOS function of the chip's; true when the chip answered it (then the
  // core does nothing more with the call).
  virtual bool chipInt10(Registers& /*regs*/, MemoryBus& /*memory*/) { return false; }
  // The chip's mode for a set-mode call (AH = 00h) with a mode number other
  // than 03h and 13h (AL bit 7 already removed).
  virtual std::optional<DisplayMode> chipMode(uint8_t /*modeNumber*/, const Registers& /*regs*/) const {
    return std::nullopt;
  }
  // Called by every mode set after the standard registers are loaded: the
  // chip puts its bank and mode registers into the new mode's state.
  virtual void chipModeSet(const DisplayMode& /*mode*/) {}
  // The write and read bank bases its registers select, as memory addresses.
  virtual uint32_t chipWriteBase() const { return 0; }
  virtual uint32_t chipReadBase() const { return chipWriteBase(); }
  // True for a chip whose bank applies in every mode, not only its own.
  virtual bool bankInEveryMode() const { return false; }
  // Offset of the B800h text window into display memory.
  virtual uint32_t textWindowBase() const { return 0; }

  // --- Services for chip models ---------------------------------------------

  // Enters `mode` unless it needs more memory than the card has; true if set.
  bool setMode(const DisplayMode& mode, bool clearMemory);
  // Bytes of the video ROM at an offset from C000h:0000h.
  struct RomText {
    uint16_t offset = 0;
    std::string_view bytes;
  };
  // Where most chip BIOSes keep their name.
  static constexpr uint16_t kRomNameOffset = 0x80;
  // Makes the video ROM an option ROM: its header, then the chip's own
  // texts (name, signatures, BIOS tables) in order.
  void writeOptionRom(std::initializer_list<RomText> texts);
  // Writes bytes of the video ROM, for signatures and BIOS tables.
  void writeRom(uint16_t offset, std::string_view bytes);
  void writeRomWord(uint16_t offset, uint16_t value);
  uint8_t miscOutput() const { return misc_; }
  void setMiscOutput(uint8_t value) { misc_ = value; }
  uint8_t graphicsRegister(uint8_t index) const { return graphics_[index]; }
  void setGraphicsRegister(uint8_t index, uint8_t value) { graphics_[index] = value; }
  uint8_t crtcRegister(uint8_t index) const { return crtc_[index]; }

 private:
  static constexpr int kSequencerCount = 0x05;
  static constexpr int kGraphicsCount = 0x09;
  static constexpr int kCrtcCount = 0x19;
  static constexpr int kAttributeCount = 0x15;
  static constexpr int kDacEntries = 256;

  // Sequencer 02h Map Mask (bits 0-3) and 04h Memory Mode (bit 3 chain 4).
  static constexpr uint8_t kSeqMapMask = 0x02;
  static constexpr uint8_t kSeqMemoryMode = 0x04;
  static constexpr uint8_t kChain4 = 0x08;
  // Graphics controller 04h Read Map Select (bits 0-1).
  static constexpr uint8_t kGcReadMap = 0x04;
  // CRT controller registers that make the unchained geometry.
  static constexpr uint8_t kCrHorizontalDisplayEnd = 0x01;
  static constexpr uint8_t kCrOverflow = 0x07;            // bit 1: VDE bit 8, bit 6: VDE bit 9, bit 4: LC bit 8
  static constexpr uint8_t kCrMaxScanLine = 0x09;         // bits 0-4 scan lines - 1, bit 7 double scan
  static constexpr uint8_t kCrVerticalRetraceEnd = 0x11;  // bit 7: CR00-CR07 protected
  static constexpr uint8_t kCrVerticalDisplayEnd = 0x12;
  static constexpr uint8_t kCrOffset = 0x13;  // pitch in words
  static constexpr uint8_t kCrProtect = 0x80;
  static constexpr uint8_t kCrLastProtected = 0x07;
  static constexpr uint8_t kOverflowLineCompare8 = 0x10;  // the one CR07 bit protection spares
  static constexpr uint8_t kMiscColourAddressing = 0x01;

  struct UnchainedGeometry {
    int width = 0;
    int height = 0;
    int pitchBytes = 0;
  };

  bool chain4() const { return sequencer_[kSeqMemoryMode] & kChain4; }
  bool unchained() const { return mode_.graphics && !chain4(); }
  UnchainedGeometry unchainedGeometry() const;
  bool crtcPort(uint16_t port, uint16_t colour) const;
  void standardInt10(Registers& regs);
  void loadStandardRegisters(bool graphics);
  void loadDefaultPalette();
  // Zeros display memory; in text mode, blanks the text window after.
  void clearMemory(bool text);
  // Blanks in light grey on black over the whole text window.
  void blankTextWindow();
  // Recomputes the window bases after any register change and logs a change
  // of the write base while in a graphics mode.
  void refreshBanks(bool log);
  uint8_t readRegister(RegisterFile file, uint8_t index);
  void writeRegister(RegisterFile file, uint8_t index, uint8_t value);
  uint8_t readDac();
  void writeDac(uint8_t value);
  uint32_t wrap(uint32_t address) const { return address & memoryMask_; }
  // Stores at a memory address (already wrapped), noting its page.
  void storeByte(uint32_t address, uint8_t value) {
    memory_[address] = value;
    writtenPages_[address >> kPageShift] = true;
  }
  // Stores `bytes` from a memory address (already wrapped) on, wrapping at
  // the end of memory.
  void storeBlock(uint32_t address, std::span<const uint8_t> bytes);
  // An unchained store: `value` to each plane the Map Mask enables.
  void storePlanes(uint32_t planeOffset, uint8_t value);

  // A page of display memory that no store reached since the last clear
  // still holds zeros: a clear fills only the pages written.
  static constexpr int kPageShift = 12;  // 4 KB
  static constexpr size_t kMaxPages = (size_t{2048} * 1024) >> kPageShift;

  const InterruptFlag& interruptFlag_;
  ZeroedBytes memory_;
  uint32_t memoryMask_ = 0;
  std::array<bool, kMaxPages> writtenPages_{};
  std::vector<uint8_t> rom_ = std::vector<uint8_t>(kRomBytes, 0);
  DisplayMode mode_;
  uint32_t modesSet_ = 0;
  uint32_t writeBase_ = 0;
  uint32_t readBase_ = 0;
  std::vector<BankSwitch> bankSwitches_;

  uint8_t misc_ = 0x67;
  uint8_t sequencerIndex_ = 0;
  uint8_t graphicsIndex_ = 0;
  uint8_t crtcIndex_ = 0;
  uint8_t attributeIndex_ = 0;
  bool attributeFlipFlopData_ = false;
  std::array<uint8_t, kSequencerCount> sequencer_{};
  std::array<uint8_t, kGraphicsCount> graphics_{};
  std::array<uint8_t, kCrtcCount> crtc_{};
  std::array<uint8_t, kAttributeCount> attribute_{};
  uint8_t retraceToggle_ = 0;

  std::array<std::array<uint8_t, 3>, kDacEntries> dac_{};
  uint8_t dacPixelMask_ = 0xFF;
  uint8_t dacWriteIndex_ = 0;
  uint8_t dacReadIndex_ = 0;
  int dacWriteComponent_ = 0;
  int dacReadComponent_ = 0;
  bool dacLastWasRead_ = false;
};

}  // namespace pc
