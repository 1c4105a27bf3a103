#include "pc/aheadb_card.h"

namespace pc {

namespace {
constexpr uint32_t kBankUnit = 64 * 1024;
}  // namespace

AheadBCard::AheadBCard(int memoryKb, const InterruptFlag& interruptFlag) : AheadACard(memoryKb, interruptFlag) {
  writeRom(kRomNameOffset, "AHEAD SYSTEMS V5000B");
}

uint32_t AheadBCard::chipWriteBase() const { return (bankRegister() & 0x0F) * kBankUnit; }

uint32_t AheadBCard::chipReadBase() const { return (bankRegister() >> 4) * kBankUnit; }

}  // namespace pc
