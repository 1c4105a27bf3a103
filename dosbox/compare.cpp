// dosbox-compare: holds DOSBox's answers to VERIX's probes and bank writes
// (the logs and screenshots that run_dosbox.sh collects) to what VERIX's
// emulated card of the same chip answers, and to the table of expected
// differences. One line per machine; exit status 1 when a difference is not
// in the table or a difference in the table was not seen.
//
//   dosbox-compare --nasm-slots        the slot numbers, for probes.asm
//   dosbox-compare --machines          "MACHINE CHIP" per line, for the runner
//   dosbox-compare TABLE DIR           compares DIR/MACHINE/{PROBES.LOG,
//                                      BANKS.LOG,screen.png} of each machine
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "display/chips.h"
#include "display/display.h"
#include "display/vga_ports.h"
#include "dosbox/probes.h"
#include "dosbox/replay_machine.h"
#include "pc/machine.h"
#include "support/services.h"

namespace verix::dosbox {
namespace {

// The machines DOSBox emulates, the card of VERIX's that answers for each,
// and the letter BANKS.COM takes for the chip's bank switch.
struct MachinePair {
  const char* dosbox;
  const char* card;
  int memoryKb;
  char bankChip;
};
constexpr MachinePair kMachines[] = {
    {"svga_s3", "vesa", 2048, 'V'},         {"svga_et4000", "tseng4000", 1024, '4'},
    {"svga_et3000", "tseng3000", 512, '3'}, {"svga_paradise", "paradise", 1024, 'P'},
    {"vesa_nolfb", "vesa", 2048, 'V'},      {"vgaonly", "vga", 256, 'G'},
};

struct Difference {
  std::string reading;
  std::string dosbox;
  std::string verix;
  bool operator<(const Difference& o) const {
    return std::tie(reading, dosbox, verix) < std::tie(o.reading, o.dosbox, o.verix);
  }
};

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(path + ": cannot be read");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

uint16_t word(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + 2 > bytes.size()) throw std::runtime_error("a log ends early");
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void expectMagic(const std::vector<uint8_t>& bytes, const char* magic, const std::string& path) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), magic, 4) != 0) throw std::runtime_error(path + ": not a log");
}

// PROBES.LOG: "VXPR", slot count, then per slot the reading's place in the
// run (0: not read) and its value (word).
Answers readProbesLog(const std::string& path) {
  const std::vector<uint8_t> bytes = readFile(path);
  expectMagic(bytes, "VXPR", path);
  const size_t count = word(bytes, 4);
  if (count != probeSlots().size()) throw std::runtime_error(path + ": made with another list of slots");
  if (bytes.size() != 6 + 3 * count) throw std::runtime_error(path + ": of the wrong length");
  // Each slot holds its reading's place in the run: they must count up
  // 1, 2, 3 in slot order, or PROBES.COM read in another order than the list.
  Answers answers(count);
  unsigned place = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t readAt = bytes[6 + 3 * i];
    if (readAt == 0) continue;
    if (readAt != ++place) throw std::runtime_error(path + ": " + probeSlots()[i].label + " was read out of its order");
    answers[i] = word(bytes, 6 + 3 * i + 1);
  }
  return answers;
}

constexpr int kMarkedBanks = 64;
constexpr uint32_t kBankBytes = 64 * 1024;
constexpr uint8_t kBankStep = 37;

// What BANKS.COM logs; on VERIX's machine the same, made by bankRun.
struct BankAnswers {
  uint16_t infoAx = 0;
  uint16_t setAx = 0;
  uint16_t granularityKb = 0;
  std::vector<uint8_t> readback;
  std::vector<uint16_t> windowAx;  // VESA only
};

// BANKS.LOG: "VXBK", 4F01h AX, 4F02h AX, WinGranularity, bank count (words),
// 64 bytes read back, 64 words of 4F05h AX (on `vesa` only).
BankAnswers readBanksLog(const std::string& path, bool vesa) {
  const std::vector<uint8_t> bytes = readFile(path);
  expectMagic(bytes, "VXBK", path);
  BankAnswers a{word(bytes, 4), word(bytes, 6), word(bytes, 8), {}, {}};
  constexpr size_t kReadback = 12;
  constexpr size_t kWindowAx = kReadback + kMarkedBanks;
  const size_t banks = word(bytes, 10);
  if (bytes.size() != kWindowAx + 2 * kMarkedBanks || banks > kMarkedBanks) {
    throw std::runtime_error(path + ": of the wrong length");
  }
  for (size_t b = 0; b < banks; ++b) {
    a.readback.push_back(bytes[kReadback + b]);
    if (vesa) a.windowAx.push_back(word(bytes, kWindowAx + 2 * b));
  }
  return a;
}

