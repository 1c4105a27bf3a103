/*
 * Answers two indexed registers ahead of the VGA core: a read-only ID and an on/off gate whose key
 * is that same ID. An empty optional or a false return hands the access back to the core's own
 * register arrays.
 */
#include "pc/vega_card.h"

namespace pc {

namespace {
constexpr uint8_t kChipId = 0xEC;
constexpr uint8_t kIdRegister = 0x1F;        // CRT controller
constexpr uint8_t kStartAddressHigh = 0x0C;  // CRT controller
constexpr uint8_t kExtensionGate = 0x06;     // sequencer
}  // namespace

VegaCard::VegaCard(int memoryKb, const InterruptFlag& interruptFlag) : VgaCard(memoryKb, interruptFlag) {
  writeOptionRom({{kRomNameOffset, "VIDEO SEVEN VEGA VGA"}});
}

std::optional<uint8_t> VegaCard::chipRegisterIn(RegisterFile file, uint8_t index) {
  // The value moves with the start address: with 12h in register 0Ch the read gives ECh ^ 12h =
  // FEh.
  if (file == RegisterFile::kCrtc && index == kIdRegister) return kChipId ^ crtcRegister(kStartAddressHigh);
  if (file == RegisterFile::kSequencer && index == kExtensionGate) return extensionsEnabled_ ? 0x01 : 0x00;
  return std::nullopt;
}

bool VegaCard::chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) {
  if (file == RegisterFile::kCrtc && index == kIdRegister) return true;  // read only
  if (file != RegisterFile::kSequencer || index != kExtensionGate) return false;
  extensionsEnabled_ = value == kChipId;
  return true;
}

}  // namespace pc
