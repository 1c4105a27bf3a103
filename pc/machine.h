// The emulated PC that VERIX runs on. The program reaches it only through
// DosMachine, as a DOS program reached a real one; the host's side (the
// card, the console, the monitor) is for whoever builds the machine.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/dos_machine.h"
#include "pc/keyboard.h"
#include "pc/monitor.h"
#include "pc/registers.h"
#include "pc/screen_observer.h"
#include "pc/speaker.h"
#include "pc/video_card.h"
#include "pc/zeroed_memory.h"

namespace pc {

class Machine final : public DosMachine, private MemoryBus {
 public:
  // Throws std::invalid_argument for a card makeCard does not know.
  Machine(const CardConfig& card, std::unique_ptr<Console> console, std::unique_ptr<Keyboard> keyboard,
          std::unique_ptr<Clock> clock);

  // Builds the card from `makeCard`, given the machine's interrupt flag:
  // for cards that answer other than any model does.
  using CardMaker = std::function<std::unique_ptr<VideoCard>(const InterruptFlag&)>;
  Machine(const CardMaker& makeCard, std::unique_ptr<Console> console, std::unique_ptr<Keyboard> keyboard,
          std::unique_ptr<Clock> clock);

  // A machine for tests: the given card, a capturing console, a scripted
  // keyboard with no keys, and a clock that advances one tick per read.
  static std::unique_ptr<Machine> forTest(const CardConfig& card = {});
  static std::unique_ptr<Machine> forTest(const CardMaker& makeCard);

  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- The program's side ---------------------------------------------

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  void outWord(uint16_t port, uint16_t value) override;

  void int10(Registers& regs) override;
  void int1A(Registers& regs) override;

  uint8_t peek(uint16_t segment, uint16_t offset) override;
  uint16_t peekWord(uint16_t segment, uint16_t offset) override;
  void poke(uint16_t segment, uint16_t offset, uint8_t value) override;
  void pokeWord(uint16_t segment, uint16_t offset, uint16_t value) override;
  void pokeBlock(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes) override;

  void disableInterrupts() override { interruptFlag_.enabled = false; }
  void enableInterrupts() override { interruptFlag_.enabled = true; }
  void halt() override { clock_->sleepUntilNextTick(); }

  // Only where the console is a terminal, whose bell the tone rings.
  bool speakerAudible() const override { return speaker_.audible(); }

  // Keys come from the keyboard and from the monitor's window. A read waits
  // only while the monitor shows the picture to a person; else it takes a
  // key already typed, or gives 0 at once.
  bool dosKeyWaiting() override;
  uint8_t dosReadKey() override;
  void dosWrite(std::string_view text) override;
  void dosWriteError(std::string_view text) override { console_->writeError(text); }
  void setTextAttribute(uint8_t attribute) override { console_->setTextAttribute(attribute); }

  // --- The host's side -------------------------------------------------

  Screenshot screenshot() const { return card_->screenshot(); }
  // Shows the screen on `monitor` from now on (null: on none).
  void attachMonitor(std::unique_ptr<Monitor> monitor) { monitor_ = std::move(monitor); }
  // Shows the screen on the monitor that `connect` gives when the card
  // first enters a graphics mode (null: on none), so that a run which
  // never draws never loads a monitor's libraries.
  using MonitorConnector = std::function<std::unique_ptr<Monitor>()>;
  void attachMonitorWhenDrawing(MonitorConnector connect) { connectMonitor_ = std::move(connect); }
  // After the run: while the monitor shows the screen to a person, waits
  // for a key pressed from now on (at the keyboard or in the monitor) or
  // the monitor's going away, so that the last text is read; returns at
  // once when nobody sees it.
  void holdScreenForPerson();
  bool interruptsEnabled() const { return interruptFlag_.enabled; }
  VideoCard& card() { return *card_; }
  Console& console() { return *console_; }
  Keyboard& keyboard() { return *keyboard_; }
  const Speaker& speaker() const { return speaker_; }

  // Tells `observer` of the screen from now on, beside the monitor; the
  // machine keeps it and returns it for the caller to read.
  template <class Observer>
  Observer& addObserver(std::unique_ptr<Observer> observer) {
    Observer& kept = *observer;
    observers_.push_back(std::move(observer));
    return kept;
  }
  // The names the run was started with, for the monitor and the observers.
  void setRunFacts(RunFacts facts) { runFacts_ = std::move(facts); }
  const RunFacts& runFacts() const { return runFacts_; }

 private:
  uint8_t readByte(uint32_t physical) override;
  void writeByte(uint32_t physical, uint8_t value) override;
  void connectMonitorIfDrawing();
  // Tells the monitor about a change of mode and shows it the screen (the
  // graphics one, or in text modes the console's text screen when it keeps
  // one): at once with `now`, otherwise once refreshIntervalMs_ have passed
  // since the last picture was shown.
  void refreshMonitor(bool now);

  static constexpr uint32_t kAddressSpace = 1 << 20;
  static constexpr uint32_t kSegmentBytes = 1 << 16;

  InterruptFlag interruptFlag_;
  std::unique_ptr<VideoCard> card_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Clock> clock_;
  Speaker speaker_;
  ZeroedBytes ram_ = ZeroedBytes(kCardMemoryStart);
  std::unique_ptr<Monitor> monitor_;
  MonitorConnector connectMonitor_;
  bool monitorInGraphics_ = false;
  std::deque<uint8_t> pendingMonitorKeys_;
  int64_t lastShownMs_ = 0;
  uint64_t lastShownText_ = 0;
  int64_t refreshIntervalMs_ = 0;  // set by each picture shown
  std::vector<std::unique_ptr<ScreenObserver>> observers_;
  Screenshot pictureBeforeCall_;  // what int10 keeps for the observers
  RunFacts runFacts_;
};

}  // namespace pc