// The byte BANKS.COM writes at each address of the screen.
uint8_t patternByte(uint32_t linear) {
  const uint32_t offset = linear % kBankBytes;
  return static_cast<uint8_t>((offset & 0xFF) + (offset >> 8) + kBankStep * (linear / kBankBytes));
}
// The 6-bit DAC entry it loads for each index: red from bits 6-7, green
// bits 0-5, blue bits 1-5, so that red and blue may lose their lowest bit.
std::array<uint8_t, 3> paletteEntry(uint8_t i) {
  return {static_cast<uint8_t>(i >> 6 << 4), static_cast<uint8_t>(i & 0x3F), static_cast<uint8_t>(i & 0x3E)};
}
// The bits of each 8-bit component that every screenshot keeps: DOSBox
// shows mode 13h in 16-bit colour (5 bits of red and blue, 6 of green);
// elsewhere its screenshots and VERIX's have the top six bits of the DAC's
// value, whichever way they widen it to eight.
constexpr int kKeptShift[3] = {3, 2, 3};

// BANKS.COM's writes on VERIX's machine: the same BIOS calls, and each
// bank mapped by VERIX's own bank switch for the chip.
BankAnswers bankRun(pc::Machine& m, char chip) {
  constexpr uint16_t kBuffer = 0x2000;
  Services services(m);
  ChipContext context(m, services);
  BankAnswers a;
  int markedBanks = kMarkedBanks;
  uint32_t screenBytes = 640 * 480;
  AdapterType type = AdapterType::StandardVga;
  switch (chip) {
    case 'V': {
      type = AdapterType::Vesa;
      pc::Registers info{.ax = 0x4F01, .cx = 0x101, .es = kBuffer};
      m.int10(info);
      a.infoAx = info.ax;
      a.granularityKb = m.peekWord(kBuffer, 4);
      pc::Registers set{.ax = 0x4F02, .bx = 0x101};
      m.int10(set);
      a.setAx = set.ax;
      break;
    }
    case 'G':
      markedBanks = 1;
      screenBytes = 320 * 200;
      context.callBios(chipRow(type).chooseMode(context, 320, 200));
      break;
    default:
      type = chip == '4' ? AdapterType::Tseng4000 : chip == '3' ? AdapterType::Tseng3000 : AdapterType::Paradise;
      context.callBios(chipRow(type).chooseMode(context, 640, 480));
  }
  const ChipRow& row = chipRow(type);
  // VERIX's own bank switch; for VESA its window call as VERIX makes it
  // (AX = 4F05h, BX = 0, DX = bank), keeping the AX the BIOS returns.
  auto select = [&](uint32_t bank) {
    if (row.selectWindow != nullptr) {
      pc::Registers window{.ax = 0x4F05, .dx = static_cast<uint16_t>(bank)};
      m.int10(window);
      return window.ax;
    }
    if (row.selectBank != nullptr) row.selectBank(context, static_cast<uint8_t>(bank));
    return uint16_t{0};
  };
  for (int b = markedBanks - 1; b >= 0; --b) {
    select(b);
    m.poke(kWindowSegment, 0, static_cast<uint8_t>(b));
  }
  for (int b = 0; b < markedBanks; ++b) {
    const uint16_t ax = select(b);
    if (chip == 'V') a.windowAx.push_back(ax);
    a.readback.push_back(m.peek(kWindowSegment, 0));
  }
  for (int i = 0; i < 256; ++i) {
    const auto [red, green, blue] = paletteEntry(static_cast<uint8_t>(i));
    pc::Registers dac{.ax = 0x1010, .bx = static_cast<uint16_t>(i)};
    dac.setDh(red);
    dac.setCh(green);
    dac.setCl(blue);
    m.int10(dac);
  }
  for (uint32_t base = 0; base < screenBytes; base += kBankBytes) {
    select(base / kBankBytes);
    std::vector<uint8_t> bytes(std::min(kBankBytes, screenBytes - base));
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = patternByte(base + i);
    m.pokeBlock(kWindowSegment, 0, bytes);
  }
  return a;
}

// Pixels of the pattern (width x height) that a screen of 8-bit RGB does
// not show in their colour, as far as it is kept; all of them when its size
// is not a whole multiple of the pattern's (DOSBox doubles mode 13h's).
long wrongPixels(const uint8_t* rgb, int w, int h, int width, int height) {
  if (w < width || h < height || w % width != 0 || h % height != 0) return static_cast<long>(width) * height;
  const int sx = w / width, sy = h / height;
  long wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto expected = paletteEntry(patternByte(static_cast<uint32_t>(y * width + x)));
      bool shown = true;
      for (int dy = 0; dy < sy; ++dy) {
        for (int dx = 0; dx < sx; ++dx) {
          const uint8_t* p = rgb + 3 * ((y * sy + dy) * w + x * sx + dx);
          for (int c = 0; c < 3; ++c) shown = shown && p[c] >> kKeptShift[c] == expected[c] >> (kKeptShift[c] - 2);
        }
      }
      wrong += shown ? 0 : 1;
    }
  }
  return wrong;
}

