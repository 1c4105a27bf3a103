#include "monitors/terminal_monitor.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "monitors/chafa_library.h"
#include "pc/terminal.h"

extern char** environ;

namespace monitors {

namespace {
// The nearest whole number to `value`, not below 0; halves go up. Without
// the maths library, which the program then need not load.
int nearestWhole(double value) {
  auto whole = static_cast<int>(value);
  if (value - whole >= 0.5) ++whole;
  return whole;
}

constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kResetAttributes = "\x1b[0m";
// Kitty keeps every image it was sent; each frame replaces the last.
constexpr std::string_view kKittyDeleteImages = "\x1b_Ga=d\x1b\\";

// A monitor's picture is 4 units wide for 3 high, whatever the mode.
constexpr int kMonitorWidthUnits = 4;
constexpr int kMonitorHeightUnits = 3;
// Cells of a terminal that does not tell its pixels: about twice as high as
// wide, in the pixels chafa assumes for them.
constexpr int kDefaultCellWidthPx = 10;
constexpr int kDefaultCellHeightPx = 20;
// A picture waits until this many times its drawing time has passed since
// the last one began, so drawing takes at most a fifth of the run.
constexpr int64_t kFramePeriodPerDrawTime = 5;

int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct CellSize {
  double widthPx;
  double heightPx;
};

CellSize cellSizeOf(const TerminalSize& size) {
  if (size.widthPx > 0 && size.heightPx > 0 && size.columns > 0 && size.rows > 0) {
    return {static_cast<double>(size.widthPx) / size.columns, static_cast<double>(size.heightPx) / size.rows};
  }
  return {kDefaultCellWidthPx, kDefaultCellHeightPx};
}

// The terminal's graphics as its term info tells them.
TerminalMonitor::Graphics graphicsOf(const ChafaLibrary& chafa, ChafaTermInfo* info) {
  using Graphics = TerminalMonitor::Graphics;
  if (chafa.term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) return Graphics::kKitty;
  if (chafa.term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) return Graphics::kIterm2;
  if (chafa.term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) return Graphics::kSixels;
  return Graphics::kSymbols;
}

ChafaPixelMode pixelModeOf(TerminalMonitor::Graphics graphics) {
  switch (graphics) {
    case TerminalMonitor::Graphics::kKitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case TerminalMonitor::Graphics::kIterm2:
      return CHAFA_PIXEL_MODE_ITERM2;
    case TerminalMonitor::Graphics::kSixels:
      return CHAFA_PIXEL_MODE_SIXELS;
    case TerminalMonitor::Graphics::kSymbols:
      break;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

// The richest colours the terminal's term info can set.
ChafaCanvasMode canvasModeOf(const ChafaLibrary& chafa, ChafaTermInfo* info) {
  if (chafa.term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) return CHAFA_CANVAS_MODE_TRUECOLOR;
  // The 16 colours below 256 differ from terminal to terminal.
  if (chafa.term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) return CHAFA_CANVAS_MODE_INDEXED_240;
  if (chafa.term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) return CHAFA_CANVAS_MODE_INDEXED_16;
  return CHAFA_CANVAS_MODE_FGBG;
}

std::string cursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}
}  // namespace

std::optional<TerminalSize> measureTerminal(int fd) {
  winsize window{};
  if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &window) != 0) return std::nullopt;
  TerminalSize size;
  // A terminal that was never given a size reports 0 cells.
  if (window.ws_col > 0 && window.ws_row > 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
    size.widthPx = window.ws_xpixel;
    size.heightPx = window.ws_ypixel;
  }
  return size;
}

CellArea pictureArea(const TerminalSize& size) {
  int columns = std::max(size.columns, 1);
  int rows = std::max(size.rows - 1, 1);
  CellSize cell = cellSizeOf(size);
  double widthPx = columns * cell.widthPx;
  double heightPx = rows * cell.heightPx;
  if (widthPx * kMonitorHeightUnits <= heightPx * kMonitorWidthUnits) {
    heightPx = widthPx * kMonitorHeightUnits / kMonitorWidthUnits;
  } else {
    widthPx = heightPx * kMonitorWidthUnits / kMonitorHeightUnits;
  }
  CellArea area;
  area.columns = std::clamp(nearestWhole(widthPx / cell.widthPx), 1, columns);
  area.rows = std::clamp(nearestWhole(heightPx / cell.heightPx), 1, rows);
  area.column = (columns - area.columns) / 2;
  area.row = (rows - area.rows) / 2;
  return area;
}

TerminalMonitor::TerminalMonitor(const ChafaLibrary& chafa, pc::Console& console, Config config)
    : chafa_(std::make_unique<ChafaLibrary>(chafa)), console_(console), config_(std::move(config)) {
  if (!config_.clockMs) config_.clockMs = steadyMs;
  std::vector<gchar*> environment;
  for (std::string& entry : config_.environment) environment.push_back(entry.data());
  environment.push_back(nullptr);
  termInfo_ = chafa_->term_db_detect(chafa_->term_db_get_default(), environment.data());
  graphics_ = graphicsOf(*chafa_, termInfo_);
  symbols_ = chafa_->symbol_map_new();
  // Blocks, borders and blank cells: drawn by every terminal font, and
  // none twice as wide as a cell.
  chafa_->symbol_map_add_by_tags(
      symbols_,
      static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER | CHAFA_SYMBOL_TAG_SPACE));
  chafa_->symbol_map_remove_by_tags(symbols_,
                                    static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_INVERTED));
}

