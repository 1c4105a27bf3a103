#include "dosbox/replay_machine.h"

#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "pc/machine.h"
#include "support/services.h"

namespace verix::dosbox {
namespace {

struct Verdict {
  int16_t code = 0;
  int16_t has512K = 0;
  bool operator==(const Verdict&) const = default;
};

Verdict detect(pc::DosMachine& machine) {
  Services services(machine);
  Display display(machine, services);
  const int16_t code = display.detectAdapter();
  return {code, display.geometry().has512K};
}

// The probes' answers on every card, fed back to the detection, find what
// the detection finds on the card itself: the probe list follows the
// detection's order and branches, read for read.
TEST(ReplayMachineTest, EveryCardsAnswersReplayedGiveItsOwnVerdict) {
  for (const pc::CardModel& model : pc::cardModels()) {
    for (int memoryKb : model.memorySizesKb) {
      SCOPED_TRACE(model.name + " " + std::to_string(memoryKb) + " KB");
      const pc::CardConfig config{.name = model.name, .memoryKb = memoryKb};
      ReplayMachine replay(runProbes(*pc::Machine::forTest(config)));
      Verdict replayed;
      ASSERT_NO_THROW(replayed = detect(replay));
      EXPECT_EQ(replayed, detect(*pc::Machine::forTest(config)));
    }
  }
}

// A log without a reading the detection makes is refused, not answered
// with the next one.
TEST(ReplayMachineTest, ALogMissingAReadingIsFoundOut) {
  Answers answers = runProbes(*pc::Machine::forTest(pc::CardConfig{.name = "paradise", .memoryKb = 512}));
  ASSERT_TRUE(answers[slotNumber("GR09")].has_value());
  answers[slotNumber("GR09")].reset();
  ReplayMachine replay(answers);
  EXPECT_THROW(detect(replay), ReplayMismatch);
}

// A chip's register that reads back 00h where VERIX's cards read FFh sends
// the Paradise probe on into its bank test; the replay answers that too.
TEST(ReplayMachineTest, AnswersThatTakeAnotherBranchAreReplayed) {
  Answers answers = runProbes(*pc::Machine::forTest(pc::CardConfig{.name = "vga"}));
  EXPECT_FALSE(answers[slotNumber("PB1_0")].has_value());
  // Every reading of the bank test as a plain VGA's memory gives it.
  answers[slotNumber("GR09")] = 0x00;
  const uint16_t text = 0x0720;
  const uint16_t written = text ^ 0x1234;
  for (const auto& [step, word] : {std::pair{0, text}, {1, written}, {2, written}, {3, text}, {4, text}}) {
    answers[slotNumber("PB1_" + std::to_string(step))] = word;
  }
  ReplayMachine replay(answers);
  EXPECT_EQ(detect(replay), (Verdict{adapterCode(AdapterType::StandardVga), 0}));
}

}  // namespace
}  // namespace verix::dosbox
