#include "pc/vga_card.h"

#include <algorithm>
#include <cassert>

namespace pc {

namespace {

constexpr uint32_t kWindowA000 = 0xA0000;
constexpr uint32_t kWindowA000End = 0xB0000;
constexpr uint32_t kWindowB800 = 0xB8000;
constexpr uint32_t kWindowB800End = 0xC0000;
constexpr uint32_t kRomStart = 0xC0000;
// The option ROM header:
//   00h  55h AAh  signature
//   02h  40h      size in blocks of 512 bytes
constexpr int kRomBlockBytes = 512;
constexpr uint8_t kRomHeader[] = {0x55, 0xAA, VgaCard::kRomBytes / kRomBlockBytes};
constexpr uint8_t kOpenBus = 0xFF;

constexpr uint16_t kAttribute = 0x3C0;
constexpr uint16_t kAttributeRead = 0x3C1;
constexpr uint16_t kMiscWrite = 0x3C2;  // input status 0 when read
constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kSequencerData = 0x3C5;
constexpr uint16_t kDacPixelMask = 0x3C6;
constexpr uint16_t kDacReadIndex = 0x3C7;  // DAC state when read
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kFeatureRead = 0x3CA;
constexpr uint16_t kMiscRead = 0x3CC;
constexpr uint16_t kGraphicsIndex = 0x3CE;
constexpr uint16_t kGraphicsData = 0x3CF;
constexpr uint16_t kCrtcIndexColour = 0x3D4;
constexpr uint16_t kInputStatus1Colour = 0x3DA;

// Register values of the two standard modes, as an IBM VGA BIOS loads them.
//                                  00h   01h   02h   03h   04h
constexpr uint8_t kSequencer03[] = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr uint8_t kSequencer13[] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
//                                 00h   01h   02h   03h   04h   05h   06h   07h   08h
constexpr uint8_t kGraphics03[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
constexpr uint8_t kGraphics13[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
// CRT controller 00h-18h. Mode 13h: 320 x 400 scan lines, each row shown
// twice (CR09 = 41h), 200 rows; CR11 bit 7 protects 00h-07h.
constexpr uint8_t kCrtc03[] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                               0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kCrtc13[] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kAttribute03[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                                    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
constexpr uint8_t kAttribute13[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                    0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00};
constexpr uint8_t kMisc03 = 0x67;
constexpr uint8_t kMisc13 = 0x63;

// The IBM VGA default palette.
//   0-15     the 16 EGA colours
//   16-31    a grey ramp
//   32-247   nine rings of 24 hues: three intensities (3Fh, 1Ch, 10h at the
//            top) times three saturations, each ring walking blue, magenta,
//            red, yellow, green, cyan through five levels
//   248-255  black
constexpr uint8_t kEgaColours[16][3] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
                                        {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
                                        {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
                                        {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
constexpr uint8_t kGreyRamp[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                   0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// The five levels of each ring, lowest first.
constexpr uint8_t kRingLevels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
constexpr int kHuesPerRing = 24;
constexpr int kFirstRingEntry = 32;

// Hue h of a ring, as level indexes (0 lowest, 4 highest) of red, green, blue.
std::array<int, 3> ringHue(int h) {
  int step = h % 4;
  switch (h / 4) {
    case 0:
      return {step, 0, 4};  // blue, red rising
    case 1:
      return {4, 0, 4 - step};  // magenta, blue falling
    case 2:
      return {4, step, 0};  // red, green rising
    case 3:
      return {4 - step, 4, 0};  // yellow, red falling
    case 4:
      return {0, 4, step};  // green, blue rising
    default:
      return {0, 4 - step, 4};  // cyan, green falling
  }
}

uint8_t to8Bit(uint8_t sixBit) { return static_cast<uint8_t>(sixBit * 255 / 63); }

}  // namespace

std::optional<DisplayMode> findBankedMode(std::span<const BankedModeSize> modes, uint16_t number) {
  for (const BankedModeSize& known : modes) {
    if (known.number == number) {
      return DisplayMode{
          .number = number, .width = known.width, .height = known.height, .graphics = true, .banked = true};
    }
  }
  return std::nullopt;
}

VgaCard::VgaCard(int memoryKb, const InterruptFlag& interruptFlag)
    : interruptFlag_(interruptFlag), memory_(static_cast<size_t>(memoryKb) * 1024) {
  assert((memory_.size() & (memory_.size() - 1)) == 0 && "memory size is a power of two");
  memoryMask_ = static_cast<uint32_t>(memory_.size() - 1);
  assert(memory_.size() <= kMaxPages << kPageShift && "every page has its flag");
  // Power-on is a BIOS set of mode 03h; chip constructors run theirs after.
  loadStandardRegisters(false);
  loadDefaultPalette();
  // The memory comes cleared; only the text screen's blanks are written.
  blankTextWindow();
}

// --- Ports -------------------------------------------------------------------

bool VgaCard::crtcPort(uint16_t port, uint16_t colour) const {
  uint16_t expected = (misc_ & kMiscColourAddressing) ? colour : static_cast<uint16_t>(colour - 0x20);
  return port == expected;
}

uint8_t VgaCard::in(uint16_t port) {
  if (auto value = chipIn(port)) return *value;
  if (crtcPort(port, kCrtcIndexColour)) return crtcIndex_;
  if (crtcPort(port, kCrtcIndexColour + 1)) return readRegister(RegisterFile::kCrtc, crtcIndex_);
  if (crtcPort(port, kInputStatus1Colour)) {
    attributeFlipFlopData_ = false;
    retraceToggle_ ^= 0x09;  // vertical retrace (bit 3) and display disabled (bit 0) come and go
    return retraceToggle_;
  }
  switch (port) {
    case kAttribute:
      return attributeIndex_;
    case kAttributeRead:
      return attributeIndex_ < kAttributeCount ? attribute_[attributeIndex_] : kOpenBus;
    case kMiscWrite:
      return 0x10;  // input status 0: switch sense
    case kSequencerIndex:
      return sequencerIndex_;
    case kSequencerData:
      return readRegister(RegisterFile::kSequencer, sequencerIndex_);
    case kDacPixelMask:
      return dacPixelMask_;
    case kDacReadIndex:
      return dacLastWasRead_ ? 0x03 : 0x00;
    case kDacWriteIndex:
      return dacWriteIndex_;
    case kDacData:
      return readDac();
    case kFeatureRead:
      return 0x00;
    case kMiscRead:
      return misc_;
    case kGraphicsIndex:
      return graphicsIndex_;
    case kGraphicsData:
      return readRegister(RegisterFile::kGraphics, graphicsIndex_);
    default:
      return kOpenBus;
  }
}

void VgaCard::out(uint16_t port, uint8_t value) {
  if (chipOut(port, value)) {
    refreshBanks(true);
    return;
  }
  if (crtcPort(port, kCrtcIndexColour)) {
    crtcIndex_ = value;
  } else if (crtcPort(port, kCrtcIndexColour + 1)) {
    writeRegister(RegisterFile::kCrtc, crtcIndex_, value);
  } else {
    switch (port) {
      case kAttribute:
        if (attributeFlipFlopData_) {
          if (attributeIndex_ < kAttributeCount) attribute_[attributeIndex_] = value;
        } else {
          attributeIndex_ = value & 0x1F;
        }
        attributeFlipFlopData_ = !attributeFlipFlopData_;
        break;
      case kMiscWrite:
        misc_ = value;
        break;
      case kSequencerIndex:
        sequencerIndex_ = value;
        break;
      case kSequencerData:
        writeRegister(RegisterFile::kSequencer, sequencerIndex_, value);
        break;
      case kDacPixelMask:
        dacPixelMask_ = value;
        break;
      case kDacReadIndex:
        dacReadIndex_ = value;
        dacReadComponent_ = 0;
        dacLastWasRead_ = true;
        break;
      case kDacWriteIndex:
        dacWriteIndex_ = value;
        dacWriteComponent_ = 0;
        dacLastWasRead_ = false;
        break;
      case kDacData:
        writeDac(value);
        break;
      case kGraphicsIndex:
        graphicsIndex_ = value;
        break;
      case kGraphicsData:
        writeRegister(RegisterFile::kGraphics, graphicsIndex_, value);
        break;
      default:
        break;  // open bus
    }
  }
  refreshBanks(true);
}

uint8_t VgaCard::readRegister(RegisterFile file, uint8_t index) {
  if (auto value = chipRegisterIn(file, index)) return *value;
  switch (file) {
    case RegisterFile::kSequencer:
      return index < kSequencerCount ? sequencer_[index] : kOpenBus;
    case RegisterFile::kGraphics:
      return index < kGraphicsCount ? graphics_[index] : kOpenBus;
    case RegisterFile::kCrtc:
      return index < kCrtcCount ? crtc_[index] : kOpenBus;
  }
  return kOpenBus;
}

void VgaCard::writeRegister(RegisterFile file, uint8_t index, uint8_t value) {
  if (chipRegisterOut(file, index, value)) return;
  switch (file) {
    case RegisterFile::kSequencer:
      if (index < kSequencerCount) sequencer_[index] = value;
      break;
    case RegisterFile::kGraphics:
      if (index < kGraphicsCount) graphics_[index] = value;
      break;
    case RegisterFile::kCrtc:
      if (index >= kCrtcCount) break;
      if (index <= kCrLastProtected && (crtc_[kCrVerticalRetraceEnd] & kCrProtect)) {
        // A real VGA still takes the line-compare bit of the overflow register.
        if (index == kCrOverflow) {
          crtc_[index] =
              static_cast<uint8_t>((crtc_[index] & ~kOverflowLineCompare8) | (value & kOverflowLineCompare8));
        }
        break;
      }
      crtc_[index] = value;
      break;
  }
}

uint8_t VgaCard::readDac() {
  uint8_t value = dac_[dacReadIndex_][dacReadComponent_];
  if (++dacReadComponent_ == 3) {
    dacReadComponent_ = 0;
    ++dacReadIndex_;
  }
  return value;
}

void VgaCard::writeDac(uint8_t value) {
  dac_[dacWriteIndex_][dacWriteComponent_] = value & 0x3F;
  if (++dacWriteComponent_ == 3) {
    dacWriteComponent_ = 0;
    ++dacWriteIndex_;
  }
}

// --- BIOS --------------------------------------------------------------------

void VgaCard::int10(Registers& regs, MemoryBus& memory) {
  if (!chipInt10(regs, memory)) standardInt10(regs);
  refreshBanks(true);
}

void VgaCard::standardInt10(Registers& regs) {
  constexpr uint8_t kSetMode = 0x00;
  constexpr uint16_t kSetDacRegister = 0x1010;
  constexpr uint8_t kKeepMemory = 0x80;
  if (regs.ah() == kSetMode) {
    uint8_t number = regs.al() & ~kKeepMemory;
    bool clear = !(regs.al() & kKeepMemory);
    if (number == kTextMode) {
      setMode(DisplayMode{}, clear);
    } else if (number == kGraphicsMode13) {
      setMode(DisplayMode{.number = kGraphicsMode13, .width = 320, .height = 200, .graphics = true}, clear);
    } else if (auto mode = chipMode(number, regs)) {
      setMode(*mode, clear);
    }
    return;
  }
  if (regs.ax == kSetDacRegister) {
    dac_[regs.bl()] = {static_cast<uint8_t>(regs.dh() & 0x3F), static_cast<uint8_t>(regs.ch() & 0x3F),
                       static_cast<uint8_t>(regs.cl() & 0x3F)};
  }
  // Anything else is a function this BIOS lacks: registers stay as they are.
}

bool VgaCard::setMode(const DisplayMode& mode, bool clearMemory) {
  if (mode.bytes() > memory_.size()) return false;
  mode_ = mode;
  ++modesSet_;
  loadStandardRegisters(mode.graphics);
  loadDefaultPalette();
  chipModeSet(mode_);
  if (clearMemory) this->clearMemory(!mode.graphics);
  refreshBanks(false);
  return true;
}

void VgaCard::loadStandardRegisters(bool graphics) {
  std::copy(std::begin(graphics ? kSequencer13 : kSequencer03), std::end(graphics ? kSequencer13 : kSequencer03),
            sequencer_.begin());
  std::copy(std::begin(graphics ? kGraphics13 : kGraphics03), std::end(graphics ? kGraphics13 : kGraphics03),
            graphics_.begin());
  std::copy(std::begin(graphics ? kCrtc13 : kCrtc03), std::end(graphics ? kCrtc13 : kCrtc03), crtc_.begin());
  std::copy(std::begin(graphics ? kAttribute13 : kAttribute03), std::end(graphics ? kAttribute13 : kAttribute03),
            attribute_.begin());
  misc_ = graphics ? kMisc13 : kMisc03;
  dacPixelMask_ = 0xFF;
  attributeFlipFlopData_ = false;
}

void VgaCard::loadDefaultPalette() {
  for (int i = 0; i < 16; ++i) dac_[i] = {kEgaColours[i][0], kEgaColours[i][1], kEgaColours[i][2]};
  for (int i = 0; i < 16; ++i) dac_[16 + i] = {kGreyRamp[i], kGreyRamp[i], kGreyRamp[i]};
  for (int ring = 0; ring < 9; ++ring) {
    for (int h = 0; h < kHuesPerRing; ++h) {
      auto level = ringHue(h);
      dac_[kFirstRingEntry + ring * kHuesPerRing + h] = {kRingLevels[ring][level[0]], kRingLevels[ring][level[1]],
                                                         kRingLevels[ring][level[2]]};
    }
  }
  for (int i = kFirstRingEntry + 9 * kHuesPerRing; i < kDacEntries; ++i) dac_[i] = {0, 0, 0};
}

void VgaCard::clearMemory(bool text) {
  // Each run of written pages in one fill; the memory of the others is
  // never touched, so the host need not even map it.
  const size_t pages = memory_.size() >> kPageShift;
  for (size_t page = 0; page < pages; ++page) {
    if (!writtenPages_[page]) continue;
    const size_t first = page;
    while (page < pages && writtenPages_[page]) writtenPages_[page++] = false;
    // A byte value: one memset, even instrumented.
    std::fill(memory_.begin() + (first << kPageShift), memory_.begin() + (page << kPageShift), uint8_t{0});
  }
  if (text) blankTextWindow();
}

void VgaCard::blankTextWindow() {
  // A cleared text screen is blanks in light grey on black, in all 32 KB of
  // the text window.
  constexpr uint32_t kTextWindowBytes = kWindowB800End - kWindowB800;
  const uint32_t base = textWindowBase();
  if (base + kTextWindowBytes > memory_.size()) {
    for (uint32_t offset = 0; offset < kTextWindowBytes; offset += 2) {
      storeByte(wrap(base + offset), ' ');
      storeByte(wrap(base + offset + 1), 0x07);
    }
    return;
  }
  // Where the window does not wrap, straight into memory: a loop the
  // compilers make vector stores of, which every machine's start runs.
  uint8_t* cells = memory_.data() + base;
  for (uint32_t offset = 0; offset < kTextWindowBytes; offset += 2) {
    cells[offset] = ' ';
    cells[offset + 1] = 0x07;
  }
  for (uint32_t page = base >> kPageShift; page <= (base + kTextWindowBytes - 1) >> kPageShift; ++page) {
    writtenPages_[page] = true;
  }
}

// --- Memory ------------------------------------------------------------------

void VgaCard::refreshBanks(bool log) {
  bool applies = mode_.banked || bankInEveryMode();
  uint32_t write = applies ? wrap(chipWriteBase()) : 0;
  readBase_ = applies ? wrap(chipReadBase()) : 0;
  if (log && mode_.graphics && write != writeBase_) {
    bankSwitches_.push_back(BankSwitch{.base = write, .interruptsEnabled = interruptFlag_.enabled});
  }
  writeBase_ = write;
}

uint8_t VgaCard::readMemory(uint32_t physical) {
  if (physical >= kWindowA000 && physical < kWindowA000End) {
    uint32_t offset = physical - kWindowA000;
    if (unchained()) return memory_[wrap(offset * 4 + (graphics_[kGcReadMap] & 0x03))];
    return memory_[wrap(readBase_ + offset)];
  }
  if (physical >= kWindowB800 && physical < kWindowB800End) {
    return memory_[wrap(textWindowBase() + (physical - kWindowB800))];
  }
  if (physical >= kRomStart && physical < kRomStart + kRomBytes) return rom_[physical - kRomStart];
  return kOpenBus;
}

void VgaCard::writeMemory(uint32_t physical, uint8_t value) {
  if (physical >= kWindowA000 && physical < kWindowA000End) {
    uint32_t offset = physical - kWindowA000;
    if (unchained()) {
      storePlanes(offset, value);
    } else {
      storeByte(wrap(writeBase_ + offset), value);
    }
    return;
  }
  if (physical >= kWindowB800 && physical < kWindowB800End) {
    storeByte(wrap(textWindowBase() + (physical - kWindowB800)), value);
  }
  // The ROM and the undecoded B000h window ignore stores.
}

void VgaCard::writeMemoryBlock(uint32_t physical, std::span<const uint8_t> bytes) {
  assert(physical >= kCardMemoryStart && physical + bytes.size() <= kCardMemoryEnd && "a block in the card's range");
  // A block may run on from one window into the next: each part goes where
  // its own window sends it.
  while (!bytes.empty()) {
    const uint32_t windowEnd = physical < kWindowA000End   ? kWindowA000End
                               : physical < kWindowB800    ? kWindowB800
                               : physical < kWindowB800End ? kWindowB800End
                                                           : kCardMemoryEnd;
    const std::span<const uint8_t> part = bytes.first(std::min<size_t>(bytes.size(), windowEnd - physical));
    if (physical < kWindowA000End) {
      uint32_t offset = physical - kWindowA000;
      if (unchained()) {
        for (uint8_t value : part) storePlanes(offset++, value);
      } else {
        storeBlock(wrap(writeBase_ + offset), part);
      }
    } else if (physical >= kWindowB800 && physical < kWindowB800End) {
      storeBlock(wrap(textWindowBase() + (physical - kWindowB800)), part);
    }
    physical += static_cast<uint32_t>(part.size());
    bytes = bytes.subspan(part.size());
  }
}

void VgaCard::storeBlock(uint32_t address, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const size_t piece = std::min<size_t>(bytes.size(), memory_.size() - address);
    std::copy_n(bytes.begin(), piece, memory_.begin() + address);
    const size_t lastPage = (address + piece - 1) >> kPageShift;
    for (size_t page = address >> kPageShift; page <= lastPage; ++page) writtenPages_[page] = true;
    bytes = bytes.subspan(piece);
    address = 0;  // past the end of memory, on from its start
  }
}

void VgaCard::storePlanes(uint32_t planeOffset, uint8_t value) {
  const uint8_t mapMask = sequencer_[kSeqMapMask];
  for (uint32_t plane = 0; plane < 4; ++plane) {
    if (mapMask & (1u << plane)) storeByte(wrap(planeOffset * 4 + plane), value);
  }
}

void VgaCard::writeOptionRom(std::initializer_list<RomText> texts) {
  std::copy(std::begin(kRomHeader), std::end(kRomHeader), rom_.begin());
  for (const RomText& text : texts) writeRom(text.offset, text.bytes);
}

void VgaCard::writeRom(uint16_t offset, std::string_view bytes) {
  assert(offset + bytes.size() <= rom_.size() && "ROM contents fit the ROM");
  std::copy(bytes.begin(), bytes.end(), rom_.begin() + offset);
}

void VgaCard::writeRomWord(uint16_t offset, uint16_t value) {
  char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  writeRom(offset, std::string_view(bytes, 2));
}

// --- The picture ---------------------------------------------------------------

VgaCard::UnchainedGeometry VgaCard::unchainedGeometry() const {
  UnchainedGeometry geometry;
  geometry.width = (crtc_[kCrHorizontalDisplayEnd] + 1) * 4;
  uint8_t overflow = crtc_[kCrOverflow];
  int displayEnd = crtc_[kCrVerticalDisplayEnd] + ((overflow & 0x02) ? 256 : 0) + ((overflow & 0x40) ? 512 : 0);
  uint8_t maxScanLine = crtc_[kCrMaxScanLine];
  geometry.height = (displayEnd + 1) / ((maxScanLine & 0x1F) + 1);
  if (maxScanLine & 0x80) geometry.height /= 2;
  geometry.pitchBytes = crtc_[kCrOffset] * 2;
  return geometry;
}

Screenshot VgaCard::screenshot() const {
  Screenshot shot;
  if (!mode_.graphics) return shot;
  bool planar = unchained();
  UnchainedGeometry geometry = planar ? unchainedGeometry() : UnchainedGeometry{mode_.width, mode_.height, 0};
  shot.width = geometry.width;
  shot.height = geometry.height;
  shot.rgb.resize(static_cast<size_t>(shot.width) * shot.height * 3);
  std::array<std::array<uint8_t, 3>, kDacEntries> rgb;
  for (int i = 0; i < kDacEntries; ++i) {
    const auto& entry = dac_[i & dacPixelMask_];
    rgb[i] = {to8Bit(entry[0]), to8Bit(entry[1]), to8Bit(entry[2])};
  }
  uint8_t* out = shot.rgb.data();
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      uint32_t address = planar ? (static_cast<uint32_t>(y) * geometry.pitchBytes + x / 4) * 4 + x % 4
                                : static_cast<uint32_t>(y) * shot.width + x;
      const auto& colour = rgb[memory_[wrap(address)]];
      *out++ = colour[0];
      *out++ = colour[1];
      *out++ = colour[2];
    }
  }
  return shot;
}

}  // namespace pc
