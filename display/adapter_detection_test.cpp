#include "display/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/chips.h"
#include "display/display_rig.h"
#include "display/vga_ports.h"
#include "pc/ati_card.h"
#include "pc/trident_card.h"
#include "pc/tseng4000_card.h"
#include "pc/video7_card.h"
#include "tests/card_coverage.h"

namespace verix {
namespace {

// What detection must conclude on each card; has512K by memory as the cards'
// descriptions give it (some probes set it whatever the memory).
struct Expected {
  const char* card;
  AdapterType type;
  const char* reported;  // code character and name, as the report prints them
  int16_t has512KAt256;
  int16_t has512KAtMore;
  const char* probeLine;  // printed by the probe itself, before the report
};

constexpr Expected kCards[] = {
    {"vga", AdapterType::StandardVga, "(1) Standard VGA", 0, 0, ""},
    {"vesa", AdapterType::Vesa, "(G) VESA Standard SVGA", 1, 1, ""},
    {"ati", AdapterType::Ati, "(D) ATI SVGA", 0, 1, ""},
    {"everex", AdapterType::Everex, "(E) Everex SVGA", 0, 1, "\nE0000\n"},
    {"everex-e6730", AdapterType::Everex, "(E) Everex SVGA", 0, 1, "\nE6730\n"},
    {"everex-t6780", AdapterType::Trident, "(F) Trident SVGA", 0, 1, "\nT6780\n"},
    {"everex-t2360", AdapterType::Trident, "(F) Trident SVGA", 0, 1, "\nT2360\n"},
    {"trident", AdapterType::Trident, "(F) Trident SVGA", 1, 1, "\nT0000\n"},
    {"vega", AdapterType::Video7Vega, "(8) Video 7 Vega (Cirrus) VGA", 0, 0, ""},
    {"video7", AdapterType::Video7, "(7) Video 7 SVGA", 0, 1, ""},
    {"paradise", AdapterType::Paradise, "(9) Paradise SVGA", 0, 1, ""},
    {"att600", AdapterType::AttVdc600, "(5) AT&T VDC600 SVGA", 0, 1, ""},
    {"ct", AdapterType::ChipsTech, "(C) Chips & Technologies SVGA", 0, 1, ""},
    {"tseng3000", AdapterType::Tseng3000, "(3) Tseng Labs 3000 SVGA", 1, 1, ""},
    {"tseng4000", AdapterType::Tseng4000, "(4) Tseng Labs 4000 SVGA", 1, 1, ""},
    {"aheada", AdapterType::AheadA, "(A) Ahead Systems Ver. A SVGA", 1, 1, ""},
    {"aheadb", AdapterType::AheadB, "(B) Ahead Systems Ver. B SVGA", 1, 1, ""},
    {"oak", AdapterType::Oak, "(6) Oak Technologies SVGA", 0, 1, ""},
};

// Every memory size the card comes with, from its row of the card table.
const std::vector<int>& memorySizesOf(const std::string& card) { return pc::findCardModel(card)->memorySizesKb; }

TEST(AdapterDetection, TableCoversEveryCard) {
  std::vector<std::string> cards;
  for (const Expected& e : kCards) cards.emplace_back(e.card);
  testing::expectEveryCardIn(cards, {});
}

// A letter or a code that two rows share would name the second as the
// first.
TEST(AdapterDetection, EveryAdapterHasALetterAndACodeOfItsOwn) {
  std::vector<char> letters;
  std::vector<int16_t> codes;
  for (const ChipRow* row : everyChipRow()) {
    SCOPED_TRACE(row->name);
    EXPECT_EQ(std::count(letters.begin(), letters.end(), row->letter), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), adapterCode(row->type)), 0);
    EXPECT_EQ(&chipRow(row->type), row);
    letters.push_back(row->letter);
    codes.push_back(adapterCode(row->type));
  }
  // And every card is found as one of them.
  for (const Expected& e : kCards) {
    EXPECT_EQ(std::count(codes.begin(), codes.end(), adapterCode(e.type)), 1) << e.card;
  }
}

