// For the display's tests: a fresh emulated PC with the given card, the
// services on it, and a display on both.
#pragma once

#include "display/display.h"

#include <memory>
#include <string>

#include "pc/machine.h"
#include "support/services.h"

namespace verix {

struct DisplayRig {
  explicit DisplayRig(const pc::CardConfig& card)
      : machine(pc::Machine::forTest(card)), services(*machine), display(*machine, services) {}
  // A card of the test's own making.
  explicit DisplayRig(const pc::Machine::CardMaker& makeCard)
      : machine(pc::Machine::forTest(makeCard)), services(*machine), display(*machine, services) {}

  const std::string& printed() const { return machine->console().captured(); }

  std::unique_ptr<pc::Machine> machine;
  Services services;
  Display display;
};

}  // namespace verix
