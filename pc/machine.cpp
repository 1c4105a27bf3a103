#include "pc/machine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace pc {

namespace {
constexpr uint8_t kSetCursor = 0x02;
constexpr uint8_t kReadCursor = 0x03;
constexpr uint8_t kReadTicks = 0x00;
constexpr uint8_t kSetMode = 0x00;
constexpr uint8_t kKeepDisplayMemory = 0x80;  // AL bit 7 of a mode set
constexpr int64_t kRefreshIntervalMs = 33;    // about 30 pictures a second at most
// Between pictures the program runs at least this many times as long as
// the last picture took to show.
constexpr int64_t kRunPerShowTime = 3;
constexpr int kKeyWaitSliceMs = 50;

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t physicalAddress(uint16_t segment, uint16_t offset) {
  // The sum can pass one megabyte, and the mask wraps it to 20 bits: FFFFh:0010h gives 100000h,
  // which becomes 0.
  return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}
}  // namespace

Machine::Machine(const CardConfig& card, std::unique_ptr<Console> console, std::unique_ptr<Keyboard> keyboard,
                 std::unique_ptr<Clock> clock)
    : Machine([&card](const InterruptFlag& flag) { return makeCard(card, flag); }, std::move(console),
              std::move(keyboard), std::move(clock)) {}

// Members are built in the order the class declares them: interruptFlag_ exists before the card
// takes a reference to it, and console_ before the speaker asks whether it is a terminal. The
// console must not be null.
Machine::Machine(const CardMaker& makeCard, std::unique_ptr<Console> console, std::unique_ptr<Keyboard> keyboard,
                 std::unique_ptr<Clock> clock)
    : card_(makeCard(interruptFlag_)),
      console_(std::move(console)),
      keyboard_(std::move(keyboard)),
      clock_(std::move(clock)),
      // The tone is heard as the terminal's bell, where there is one.
      speaker_(console_->isTerminal() ? Speaker::Bell([this] { console_->write("\a"); }) : Speaker::Bell()) {
  if (!card_) throw std::invalid_argument("no such card");
}

std::unique_ptr<Machine> Machine::forTest(const CardConfig& card) {
  return std::make_unique<Machine>(card, std::make_unique<Console>(), std::make_unique<ScriptedKeyboard>(),
                                   std::make_unique<SteppingClock>());
}

std::unique_ptr<Machine> Machine::forTest(const CardMaker& makeCard) {
  return std::make_unique<Machine>(makeCard, std::make_unique<Console>(), std::make_unique<ScriptedKeyboard>(),
                                   std::make_unique<SteppingClock>());
}

uint8_t Machine::in(uint16_t port) {
  if (speaker_.claims(port)) return speaker_.in(port);
  return card_->in(port);
}

void Machine::out(uint16_t port, uint8_t value) {
  if (speaker_.claims(port)) {
    speaker_.out(port, value);
    return;
  }
  card_->out(port, value);
}

void Machine::outWord(uint16_t port, uint16_t value) {
  out(port, value & 0xFF);
  out(static_cast<uint16_t>(port + 1), value >> 8);
}

void Machine::int10(Registers& regs) {
  if (regs.ah() == kReadCursor) {
    uint8_t row = 0, column = 0;
    console_->readCursor(row, column);
    regs.setDh(row);
    regs.setDl(column);
    regs.cx = 0x0607;  // the cursor shape of colour text mode
    return;
  }
  if (regs.ah() == kSetCursor) {
    console_->setCursor(regs.dh(), regs.dl());
    return;
  }
  // The picture as it stands, for the observers should the call end its
  // mode; setting a DAC register or the VESA window never does. Kept in
  // a member, for every row's BIOS calls: the row loops' rule
  // (support/termination.h).
  const bool keepsPicture = !observers_.empty() && card_->inGraphicsMode() && regs.ax != 0x1010 && regs.ax != 0x4F05;
  if (keepsPicture) pictureBeforeCall_ = card_->screenshot();
  const uint32_t modesSetBefore = card_->modesSet();
  const bool setsMode = regs.ah() == kSetMode;
  const bool clears = setsMode && (regs.al() & kKeepDisplayMemory) == 0;
  card_->int10(regs, *this);
  if (keepsPicture && card_->modesSet() != modesSetBefore) {
    for (const std::unique_ptr<ScreenObserver>& observer : observers_) observer->modeEnded(pictureBeforeCall_);
  }
  if (clears && !card_->inGraphicsMode()) console_->clearTextScreen();
  connectMonitorIfDrawing();
  if (monitor_ && card_->inGraphicsMode() != monitorInGraphics_) refreshMonitor(true);
}