// Each card is found as its own type, and the report line names it exactly;
// a picture of 320 x 200 then takes mode 13h whatever the card.
TEST(AdapterDetection, EveryCardIsFoundAsItself) {
  for (const Expected& e : kCards) {
    for (int memoryKb : memorySizesOf(e.card)) {
      SCOPED_TRACE(std::string(e.card) + " " + std::to_string(memoryKb) + " KB");
      const pc::CardConfig config{.name = e.card, .memoryKb = memoryKb};
      const int16_t has512K = memoryKb >= 512 ? e.has512KAtMore : e.has512KAt256;

      DisplayRig probed(config);
      EXPECT_EQ(probed.display.detectAdapter(), adapterCode(e.type));
      EXPECT_EQ(probed.display.geometry().has512K, has512K);
      EXPECT_EQ(probed.printed(), e.probeLine);

      DisplayRig shown(config);
      shown.display.selectDisplayMode(320, 200);
      const std::string report = std::string(e.probeLine) + "Display detected: " + e.reported + " Adapter, with " +
                                 (has512K ? ">=" : "<") + " 512K RAM\n";
      EXPECT_EQ(shown.printed(), report);
      EXPECT_EQ(shown.display.geometry().adapterType, adapterCode(AdapterType::StandardVga));
      const pc::Screenshot screen = shown.machine->screenshot();
      EXPECT_EQ(screen.width, 320);
      EXPECT_EQ(screen.height, 200);
    }
  }
}

// Cards that answer a probe the way no model of ours does.

// An ATI card whose BIOS answers the VESA call, but with another signature.
class AtiWithOtherVbe : public pc::AtiCard {
 public:
  using AtiCard::AtiCard;

 protected:
  bool chipInt10(pc::Registers& regs, pc::MemoryBus& memory) override {
    if (regs.ax != 0x4F00) return AtiCard::chipInt10(regs, memory);
    const uint32_t buffer = (uint32_t{regs.es} << 4) + regs.di;
    for (int i = 0; i < 4; ++i) memory.writeByte(buffer + i, static_cast<uint8_t>("VBE2"[i]));
    regs.ax = 0x004F;
    return true;
  }
};

// A Video 7 board that reports 81h from 6F07h: one 256 KB unit, with bit 7 set.
class Video7With81h : public pc::Video7Card {
 public:
  using Video7Card::Video7Card;

 protected:
  bool chipInt10(pc::Registers& regs, pc::MemoryBus& memory) override {
    const uint16_t function = regs.ax;
    const bool answered = Video7Card::chipInt10(regs, memory);
    if (function == 0x6F07) regs.setAh(0x81);
    return answered;
  }
};

// A Trident chip whose sequencer register 0Bh reads a version of our choosing.
class TridentVersion : public pc::TridentCard {
 public:
  TridentVersion(uint8_t version, int memoryKb, const pc::InterruptFlag& flag)
      : TridentCard(memoryKb, flag), version_(version) {}

 protected:
  std::optional<uint8_t> chipRegisterIn(RegisterFile file, uint8_t index) override {
    if (file == RegisterFile::kSequencer && index == 0x0B) return version_;
    return TridentCard::chipRegisterIn(file, index);
  }

 private:
  uint8_t version_;
};

// A Tseng Labs 4000 whose segment select port 3CDh is not there.
class Tseng4000Without3CDh : public pc::Tseng4000Card {
 public:
  using Tseng4000Card::Tseng4000Card;

 protected:
  std::optional<uint8_t> chipIn(uint16_t port) override {
    if (port == 0x3CD) return 0xFF;
    return Tseng4000Card::chipIn(port);
  }
};

