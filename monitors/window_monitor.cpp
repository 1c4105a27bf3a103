#include "monitors/window_monitor.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <string>

#include "monitors/sdl_library.h"
#include "pc/utf8.h"

#if defined(SDL_VIDEO_DRIVER_X11) && defined(VERIX_HAVE_X11)
#include <X11/Xatom.h>

#include "monitors/x11_library.h"
#endif

namespace monitors {

namespace {
// A monitor showed every mode 4 units wide for 3 high.
constexpr int kMonitorWidthUnits = 4;
constexpr int kMonitorHeightUnits = 3;
// Small modes are enlarged until the window is at least this wide.
constexpr int kMinWindowWidth = 640;
// Room left on the desktop for the window's title bar and frame.
constexpr int kWindowFramePx = 64;
// The title tells whose picture it is and what the window waits for.
constexpr std::string_view kTitleName = "VERIX";
constexpr std::string_view kTitleBeforePicture = " - ";
constexpr std::string_view kTitleAfter = " (press a key)";
// Drivers that put a window in front of a person; the others (dummy,
// offscreen) would leave the program waiting for a key nobody can press.
constexpr std::string_view kVisibleDrivers[] = {"x11", "wayland"};

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
// DOS gave 0 (then a scan code) for a key without a character.
constexpr uint8_t kNoCharacter = 0;
constexpr int32_t kControlMask = 0x1F;
constexpr int32_t kFirstPrintable = ' ';
constexpr int32_t kLastPrintable = '~';
constexpr unsigned char kFirstNonAscii = 0x80;

// Compound text: Latin-1 as it is (ASCII on the left, the right half of
// ISO 8859-1 on the right), other characters in UTF-8 segments.
constexpr std::string_view kCompoundUtf8Begin = "\x1b%G";
constexpr std::string_view kCompoundUtf8End = "\x1b%@";
constexpr char32_t kNotShown = '?';
constexpr char32_t kLastLatin1 = 0xFF;
// C0 and C1 controls, and DEL: no character of a title.
bool isControl(char32_t point) { return point < 0x20 || (point >= 0x7F && point < 0xA0); }

// The code points of `utf8`, each byte that starts no whole character as `?`.
std::u32string codePoints(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  std::u32string points;
  for (size_t at = 0; at < utf8.size();) points.push_back(pc::nextCodePoint(bytes, utf8.size(), at).value_or(kNotShown));
  return points;
}

void appendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace

WindowTitle windowTitleFor(std::string_view utf8) {
  WindowTitle title;
  bool inUtf8Segment = false;
  for (char32_t point : codePoints(utf8)) {
    if (isControl(point)) point = kNotShown;
    appendUtf8(title.utf8, point);
    if (point <= kLastLatin1) {
      if (inUtf8Segment) title.legacy += kCompoundUtf8End;
      inUtf8Segment = false;
      title.legacy += static_cast<char>(point);
    } else {
      if (!inUtf8Segment) title.legacy += kCompoundUtf8Begin;
      inUtf8Segment = true;
      title.compoundText = true;
      appendUtf8(title.legacy, point);
    }
  }
  if (inUtf8Segment) title.legacy += kCompoundUtf8End;
  return title;
}

WindowArea windowSizeFor(int modeWidth, int maxWidth, int maxHeight) {
  modeWidth = std::max(modeWidth, 1);
  int repeat = std::max(1, (kMinWindowWidth + modeWidth - 1) / modeWidth);
  int width = modeWidth * repeat;
  int height = width * kMonitorHeightUnits / kMonitorWidthUnits;
  if (maxWidth > 0 && maxHeight > 0 && (width > maxWidth || height > maxHeight)) {
    width = std::min(maxWidth, maxHeight * kMonitorWidthUnits / kMonitorHeightUnits);
    height = width * kMonitorHeightUnits / kMonitorWidthUnits;
  }
  return {0, 0, width, height};
}

WindowArea pictureRect(int width, int height) {
  WindowArea area{0, 0, width, height};
  if (width * kMonitorHeightUnits <= height * kMonitorWidthUnits) {
    area.height = width * kMonitorHeightUnits / kMonitorWidthUnits;
  } else {
    area.width = height * kMonitorWidthUnits / kMonitorHeightUnits;
  }
  area.x = (width - area.width) / 2;
  area.y = (height - area.height) / 2;
  return area;
}

std::optional<uint8_t> keyForKeyDown(int32_t keycode, uint16_t modifiers) {
  switch (keycode) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return kEnter;
    case SDLK_ESCAPE:
      return kEscape;
    case SDLK_BACKSPACE:
      return kBackspace;
    case SDLK_TAB:
      return kTab;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return std::nullopt;
    default:
      break;
  }
  if (keycode >= kFirstPrintable && keycode <= kLastPrintable) {
    // With Ctrl a letter types no text; as on a PC it is a control code.
    bool control = (modifiers & KMOD_CTRL) != 0;
    if (control && ((keycode >= 'a' && keycode <= 'z') || (keycode >= '@' && keycode <= '_'))) {
      return static_cast<uint8_t>(keycode & kControlMask);
    }
    return std::nullopt;
  }
  return kNoCharacter;
}

std::optional<uint8_t> keyForText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto first = static_cast<unsigned char>(text.front());
  return first < kFirstNonAscii ? first : kNoCharacter;
}

