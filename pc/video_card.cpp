/*
 * Keeps one table that pairs what a user sees of a card with the function that builds it, and
 * answers the lookups from it. The table and the two lists copied from it, first the models and
 * then their names, are function-local statics: they are built on first use, whichever function is
 * called first, and do not change afterwards. makeCard goes to the table itself, checks the name
 * and the memory size, and only then calls the row's builder, which may still refuse.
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

using Factory = std::function<std::unique_ptr<VideoCard>(const CardConfig&, const InterruptFlag&)>;

struct CardRow {
  CardModel model;
  Factory make;
};

// Takes only the memory size and the flag from the config, so a VESA mode list or granularity
// given for such a card has no effect.
template <typename Card>
Factory simple() {
  return [](const CardConfig& config, const InterruptFlag& flag) -> std::unique_ptr<VideoCard> {
    return std::make_unique<Card>(config.memoryKb, flag);
  };
}

// The number is captured by value because the builder stays in the table long after this call has
// returned.
template <typename Card>
Factory board(uint16_t number) {
  return [number](const CardConfig& config, const InterruptFlag& flag) -> std::unique_ptr<VideoCard> {
    return std::make_unique<Card>(config.memoryKb, flag, number);
  };
}

// One row a card: its name, the display memory it came with (a super-VGA
// board with any of four sizes, a plain VGA and the Vega with 256 KB only)
// and what it has when none is named, and how it is built.
const std::vector<CardRow>& rows() {
  static const std::vector<int> kSuperVgaKb = {256, 512, 1024, 2048};
  static const std::vector<CardRow> table = {
      {{"vga", {256}, 256}, simple<VgaCard>()},
      {{"vesa", kSuperVgaKb, 2048},
       [](const CardConfig& config, const InterruptFlag& flag) -> std::unique_ptr<VideoCard> {
         // These limits are checked here because makeCard itself looks only at name and memory
         // size. The null goes straight back to makeCard's caller. A granularity of 0 passes.
         if (config.vesaModes.size() > VesaCard::kMaxModes) return nullptr;
         if (config.vesaGranularityKb < 0 || config.vesaGranularityKb > VesaCard::kMaxGranularityKb) return nullptr;
         return std::make_unique<VesaCard>(config.memoryKb, flag, config.vesaModes, config.vesaGranularityKb);
       }},
      {{"ati", kSuperVgaKb, 1024}, simple<AtiCard>()},
      {{"everex", kSuperVgaKb, 1024}, board<EverexCard>(kEverexBoard)},
      {{"everex-e6730", kSuperVgaKb, 1024}, board<EverexCard>(kEverexE6730Board)},
      {{"everex-t6780", kSuperVgaKb, 1024}, board<EverexTridentCard>(kEverexT6780Board)},
      {{"everex-t2360", kSuperVgaKb, 1024}, board<EverexTridentCard>(kEverexT2360Board)},
      {{"trident", kSuperVgaKb, 1024}, simple<TridentCard>()},
      {{"vega", {256}, 256}, simple<VegaCard>()},
      {{"video7", kSuperVgaKb, 1024}, simple<Video7Card>()},
      {{"paradise", kSuperVgaKb, 1024}, simple<ParadiseCard>()},
      {{"att600", kSuperVgaKb, 1024}, simple<Att600Card>()},
      {{"ct", kSuperVgaKb, 1024}, simple<ChipsTechCard>()},
      {{"tseng3000", kSuperVgaKb, 1024}, simple<Tseng3000Card>()},
      {{"tseng4000", kSuperVgaKb, 1024}, simple<Tseng4000Card>()},
      {{"aheada", kSuperVgaKb, 1024}, simple<AheadACard>()},
      {{"aheadb", kSuperVgaKb, 1024}, simple<AheadBCard>()},
      {{"oak", kSuperVgaKb, 1024}, simple<OakCard>()},
  };
  return table;
}

}  // namespace

// findCardModel hands out pointers into this list, not into the table's rows; they stay valid
// because the list is never changed once built.
const std::vector<CardModel>& cardModels() {
  static const std::vector<CardModel> models = [] {
    std::vector<CardModel> list;
    for (const CardRow& row : rows()) list.push_back(row.model);
    return list;
  }();
  return models;
}

const CardModel* findCardModel(const std::string& name) {
  auto model =
      std::find_if(cardModels().begin(), cardModels().end(), [&](const CardModel& m) { return m.name == name; });
  return model == cardModels().end() ? nullptr : &*model;
}

const std::vector<std::string>& cardNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const CardModel& model : cardModels()) list.push_back(model.name);
    return list;
  }();
  return names;
}

// CardConfig calls this for its default memoryKb, with the name already set, so a config that
// names only "ati" gets 1024.
int defaultMemoryKb(const std::string& name) {
  const CardModel* model = findCardModel(name);
  return model == nullptr ? 0 : model->defaultMemoryKb;
}

std::unique_ptr<VideoCard> makeCard(const CardConfig& config, const InterruptFlag& interruptFlag) {
  auto row = std::find_if(rows().begin(), rows().end(), [&](const CardRow& r) { return r.model.name == config.name; });
  if (row == rows().end()) return nullptr;
  const std::vector<int>& sizes = row->model.memorySizesKb;
  // Only a listed size will do, with no rounding: 384 is refused for a card that has 256 and 512,
  // and 512 is refused for the plain VGA.
  if (std::find(sizes.begin(), sizes.end(), config.memoryKb) == sizes.end()) return nullptr;
  return row->make(config, interruptFlag);
}

}  // namespace pc
