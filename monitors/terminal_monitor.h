// The terminal as a monitor: while the card is in a graphics mode the
// terminal shows its alternate screen, and on it the card's picture drawn by
// libchafa in the best graphics the terminal speaks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/monitor.h"

struct ChafaTermInfo;
struct ChafaSymbolMap;

namespace monitors {

struct ChafaLibrary;

// A terminal's size in character cells, and in pixels when it tells them.
struct TerminalSize {
  int columns = 80;
  int rows = 24;
  int widthPx = 0;  // 0: the terminal does not say
  int heightPx = 0;
};

// The size of the terminal on `fd`; nullopt when `fd` is no terminal.
std::optional<TerminalSize> measureTerminal(int fd);

// A block of character cells, counted from 0 at the top left.
struct CellArea {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
  bool operator==(const CellArea&) const = default;
};

// Where the picture goes: the largest area of 4:3 proportions (as a monitor
// showed every mode) centred on the terminal, above its last row, which
// stays free so that nothing drawn makes the terminal scroll. Cells are
// taken as twice as high as wide when the terminal does not tell its pixels.
CellArea pictureArea(const TerminalSize& size);

class TerminalMonitor : public pc::Monitor {
 public:
  // How a terminal speaks graphics, best first.
  enum class Graphics { kKitty, kIterm2, kSixels, kSymbols };

  struct Config {
    // "NAME=value" entries from which the terminal's graphics are told.
    std::vector<std::string> environment;
    // The terminal's size, asked before every picture.
    std::function<TerminalSize()> measure = [] { return TerminalSize{}; };
    // Milliseconds of a steady clock, to keep drawing affordable.
    std::function<int64_t()> clockMs;
    // True for the process's own terminal: an interrupted run must then
    // leave the alternate screen too.
    bool ownTerminal = false;
  };

  // A monitor drawing through `console`, which must outlive it; null when
  // libchafa does not load (`chafaSoname`, null for the one verix was
  // built with).
  static std::unique_ptr<TerminalMonitor> create(pc::Console& console, Config config,
                                                 const char* chafaSoname = nullptr);
  // The monitor for the terminal on `fd`, which the console writes to.
  static std::unique_ptr<TerminalMonitor> forTerminal(pc::Console& console, int fd, const char* chafaSoname = nullptr);
  ~TerminalMonitor() override;
  TerminalMonitor(const TerminalMonitor&) = delete;
  TerminalMonitor& operator=(const TerminalMonitor&) = delete;

  void modeChanged(bool graphics) override;
  // Draws the screen, or keeps it for later when drawing has been taking
  // too long for the pictures to come this often.
  void show(const pc::Screenshot& screen) override;
  // The person's keys reach the program through the terminal's keyboard.
  std::optional<uint8_t> pollKey() override { return std::nullopt; }
  // Draws the picture kept for later, if any.
  void finishPicture() override;
  // The picture is on the terminal while the card is in a graphics mode;
  // the person answers at the terminal's own keyboard.
  bool watched() const override { return inGraphics_; }
  bool takesKeys() const override { return false; }
  std::optional<uint8_t> waitKey(int /*timeoutMs*/) override { return std::nullopt; }
  // A picture was skipped and is still to be drawn.
  bool pictureOwed() const { return pending_.has_value(); }

  Graphics graphics() const { return graphics_; }

 private:
  TerminalMonitor(const ChafaLibrary& chafa, pc::Console& console, Config config);
  void draw(const pc::Screenshot& screen);

  std::unique_ptr<const ChafaLibrary> chafa_;
  pc::Console& console_;
  Config config_;
  ChafaTermInfo* termInfo_ = nullptr;
  ChafaSymbolMap* symbols_ = nullptr;
  Graphics graphics_ = Graphics::kSymbols;
  bool inGraphics_ = false;
  bool drawnSinceEntering_ = false;
  int64_t lastDrawStartMs_ = 0;
  int64_t lastDrawCostMs_ = 0;
  std::optional<TerminalSize> lastSize_;
  std::optional<pc::Screenshot> pending_;
};

}  // namespace monitors