std::string hexByte(unsigned v) {
  char t[8];
  std::snprintf(t, sizeof t, "%02Xh", v);
  return t;
}
std::string hexWord(unsigned v) {
  char t[8];
  std::snprintf(t, sizeof t, "%04Xh", v);
  return t;
}

// A sequence as runs: "00h-1Fh" counting up, "3Fh*32" repeated.
template <typename T>
std::string runs(const std::vector<T>& values) {
  auto hex = sizeof(T) == 1 ? hexByte : hexWord;
  std::string text;
  for (size_t i = 0; i < values.size();) {
    size_t up = i, same = i;
    while (up + 1 < values.size() && values[up + 1] == values[up] + 1) ++up;
    while (same + 1 < values.size() && values[same + 1] == values[i]) ++same;
    if (!text.empty()) text += " ";
    if (up > i) {
      text += hex(values[i]) + "-" + hex(values[up]);
      i = up + 1;
    } else {
      text += hex(values[i]);
      if (same > i) {
        text += '*';
        text += std::to_string(same - i + 1);
      }
      i = same + 1;
    }
  }
  return text;
}

std::string verdict(pc::DosMachine& machine) {
  Services services(machine);
  Display display(machine, services);
  const int16_t code = display.detectAdapter();
  return std::string(adapterName(code)) + (display.geometry().has512K ? ", >= 512K" : ", < 512K");
}

std::unique_ptr<pc::Machine> verixMachine(const MachinePair& pair) {
  return pc::Machine::forTest(pc::CardConfig{.name = pair.card, .memoryKb = pair.memoryKb});
}

// What the line for a machine says beside the differences.
struct Summary {
  std::string detected;  // VERIX's verdict on DOSBox's answers
  std::string banks;     // distinct 64 KB banks, DOSBox/VERIX
  std::string pixels;    // pixels not as written, DOSBox/VERIX, of all
};

// Every difference between DOSBox's answers on `pair` and VERIX's card's.
std::vector<Difference> compareMachine(const MachinePair& pair, const std::string& dir, Summary& summary) {
  std::vector<Difference> found;
  const std::vector<Slot>& slots = probeSlots();

  const Answers dosbox = readProbesLog(dir + "/PROBES.LOG");
  const Answers verix = runProbes(*verixMachine(pair));
  for (size_t i = 0; i < slots.size(); ++i) {
    if (dosbox[i] != verix[i])
      found.push_back({slots[i].label, formatAnswer(dosbox[i], slots[i]), formatAnswer(verix[i], slots[i])});
  }

  // VERIX's detection on each side's answers; its own answers replayed must
  // give what it finds on the card itself, or the probes here have left the
  // detection's order.
  ReplayMachine verixReplay(verix);
  const std::string verixVerdict = verdict(*verixMachine(pair));
  if (verdict(verixReplay) != verixVerdict) {
    throw std::runtime_error("the probes no longer follow VERIX's detection on " + std::string(pair.card));
  }
  ReplayMachine dosboxReplay(dosbox);
  summary.detected = verdict(dosboxReplay);
  if (summary.detected != verixVerdict) found.push_back({"detected as", summary.detected, verixVerdict});

  const BankAnswers db = readBanksLog(dir + "/BANKS.LOG", pair.bankChip == 'V');
  auto machine = verixMachine(pair);
  const BankAnswers vx = bankRun(*machine, pair.bankChip);
  if (pair.bankChip == 'V') {
    if (db.infoAx != vx.infoAx) found.push_back({"int 10h 4F01h AX", hexWord(db.infoAx), hexWord(vx.infoAx)});
    if (db.setAx != vx.setAx) found.push_back({"int 10h 4F02h AX", hexWord(db.setAx), hexWord(vx.setAx)});
    if (db.granularityKb != vx.granularityKb) {
      found.push_back({"WinGranularity", std::to_string(db.granularityKb), std::to_string(vx.granularityKb)});
    }
  }
  if (db.windowAx != vx.windowAx) found.push_back({"int 10h 4F05h AX by bank", runs(db.windowAx), runs(vx.windowAx)});
  if (db.readback != vx.readback) found.push_back({"bank markers read back", runs(db.readback), runs(vx.readback)});
  summary.banks = std::to_string(std::set<uint8_t>(db.readback.begin(), db.readback.end()).size()) + "/" +
                  std::to_string(std::set<uint8_t>(vx.readback.begin(), vx.readback.end()).size());

  const pc::Screenshot verixScreen = machine->screenshot();
  int w = 0, h = 0, channels = 0;
  const std::string png = dir + "/screen.png";
  std::unique_ptr<uint8_t, void (*)(void*)> pixels(stbi_load(png.c_str(), &w, &h, &channels, 3), stbi_image_free);
  if (!pixels) throw std::runtime_error(png + ": not a picture");
  const int width = pair.bankChip == 'G' ? 320 : 640;
  const int height = pair.bankChip == 'G' ? 200 : 480;
  const long dosboxWrong = wrongPixels(pixels.get(), w, h, width, height);
  const long verixWrong = wrongPixels(verixScreen.rgb.data(), verixScreen.width, verixScreen.height, width, height);
  summary.pixels =
      std::to_string(dosboxWrong) + "/" + std::to_string(verixWrong) + " of " + std::to_string(width * height);
  if (dosboxWrong != 0 || verixWrong != 0) {
    found.push_back({"pixels not as written", std::to_string(dosboxWrong), std::to_string(verixWrong)});
  }
  return found;
}

