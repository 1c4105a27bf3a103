#include "pc/video_card.h"

#include <algorithm>
#include <functional>

#include "pc/vesa_card.h"
#include "pc/vga_card.h"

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

const std::vector<CardModel>& models() {
  static const std::vector<CardModel> table = {
      {"vga", simple<VgaCard>()},
      {"vesa",
       [](const CardConfig& config, const InterruptFlag& flag) -> std::unique_ptr<VideoCard> {
         if (config.vesaModes.size() > VesaCard::kMaxModes) return nullptr;
         if (config.vesaGranularityKb < 0 || config.vesaGranularityKb > VesaCard::kMaxGranularityKb) return nullptr;
         return std::make_unique<VesaCard>(config.memoryKb, flag, config.vesaModes, config.vesaGranularityKb);
       }},
  };
  return table;
}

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

int defaultMemoryKb(const std::string& name) {
  if (fixedAt256Kb(name)) return kFixedMemoryKb;
  if (name == "vesa") return kVesaMemoryKb;
  return kChipMemoryKb;
}

std::unique_ptr<VideoCard> makeCard(const CardConfig& config, const InterruptFlag& interruptFlag) {
  auto model = std::find_if(models().begin(), models().end(),
                            [&](const CardModel& m) { return m.name == config.name; });
  if (model == models().end()) return nullptr;
  if (std::find(std::begin(kMemorySizesKb), std::end(kMemorySizesKb), config.memoryKb) == std::end(kMemorySizesKb)) {
    return nullptr;
  }
  if (fixedAt256Kb(config.name) && config.memoryKb != kFixedMemoryKb) return nullptr;
  return model->make(config, interruptFlag);
}

}  // namespace pc
