/*
 * Turns a card name and memory size into a card object. One table, built on first use, pairs each
 * name with a factory; makeCard searches it, checks the memory size and only then calls the
 * factory, while cardNames copies the names out in table order. A refusal on that path comes back
 * as a null pointer.
 */
#include "pc/video_card.h"

#include <algorithm>
#include <functional>

#include "pc/aheada_card.h"
#include "pc/aheadb_card.h"
#include "pc/ati_card.h"
#include "pc/att600_card.h"
#include "pc/ct_card.h"
#include "pc/everex_card.h"
#include "pc/oak_card.h"
#include "pc/paradise_card.h"
#include "pc/trident_card.h"
#include "pc/tseng3000_card.h"
#include "pc/tseng4000_card.h"
#include "pc/vega_card.h"
#include "pc/vesa_card.h"
#include "pc/vga_card.h"
#include "pc/video7_card.h"

namespace pc {

namespace {

constexpr int kMemorySizesKb[] = {256, 512, 1024, 2048};
constexpr int kFixedMemoryKb = 256;  // vga and vega
constexpr int kVesaMemoryKb = 2048;
constexpr int kChipMemoryKb = 1024;

using Factory = std::function<std::unique_ptr<VideoCard>(const CardConfig&, const InterruptFlag&)>;

struct CardModel {
  std::string name;
  Factory make;
};

template <typename Card>
Factory simple() {
  return [](const CardConfig& config, const InterruptFlag& flag) -> std::unique_ptr<VideoCard> {
    return std::make_unique<Card>(config.memoryKb, flag);
  };
}

// The number is captured by value because the lambda lives on in the table after this call
// returns.
template <typename Card>
Factory board(uint16_t number) {
  return [number](const CardConfig& config, const InterruptFlag& flag) -> std::unique_ptr<VideoCard> {
    return std::make_unique<Card>(config.memoryKb, flag, number);
  };
}

// The function-local static is built once, on the first call, so the iterators makeCard takes from
// separate calls belong to the same vector.
const std::vector<CardModel>& models() {
  static const std::vector<CardModel> table = {
      {"vga", simple<VgaCard>()},
      {"vesa",
       [](const CardConfig& config, const InterruptFlag& flag) -> std::unique_ptr<VideoCard> {
         // These limits are checked before construction, and the null passes through makeCard
         // unchanged. A list of exactly kMaxModes entries and a granularity of 0 are both let
         // through.
         if (config.vesaModes.size() > VesaCard::kMaxModes) return nullptr;
         if (config.vesaGranularityKb < 0 || config.vesaGranularityKb > VesaCard::kMaxGranularityKb) return nullptr;
         return std::make_unique<VesaCard>(config.memoryKb, flag, config.vesaModes, config.vesaGranularityKb);
       }},
      {"ati", simple<AtiCard>()},
      {"everex", board<EverexCard>(kEverexBoard)},
      {"everex-e6730", board<EverexCard>(kEverexE6730Board)},
      {"everex-t6780", board<EverexTridentCard>(kEverexT6780Board)},
      {"everex-t2360", board<EverexTridentCard>(kEverexT2360Board)},
      {"trident", simple<TridentCard>()},
      {"vega", simple<VegaCard>()},
      {"video7", simple<Video7Card>()},
      {"paradise", simple<ParadiseCard>()},
      {"att600", simple<Att600Card>()},
      {"ct", simple<ChipsTechCard>()},
      {"tseng3000", simple<Tseng3000Card>()},
      {"tseng4000", simple<Tseng4000Card>()},
      {"aheada", simple<AheadACard>()},
      {"aheadb", simple<AheadBCard>()},
      {"oak", simple<OakCard>()},
  };
  return table;
}

// Shared by defaultMemoryKb and makeCard, so the default size of these cards is also the one size
// they accept.
bool fixedAt256Kb(const std::string& name) { return name == "vga" || name == "vega"; }

}  // namespace

const std::vector<std::string>& cardNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const CardModel& model : models()) list.push_back(model.name);
    return list;
  }();
  return names;
}

// An unknown name also gets 1024; makeCard is what rejects it.
int defaultMemoryKb(const std::string& name) {
  if (fixedAt256Kb(name)) return kFixedMemoryKb;
  if (name == "vesa") return kVesaMemoryKb;
  return kChipMemoryKb;
}

std::unique_ptr<VideoCard> makeCard(const CardConfig& config, const InterruptFlag& interruptFlag) {
  auto model =
      std::find_if(models().begin(), models().end(), [&](const CardModel& m) { return m.name == config.name; });
  if (model == models().end()) return nullptr;
  // Membership is exact: 768 lies between two listed sizes and is refused.
  if (std::find(std::begin(kMemorySizesKb), std::end(kMemorySizesKb), config.memoryKb) == std::end(kMemorySizesKb)) {
    return nullptr;
  }
  // 512 is in the list above, yet vga and vega still refuse it here.
  if (fixedAt256Kb(config.name) && config.memoryKb != kFixedMemoryKb) return nullptr;
  return model->make(config, interruptFlag);
}

}  // namespace pc