// A cell without its spaces and the backquotes around a value.
std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::string cell = s.substr(first, s.find_last_not_of(" \t") - first + 1);
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') cell = cell.substr(1, cell.size() - 2);
  return cell;
}

// The table's rows for `machine`: | machines | reading | DOSBox | VERIX | reason |
std::set<Difference> expectedFor(const std::string& tablePath, const std::string& machine) {
  std::ifstream table(tablePath);
  if (!table) throw std::runtime_error(tablePath + ": cannot be read");
  std::set<Difference> expected;
  std::string line;
  while (std::getline(table, line)) {
    if (line.rfind("|", 0) != 0) continue;
    std::vector<std::string> cells;
    std::stringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(trim(cell));
    if (cells.size() < 5 || cells[0] == "Machines" || cells[0].rfind("---", 0) == 0) continue;
    std::stringstream machines(cells[0]);
    for (std::string name; machines >> name;) {
      if (name == machine) expected.insert({cells[1], cells[2], cells[3]});
    }
  }
  return expected;
}

std::string describe(const Difference& d) { return d.reading + " " + d.dosbox + "/" + d.verix; }

int compareAll(const std::string& tablePath, const std::string& dir) {
  bool ok = true;
  for (const MachinePair& pair : kMachines) {
    Summary summary;
    std::vector<Difference> found;
    try {
      found = compareMachine(pair, dir + "/" + pair.dosbox, summary);
    } catch (const std::exception& e) {
      std::printf("%-14s FAILED: %s\n", pair.dosbox, e.what());
      ok = false;
      continue;
    }
    std::set<Difference> expected = expectedFor(tablePath, pair.dosbox);
    std::string seen, unexpected;
    size_t inTable = 0;
    for (const Difference& d : found) {
      const bool listed = expected.erase(d) == 1;
      inTable += listed ? 1 : 0;
      std::string& list = listed ? seen : unexpected;
      if (!list.empty()) list += "; ";
      list += describe(d);
    }
    std::string missing;
    for (const Difference& d : expected) {
      if (!missing.empty()) missing += "; ";
      missing += describe(d);
    }
    std::printf("%-14s %s; banks %s; pixels wrong %s; %zu differences in the table (DOSBox/VERIX): %s\n", pair.dosbox,
                summary.detected.c_str(), summary.banks.c_str(), summary.pixels.c_str(), inTable,
                seen.empty() ? "none" : seen.c_str());
    if (!unexpected.empty()) std::printf("%-14s   NOT IN THE TABLE: %s\n", "", unexpected.c_str());
    if (!missing.empty()) std::printf("%-14s   IN THE TABLE BUT NOT SEEN: %s\n", "", missing.c_str());
    ok = ok && unexpected.empty() && missing.empty();
  }
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace verix::dosbox

int main(int argc, char** argv) {
  using namespace verix::dosbox;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--nasm-slots") {
    const std::vector<Slot>& slots = probeSlots();
    for (size_t i = 0; i < slots.size(); ++i) std::printf("S_%s equ %zu\n", slots[i].symbol.c_str(), i);
    std::printf("SLOT_COUNT equ %zu\n", slots.size());
    return 0;
  }
  if (args.size() == 1 && args[0] == "--machines") {
    for (const MachinePair& pair : kMachines) std::printf("%s %c\n", pair.dosbox, pair.bankChip);
    return 0;
  }
  if (args.size() == 2) {
    try {
      return compareAll(args[0], args[1]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "dosbox-compare: %s\n", e.what());
      return 2;
    }
  }
  std::fprintf(stderr, "usage: dosbox-compare --nasm-slots | --machines | TABLE DIR\n");
  return 2;
}