TerminalMonitor::~TerminalMonitor() {
  if (inGraphics_) modeChanged(false);
  chafa_->symbol_map_unref(symbols_);
  chafa_->term_info_unref(termInfo_);
}

std::unique_ptr<TerminalMonitor> TerminalMonitor::create(pc::Console& console, Config config, const char* chafaSoname) {
  std::optional<ChafaLibrary> chafa = ChafaLibrary::load(chafaSoname);
  if (!chafa) return nullptr;
  return std::unique_ptr<TerminalMonitor>(new TerminalMonitor(*chafa, console, std::move(config)));
}

std::unique_ptr<TerminalMonitor> TerminalMonitor::forTerminal(pc::Console& console, int fd, const char* chafaSoname) {
  Config config;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) config.environment.emplace_back(*entry);
  config.measure = [fd] { return measureTerminal(fd).value_or(TerminalSize{}); };
  config.clockMs = steadyMs;
  config.ownTerminal = true;
  return create(console, std::move(config), chafaSoname);
}

void TerminalMonitor::modeChanged(bool graphics) {
  if (graphics == inGraphics_) return;
  inGraphics_ = graphics;
  if (graphics) {
    // Noted first: an interrupt from here on leaves the alternate screen.
    if (config_.ownTerminal) pc::noteAlternateScreen(true);
    console_.write(std::string(pc::kEnterAlternateScreen) + std::string(pc::kHideCursor));
    drawnSinceEntering_ = false;
    lastSize_.reset();
  } else {
    pending_.reset();
    std::string leave;
    if (graphics_ == Graphics::kKitty) leave += kKittyDeleteImages;
    leave += kResetAttributes;
    leave += pc::kShowCursor;
    leave += pc::kLeaveAlternateScreen;
    console_.write(leave);
    if (config_.ownTerminal) pc::noteAlternateScreen(false);
  }
  console_.flush();
}

void TerminalMonitor::show(const pc::Screenshot& screen) {
  if (!inGraphics_ || screen.width <= 0 || screen.height <= 0) return;
  if (screen.rgb.size() < static_cast<size_t>(screen.width) * screen.height * 3) return;
  int64_t now = config_.clockMs();
  bool due = !drawnSinceEntering_ || now - lastDrawStartMs_ >= kFramePeriodPerDrawTime * lastDrawCostMs_;
  if (!due) {
    pending_ = screen;
    return;
  }
  pending_.reset();
  lastDrawStartMs_ = now;
  draw(screen);
  lastDrawCostMs_ = config_.clockMs() - now;
}

void TerminalMonitor::finishPicture() {
  if (pending_ && inGraphics_) {
    pc::Screenshot screen = std::move(*pending_);
    pending_.reset();
    draw(screen);
  }
}

void TerminalMonitor::draw(const pc::Screenshot& screen) {
  drawnSinceEntering_ = true;
  TerminalSize size = config_.measure();
  CellArea area = pictureArea(size);
  CellSize cell = cellSizeOf(size);

  ChafaCanvasConfig* canvasConfig = chafa_->canvas_config_new();
  chafa_->canvas_config_set_geometry(canvasConfig, area.columns, area.rows);
  chafa_->canvas_config_set_cell_geometry(canvasConfig, std::max(1, static_cast<int>(cell.widthPx)),
                                          std::max(1, static_cast<int>(cell.heightPx)));
  chafa_->canvas_config_set_pixel_mode(canvasConfig, pixelModeOf(graphics_));
  ChafaCanvasMode canvasMode =
      graphics_ == Graphics::kSymbols ? canvasModeOf(*chafa_, termInfo_) : CHAFA_CANVAS_MODE_TRUECOLOR;
  chafa_->canvas_config_set_canvas_mode(canvasConfig, canvasMode);
  if (canvasMode != CHAFA_CANVAS_MODE_TRUECOLOR)
    chafa_->canvas_config_set_dither_mode(canvasConfig, CHAFA_DITHER_MODE_ORDERED);
  chafa_->canvas_config_set_symbol_map(canvasConfig, symbols_);
  ChafaCanvas* canvas = chafa_->canvas_new(canvasConfig);
  // The canvas has the monitor's proportions; chafa stretches the mode's
  // pixels over it, as the monitor did.
  chafa_->canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, screen.rgb.data(), screen.width, screen.height,
                                 screen.width * 3);
  GString* printed = chafa_->canvas_print(canvas, termInfo_);

  std::string frame;
  frame.reserve(printed->len + 16 * area.rows + 64);
  if (lastSize_ && (lastSize_->columns != size.columns || lastSize_->rows != size.rows)) frame += kClearScreen;
  lastSize_ = size;
  if (graphics_ == Graphics::kKitty) frame += kKittyDeleteImages;
  if (graphics_ == Graphics::kSymbols) {
    // One row of cells a line, each placed where it belongs.
    std::string_view rows(printed->str, printed->len);
    int row = 0;
    while (!rows.empty() && row < area.rows) {
      size_t end = rows.find('\n');
      frame += cursorTo(area.row + row, area.column);
      frame += rows.substr(0, end);
      rows = end == std::string_view::npos ? std::string_view() : rows.substr(end + 1);
      ++row;
    }
  } else {
    frame += cursorTo(area.row, area.column);
    frame.append(printed->str, printed->len);
  }
  frame += kResetAttributes;

  chafa_->string_free(printed, TRUE);
  chafa_->canvas_unref(canvas);
  chafa_->canvas_config_unref(canvasConfig);

  console_.write(frame);
  console_.flush();
}

}  // namespace monitors