std::unique_ptr<WindowMonitor> WindowMonitor::connect(std::string_view pictureName, const char* sdlSoname) {
  std::optional<SdlLibrary> sdl = SdlLibrary::load(sdlSoname);
  if (!sdl) return nullptr;
  // Ctrl-C must stay the terminal's signal, not become a window event.
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  const char* driver = sdl->GetCurrentVideoDriver();
  bool visible = driver != nullptr && std::any_of(std::begin(kVisibleDrivers), std::end(kVisibleDrivers),
                                                  [driver](std::string_view name) { return name == driver; });
  if (!visible) {
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Every screen pixel becomes a block of window pixels, never a blend of
  // its neighbours: the dither pattern is what the person sees.
  sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  auto monitor = std::unique_ptr<WindowMonitor>(new WindowMonitor(*sdl));
  std::string title(kTitleName);
  // A run without a picture (the usage screen) names none.
  if (!pictureName.empty()) title += std::string(kTitleBeforePicture) + std::string(pictureName);
  title += kTitleAfter;
  monitor->title_ = windowTitleFor(title);
#if defined(SDL_VIDEO_DRIVER_X11) && defined(VERIX_HAVE_X11)
  if (std::string_view(driver) == "x11") {
    if (auto x11 = X11Library::load()) monitor->x11_ = std::make_unique<X11Library>(*x11);
  }
#endif
  return monitor;
}

WindowMonitor::WindowMonitor(const SdlLibrary& sdl) : sdl_(std::make_unique<SdlLibrary>(sdl)) {}

// SDL marks a new X11 window as a transient of the root window when the
// display has no Motif hints atom yet (no window manager made one); many
// window managers then give it no title bar and no close button. It is an
// ordinary window, so the mark goes before the window is first shown.
void WindowMonitor::makeTopLevel() {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(VERIX_HAVE_X11)
  if (!x11_) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl_->GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  x11_->DeleteProperty(info.info.x11.display, info.info.x11.window, XA_WM_TRANSIENT_FOR);
#endif
}

// SDL gives WM_NAME the title's UTF-8 bytes as if they were Latin-1, and
// leaves the window's background to whatever the display server fills a
// new area with (white, on some).
void WindowMonitor::dressForX11() {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(VERIX_HAVE_X11)
  if (!x11_) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl_->GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  ::Window window = info.info.x11.window;
  auto put = [&](Atom property, Atom type, const std::string& value) {
    x11_->ChangeProperty(display, window, property, type, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
  };
  Atom utf8 = x11_->InternAtom(display, "UTF8_STRING", False);
  Atom legacyType = title_.compoundText ? x11_->InternAtom(display, "COMPOUND_TEXT", False) : XA_STRING;
  put(x11_->InternAtom(display, "_NET_WM_NAME", False), utf8, title_.utf8);
  put(x11_->InternAtom(display, "_NET_WM_ICON_NAME", False), utf8, title_.utf8);
  put(XA_WM_NAME, legacyType, title_.legacy);
  put(XA_WM_ICON_NAME, legacyType, title_.legacy);
  x11_->SetWindowBackground(display, window, BlackPixel(display, DefaultScreen(display)));
  x11_->Flush(display);
#endif
}

WindowMonitor::~WindowMonitor() {
  close();
  sdl_->QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowMonitor::modeChanged(bool graphics) {
  inGraphics_ = graphics;
  // The whole monitor is one window for the run, closed once for good.
  if (textFont_) return;
  closedByPerson_ = false;
  if (graphics) {
    keys_.clear();  // typed in an earlier window
  } else {
    close();
  }
}

void WindowMonitor::show(const pc::Screenshot& screen) {
  pump();
  if (inGraphics_) showPicture(screen);
}

void WindowMonitor::showText(const pc::TextScreen& screen) {
  pump();
  if (textFont_ && !inGraphics_ && !closedByPerson_) showPicture(paintTextScreen(screen, *textFont_));
}

void WindowMonitor::showPicture(const pc::Screenshot& screen) {
  if (closedByPerson_ || screen.width <= 0 || screen.height <= 0) return;
  if (screen.rgb.size() < static_cast<size_t>(screen.width) * screen.height * 3) return;
  if (window_ == nullptr) {
    if (!open(screen.width, screen.height)) return;
  } else if (screen.width != modeWidth_ || screen.height != modeHeight_) {
    // The program changed the mode's size without leaving graphics.
    SDL_Rect usable{};
    sdl_->GetDisplayUsableBounds(sdl_->GetWindowDisplayIndex(window_), &usable);
    WindowArea size = windowSizeFor(screen.width, usable.w, usable.h - kWindowFramePx);
    sdl_->SetWindowSize(window_, size.width, size.height);
    // Where the window was centred for the old size, the new one may reach
    // off the desktop.
    sdl_->SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    if (!makeTexture(screen.width, screen.height)) {
      close();
      return;
    }
  }
  sdl_->UpdateTexture(picture_, nullptr, screen.rgb.data(), screen.width * 3);
  hasPicture_ = true;
  render();
  present();
}

std::optional<uint8_t> WindowMonitor::pollKey() {
  if (window_ != nullptr) pump();
  if (keys_.empty()) return std::nullopt;
  uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<uint8_t> WindowMonitor::waitKey(int timeoutMs) {
  if (auto key = pollKey()) return key;
  Uint64 deadline = sdl_->GetTicks64() + static_cast<Uint64>(std::max(timeoutMs, 0));
  while (window_ != nullptr && keys_.empty()) {
    Uint64 now = sdl_->GetTicks64();
    if (now >= deadline) break;
    SDL_Event event;
    if (sdl_->WaitEventTimeout(&event, static_cast<int>(deadline - now))) handle(event);
  }
  return pollKey();
}

WindowArea WindowMonitor::windowSize() const {
  WindowArea size;
  if (window_ != nullptr) sdl_->GetWindowSize(window_, &size.width, &size.height);
  return size;
}

pc::Screenshot WindowMonitor::contents() {
  pc::Screenshot shot;
  if (renderer_ == nullptr) return shot;
  sdl_->GetRendererOutputSize(renderer_, &shot.width, &shot.height);
  shot.rgb.resize(static_cast<size_t>(shot.width) * shot.height * 3);
  render();
  if (sdl_->RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, shot.rgb.data(), shot.width * 3) != 0) {
    shot = pc::Screenshot{};
  }
  present();
  return shot;
}

bool WindowMonitor::open(int modeWidth, int modeHeight) {
  SDL_Rect usable{};
  int maxWidth = 0, maxHeight = 0;
  if (sdl_->GetDisplayUsableBounds(0, &usable) == 0) {
    maxWidth = usable.w;
    maxHeight = usable.h - kWindowFramePx;
  }
  WindowArea size = windowSizeFor(modeWidth, maxWidth, maxHeight);
  window_ = sdl_->CreateWindow(title_.utf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) return false;
  // No vsync: a present must not hold up the program's drawing.
  renderer_ = sdl_->CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) renderer_ = sdl_->CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr || !makeTexture(modeWidth, modeHeight)) {
    close();
    return false;
  }
  // After the renderer, which may make the X11 window anew.
  makeTopLevel();
  dressForX11();
  sdl_->ShowWindow(window_);
  sdl_->StartTextInput();
  sdl_->RaiseWindow(window_);
  return true;
}

bool WindowMonitor::makeTexture(int modeWidth, int modeHeight) {
  if (picture_ != nullptr) sdl_->DestroyTexture(picture_);
  hasPicture_ = false;
  modeWidth_ = modeWidth;
  modeHeight_ = modeHeight;
  picture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, modeWidth, modeHeight);
  return picture_ != nullptr && sdl_->SetTextureScaleMode(picture_, SDL_ScaleModeNearest) == 0;
}