void Machine::int1A(Registers& regs) {
  if (regs.ah() != kReadTicks) return;
  uint32_t ticks = clock_->ticks();
  regs.cx = static_cast<uint16_t>(ticks >> 16);
  regs.dx = static_cast<uint16_t>(ticks & 0xFFFF);
  regs.setAl(0);  // no midnight passed
}

bool Machine::dosKeyWaiting() {
  connectMonitorIfDrawing();
  if (monitor_) {
    refreshMonitor(false);
    if (auto key = monitor_->pollKey()) {
      // This call only reports a key, so one polled from the monitor is queued for dosReadKey,
      // which looks there first.
      pendingMonitorKeys_.push_back(*key);
    }
    if (!pendingMonitorKeys_.empty()) return true;
  }
  return keyboard_->keyWaiting();
}

uint8_t Machine::dosReadKey() {
  console_->flush();  // what was printed is on the screen before we wait
  connectMonitorIfDrawing();
  if (monitor_) {
    refreshMonitor(true);
    if (!pendingMonitorKeys_.empty()) {
      uint8_t key = pendingMonitorKeys_.front();
      pendingMonitorKeys_.pop_front();
      return key;
    }
    // A key already there is read without a wait (the drain of a key
    // abort reads only such keys): no picture is finished for it.
    if (auto key = monitor_->pollKey()) return *key;
    if (keyboard_->keyWaiting()) return keyboard_->readKey(0);
    monitor_->finishPicture();
    // A person who sees the picture answers at the keyboard, or in the
    // monitor itself when it takes keys.
    while (monitor_->watched()) {
      if (!monitor_->takesKeys()) return keyboard_->readKey(Keyboard::kWaitWhileKeysCanCome);
      if (keyboard_->keyWaiting()) return keyboard_->readKey(0);
      if (auto key = monitor_->waitKey(kKeyWaitSliceMs)) return *key;
    }
  }
  // Nobody sees a picture, so nobody is waited for: a key already typed
  // answers, or none.
  return keyboard_->readKey(0);
}

void Machine::dosWrite(std::string_view text) {
  console_->write(text);
  // A finished line goes up at once, so the text is there even when the
  // program does not come back for a while (a slow open, a long pass); the
  // counting of a pass is shown at most ~30 times a second.
  if (monitor_ && console_->textScreen() != nullptr && !card_->inGraphicsMode())
    refreshMonitor(text.find('\n') != std::string_view::npos);
}

void Machine::holdScreenForPerson() {
  console_->flush();
  if (!monitor_) return;
  refreshMonitor(true);
  // Keys typed before the last text was there do not answer it.
  while (monitor_->pollKey()) {
  }
  pendingMonitorKeys_.clear();
  while (keyboard_->keyWaiting()) keyboard_->readKey(0);
  while (monitor_->watched()) {
    if (!monitor_->takesKeys()) {
      keyboard_->readKey(Keyboard::kWaitWhileKeysCanCome);
      return;
    }
    if (keyboard_->keyWaiting() || monitor_->waitKey(kKeyWaitSliceMs)) return;
  }
}

