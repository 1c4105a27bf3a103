/*
 * Serves the 4Fxxh functions of interrupt 10h on top of the VGA core. The constructor lays out the
 * mode list and OEM string in the option ROM, and the information blocks written to the caller's
 * memory point there. Queries and mode sets both go through listedMode(), so they refuse the same
 * numbers. The window position lives in one field, which chipWriteBase() turns into a byte offset
 * when the core refreshes its banks.
 */
#include "pc/vesa_card.h"

#include <algorithm>
#include <cassert>

namespace pc {

namespace {

constexpr uint16_t kRomSegment = 0xC000;
constexpr uint16_t kRomWindowFunction = 0x00F0;  // a far return
constexpr uint16_t kRomOemString = 0x0100;
constexpr uint16_t kRomModeList = 0x0200;
constexpr uint16_t kModeListEnd = 0xFFFF;

constexpr uint16_t kVbeSuccess = 0x004F;
constexpr uint16_t kVbeFailure = 0x014F;
constexpr uint16_t kVbeVersion = 0x0102;
constexpr uint16_t kKeepMemory = 0x8000;
constexpr int kBlockBytes = 256;
constexpr int kWindowSizeKb = 64;
constexpr uint32_t k64Kb = 64 * 1024;

// Mode attributes: supported (0), extended information (1), colour (3),
// graphics (4). Window A attributes: exists (0), readable (1), writable (2).
constexpr uint16_t kModeAttributes = 0x01 | 0x02 | 0x08 | 0x10;
constexpr uint8_t kWindowAttributes = 0x01 | 0x02 | 0x04;
constexpr uint8_t kPackedPixel = 0x04;

constexpr BankedModeSize kKnownModes[] = {
    {0x100, 640, 400}, {0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}, {0x107, 1280, 1024}};

uint32_t farAddress(uint16_t segment, uint16_t offset) { return (static_cast<uint32_t>(segment) << 4) + offset; }

// Low byte first; the caller must leave two bytes of room at `at`.
void putWord(std::vector<uint8_t>& block, int at, uint16_t value) {
  block[at] = value & 0xFF;
  block[at + 1] = value >> 8;
}

void store(const std::vector<uint8_t>& block, const Registers& regs, MemoryBus& memory) {
  uint32_t start = farAddress(regs.es, regs.di);
  // The address wraps at 1 MB: ES:DI = FFFFh:0010h starts at physical 00000h.
  for (size_t i = 0; i < block.size(); ++i) memory.writeByte((start + i) & 0xFFFFF, block[i]);
}

}  // namespace

VesaCard::VesaCard(int memoryKb, const InterruptFlag& interruptFlag, std::vector<uint16_t> modes, int granularityKb)
    : VgaCard(memoryKb, interruptFlag), modes_(std::move(modes)), granularityKb_(granularityKb) {
  // Checks the members, since `modes` has already been moved from.
  assert(modes_.size() <= kMaxModes && granularityKb_ >= 0 && granularityKb_ <= kMaxGranularityKb);
  // The explicit length of 25 keeps the closing zero byte in the ROM; a view made from the bare
  // literal would stop before it.
  writeOptionRom({{kRomWindowFunction, "\xCB"}, {kRomOemString, std::string_view("VERIX emulated VESA SVGA\0", 25)}});
  uint16_t at = kRomModeList;
  // Order, duplicates and numbers the card does not know are kept as given; listedMode() filters
  // at lookup. A full list of 1024 words and its end mark fill 0200h to 0A01h.
  for (uint16_t mode : modes_) {
    writeRomWord(at, mode);
    at += 2;
  }
  writeRomWord(at, kModeListEnd);
}

// The keep-memory bit goes first, so 8101h is looked up as 101h. The number must then be in the
// configured list and in kKnownModes, and must fit the memory.
std::optional<DisplayMode> VesaCard::listedMode(uint16_t number) const {
  number &= ~kKeepMemory;
  if (std::find(modes_.begin(), modes_.end(), number) == modes_.end()) return std::nullopt;
  auto mode = findBankedMode(kKnownModes, number);
  if (mode && mode->bytes() > static_cast<uint32_t>(memoryKb()) * 1024) return std::nullopt;
  return mode;
}

bool VesaCard::chipInt10(Registers& regs, MemoryBus& memory) {
  constexpr uint16_t kControllerInfo = 0x4F00;
  constexpr uint16_t kModeInfo = 0x4F01;
  constexpr uint16_t kSetVbeMode = 0x4F02;
  constexpr uint16_t kCurrentMode = 0x4F03;
  constexpr uint16_t kWindowControl = 0x4F05;
  switch (regs.ax) {
    case kControllerInfo:
      writeControllerBlock(regs, memory);
      regs.ax = kVbeSuccess;
      return true;
    case kModeInfo:
      if (auto mode = listedMode(regs.cx)) {
        writeModeBlock(*mode, regs, memory);
        regs.ax = kVbeSuccess;
      } else {
        regs.ax = kVbeFailure;
      }
      return true;
    case kSetVbeMode:
      if (auto mode = listedMode(regs.bx)) {
        // listedMode() has already made the size check on which setMode() could fail. The stored
        // number lacks bit 15, so 4F03h answers 0101h after a set with 8101h.
        setMode(*mode, !(regs.bx & kKeepMemory));
        regs.ax = kVbeSuccess;
      } else {
        regs.ax = kVbeFailure;
      }
      return true;
    case kCurrentMode:
      regs.bx = mode().number;
      regs.ax = kVbeSuccess;
      return true;
    case kWindowControl:
      if (regs.bl() != 0 || regs.bh() > 1) {
        regs.ax = kVbeFailure;  // window B does not exist
      } else if (regs.bh() == 0) {
        // Any position is accepted; the core wraps the resulting base to the memory size, and
        // int10() refreshes the banks right after this returns.
        windowPosition_ = regs.dx;
        regs.ax = kVbeSuccess;
      } else {
        regs.dx = windowPosition_;
        regs.ax = kVbeSuccess;
      }
      return true;
    default:
      return false;
  }
}

// setMode() calls this before it refreshes the banks, so a new mode starts with its window at byte
// 0.
void VesaCard::chipModeSet(const DisplayMode&) { windowPosition_ = 0; }

uint32_t VesaCard::chipWriteBase() const {
  // Granularity 0 counts as 1 KB here, while the mode block still reports 0. The largest product,
  // 65535 * 64 KB, still fits 32 bits.
  uint32_t stepBytes = static_cast<uint32_t>(std::max(granularityKb_, 1)) * 1024;
  return windowPosition_ * stepBytes;
}

void VesaCard::writeControllerBlock(const Registers& regs, MemoryBus& memory) const {
  std::vector<uint8_t> block(kBlockBytes, 0);
  std::copy_n("VESA", 4, block.begin());
  putWord(block, 0x04, kVbeVersion);
  putWord(block, 0x06, kRomOemString);
  putWord(block, 0x08, kRomSegment);
  putWord(block, 0x0E, kRomModeList);
  putWord(block, 0x10, kRomSegment);
  putWord(block, 0x12, static_cast<uint16_t>(memoryKb() * 1024 / k64Kb));
  store(block, regs, memory);
}

void VesaCard::writeModeBlock(const DisplayMode& mode, const Registers& regs, MemoryBus& memory) const {
  std::vector<uint8_t> block(kBlockBytes, 0);
  uint32_t pageBytes = mode.bytes();
  putWord(block, 0x00, kModeAttributes);
  block[0x02] = kWindowAttributes;
  putWord(block, 0x04, static_cast<uint16_t>(granularityKb_));
  putWord(block, 0x06, kWindowSizeKb);
  putWord(block, 0x08, 0xA000);
  putWord(block, 0x0C, kRomWindowFunction);
  putWord(block, 0x0E, kRomSegment);
  // One byte per pixel makes the bytes per line equal to the width.
  putWord(block, 0x10, static_cast<uint16_t>(mode.width));
  putWord(block, 0x12, static_cast<uint16_t>(mode.width));
  putWord(block, 0x14, static_cast<uint16_t>(mode.height));
  block[0x16] = 8;
  block[0x17] = 16;
  block[0x18] = 1;
  block[0x19] = 8;
  block[0x1A] = 1;
  block[0x1B] = kPackedPixel;
  // Counts the pages beyond the first: 2048 KB holds six whole pages of 640 x 480, so the field is
  // 5. listedMode() let the mode through only if one page fits, so the subtraction cannot go below
  // zero.
  block[0x1D] = static_cast<uint8_t>(std::min<uint32_t>(memoryKb() * 1024u / pageBytes - 1, 255));
  block[0x1E] = 1;
  store(block, regs, memory);
}

}  // namespace pc