void WindowMonitor::close() {
  if (picture_ != nullptr) sdl_->DestroyTexture(picture_);
  if (renderer_ != nullptr) sdl_->DestroyRenderer(renderer_);
  if (window_ != nullptr) {
    sdl_->DestroyWindow(window_);
    sdl_->StopTextInput();
  }
  picture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  modeWidth_ = modeHeight_ = 0;
  hasPicture_ = false;
}

void WindowMonitor::render() {
  int outputWidth = 0, outputHeight = 0;
  sdl_->GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  sdl_->SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  sdl_->RenderClear(renderer_);
  if (!hasPicture_) return;
  WindowArea area = pictureRect(outputWidth, outputHeight);
  SDL_Rect target{area.x, area.y, area.width, area.height};
  sdl_->RenderCopy(renderer_, picture_, nullptr, &target);
}

void WindowMonitor::present() {
  if (renderer_ != nullptr) sdl_->RenderPresent(renderer_);
}

void WindowMonitor::pump() {
  SDL_Event event;
  while (sdl_->PollEvent(&event)) handle(event);
}

void WindowMonitor::closedByPerson() {
  // Closing the window is the person's answer, like a key.
  close();
  closedByPerson_ = true;
  keys_.push_back(kWindowClosedKey);
}

void WindowMonitor::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      if (window_ != nullptr) closedByPerson();
      break;
    case SDL_WINDOWEVENT:
      if (window_ == nullptr || event.window.windowID != sdl_->GetWindowID(window_)) break;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        closedByPerson();
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        render();
        present();
      }
      break;
    case SDL_KEYDOWN:
      if (window_ == nullptr || event.key.repeat != 0) break;
      if (auto key = keyForKeyDown(event.key.keysym.sym, event.key.keysym.mod)) {
        // A keypad key types text with Num Lock on; the text is the key.
        SDL_Event text;
        bool typesText = sdl_->PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) > 0;
        if (*key != kNoCharacter || !typesText) keys_.push_back(*key);
      }
      break;
    case SDL_TEXTINPUT:
      if (window_ == nullptr) break;
      if (auto key = keyForText(event.text.text)) keys_.push_back(*key);
      break;
    default:
      break;
  }
}

}  // namespace monitors