void Machine::connectMonitorIfDrawing() {
  if (!connectMonitor_ || !card_->inGraphicsMode()) return;
  MonitorConnector connect = std::move(connectMonitor_);
  // A moved-from std::function is not promised to be empty. Clearing it makes the connection
  // happen once, and a connector that gave null is not asked again.
  connectMonitor_ = nullptr;
  monitor_ = connect();
}

void Machine::refreshMonitor(bool now) {
  bool graphics = card_->inGraphicsMode();
  if (graphics != monitorInGraphics_) {
    monitorInGraphics_ = graphics;
    monitor_->modeChanged(graphics);
    now = true;
  }
  const TextScreen* text = console_->textScreen();
  if (!graphics && text == nullptr) return;
  if (!graphics && text->version() == lastShownText_ && !now) return;
  int64_t startMs = nowMs();
  if (!now && startMs - lastShownMs_ < refreshIntervalMs_) return;
  if (graphics) {
    monitor_->show(card_->screenshot());
  } else {
    lastShownText_ = text->version();
    monitor_->showText(*text);
  }
  // Paced from the end of the picture, and by what it cost: on a slow
  // machine the time goes to the program, not to copying its screen.
  lastShownMs_ = nowMs();
  refreshIntervalMs_ = std::max(kRefreshIntervalMs, kRunPerShowTime * (lastShownMs_ - startMs));
}

uint8_t Machine::readByte(uint32_t physical) {
  if (physical < kCardMemoryStart) return ram_[physical];
  if (physical < kCardMemoryEnd) return card_->readMemory(physical);
  return 0xFF;
}

void Machine::writeByte(uint32_t physical, uint8_t value) {
  if (physical < kCardMemoryStart) {
    ram_[physical] = value;
  } else if (physical < kCardMemoryEnd) {
    card_->writeMemory(physical, value);
  }
}

uint8_t Machine::peek(uint16_t segment, uint16_t offset) { return readByte(physicalAddress(segment, offset)); }

uint16_t Machine::peekWord(uint16_t segment, uint16_t offset) {
  uint8_t low = peek(segment, offset);
  // The offset wraps in 16 bits, so the high byte of a word at FFFFh comes from offset 0 of the
  // same segment.
  uint8_t high = peek(segment, static_cast<uint16_t>(offset + 1));
  return static_cast<uint16_t>(low | (high << 8));
}

void Machine::poke(uint16_t segment, uint16_t offset, uint8_t value) {
  writeByte(physicalAddress(segment, offset), value);
}

void Machine::pokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  poke(segment, offset, value & 0xFF);
  poke(segment, static_cast<uint16_t>(offset + 1), value >> 8);
}

void Machine::pokeBlock(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes) {
  // Piece by piece, each within the segment and within one of conventional
  // memory, the card and the unmapped rest.
  while (!bytes.empty()) {
    const uint32_t physical = physicalAddress(segment, offset);
    const uint32_t regionEnd = physical < kCardMemoryStart ? kCardMemoryStart
                               : physical < kCardMemoryEnd ? kCardMemoryEnd
                                                           : kAddressSpace;
    // The room left in the segment and in the region is at least 1 each, so every piece moves
    // forward and the loop ends. For 32 bytes at offset FFF0h the segment leaves 10000h - FFF0h =
    // 16, so at most 16 go first and the offset then wraps to 0.
    const size_t piece = std::min<size_t>({bytes.size(), kSegmentBytes - offset, regionEnd - physical});
    const std::span<const uint8_t> part = bytes.first(piece);
    if (physical < kCardMemoryStart) {
      std::copy(part.begin(), part.end(), ram_.begin() + physical);
    } else if (physical < kCardMemoryEnd) {
      card_->writeMemoryBlock(physical, part);
    }
    bytes = bytes.subspan(piece);
    offset = static_cast<uint16_t>(offset + piece);
  }
}

}  // namespace pc