TEST(AdapterDetection, ProbesTakeOnlyTheAnswersTheyTestFor) {
  auto maker = [](auto make) -> pc::Machine::CardMaker { return make; };
  struct Case {
    const char* name;
    pc::Machine::CardMaker makeCard;
    std::string printed;
  } cases[] = {
      {"another VBE signature goes on to the ATI probe",
       maker([](const pc::InterruptFlag& f) { return std::make_unique<AtiWithOtherVbe>(1024, f); }),
       "Display detected: (D) ATI SVGA Adapter, with >= 512K RAM\n"},
      {"Video 7 with 81h has no 512 KB",
       maker([](const pc::InterruptFlag& f) { return std::make_unique<Video7With81h>(1024, f); }),
       "Display detected: (7) Video 7 SVGA Adapter, with < 512K RAM\n"},
      {"Trident version 0",
       maker([](const pc::InterruptFlag& f) { return std::make_unique<TridentVersion>(0, 1024, f); }),
       "Display detected: (1) Standard VGA Adapter, with < 512K RAM\n"},
      {"Trident version 1",
       maker([](const pc::InterruptFlag& f) { return std::make_unique<TridentVersion>(1, 1024, f); }),
       "Display detected: (1) Standard VGA Adapter, with < 512K RAM\n"},
      {"Trident version 2",
       maker([](const pc::InterruptFlag& f) { return std::make_unique<TridentVersion>(2, 256, f); }),
       "\nT0000\nDisplay detected: (F) Trident SVGA Adapter, with >= 512K RAM\n"},
      {"Trident version 0Fh",
       maker([](const pc::InterruptFlag& f) { return std::make_unique<TridentVersion>(0x0F, 256, f); }),
       "\nT0000\nDisplay detected: (F) Trident SVGA Adapter, with >= 512K RAM\n"},
      {"Trident version 10h",
       maker([](const pc::InterruptFlag& f) { return std::make_unique<TridentVersion>(0x10, 1024, f); }),
       "Display detected: (1) Standard VGA Adapter, with < 512K RAM\n"},
      // It keeps the has512K that register 37h gave.
      {"a Tseng 4000 without 3CDh goes on to Ahead and Oak",
       maker([](const pc::InterruptFlag& f) { return std::make_unique<Tseng4000Without3CDh>(1024, f); }),
       "Display detected: (1) Standard VGA Adapter, with >= 512K RAM\n"},
      {"the same at 256 KB",
       maker([](const pc::InterruptFlag& f) { return std::make_unique<Tseng4000Without3CDh>(256, f); }),
       "Display detected: (1) Standard VGA Adapter, with < 512K RAM\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayRig rig(c.makeCard);
    rig.display.selectDisplayMode(320, 200);
    EXPECT_EQ(rig.printed(), c.printed);
  }
}

// The probes put back what they borrow: the first text cell and the one
// 4 KB on, which a Paradise card's bank register moves to the first,
// CRT controller register 0Ch that the
// Cirrus probe clears, and register 33h of a Tseng Labs 4000.
TEST(AdapterDetection, ProbesRestoreWhatTheyBorrow) {
  constexpr uint16_t kCell = 0x4E41;  // 'A' on some colour
  constexpr uint16_t kCell4K = 0x1F42;
  constexpr uint16_t k4K = 4 * 1024;
  constexpr uint8_t kStartHigh = 0x5A;
  constexpr uint8_t kExtendedStart = 0x03;
  for (const Expected& e : kCards) {
    SCOPED_TRACE(e.card);
    DisplayRig rig({.name = e.card, .memoryKb = memorySizesOf(e.card).back()});
    pc::Machine& m = *rig.machine;
    auto crtc = [&m](uint8_t index) {
      m.out(ports::kCrtcIndex, index);
      return m.in(ports::kCrtcData);
    };
    m.pokeWord(kTextSegment, 0, kCell);
    m.pokeWord(kTextSegment, k4K, kCell4K);
    m.outWord(ports::kCrtcIndex, ports::indexed(ports::kCrtcStartAddressHigh, kStartHigh));
    m.outWord(ports::kCrtcIndex, ports::indexed(ports::kCrtcTsengExtendedStart, kExtendedStart));
    const uint8_t extendedStart = crtc(ports::kCrtcTsengExtendedStart);

    rig.display.detectAdapter();
    EXPECT_EQ(m.peekWord(kTextSegment, 0), kCell);
    EXPECT_EQ(m.peekWord(kTextSegment, k4K), kCell4K);
    EXPECT_EQ(crtc(ports::kCrtcStartAddressHigh), kStartHigh);
    EXPECT_EQ(crtc(ports::kCrtcTsengExtendedStart), extendedStart);
  }
}

}  // namespace
}  // namespace verix
