// The X11 desktop as a person and a window manager see it, for tests of the
// window: windows found by title, their properties and pixels, a key
// pressed in one and its close button.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/video_card.h"

namespace verix::testing {

class Desktop {
 public:
  // The display server DISPLAY names, or null when none answers.
  static std::unique_ptr<Desktop> open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    return std::unique_ptr<Desktop>(new Desktop(display));
  }
  ~Desktop() {
    XCloseDisplay(display_);
    XSetErrorHandler(previousHandler_);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The mapped windows titled `title`, at any depth (a window manager puts
  // each in a frame of its own).
  std::vector<Window> windowsTitled(const std::string& title) {
    std::vector<Window> found;
    search(DefaultRootWindow(display_), title, found);
    return found;
  }
  // The window titled `title`, once it is mapped: asked again every tenth of
  // a second, up to `attempts` times.
  std::optional<Window> awaitWindow(const std::string& title, int attempts = 300) {
    for (int i = 0; i < attempts; ++i) {
      std::vector<Window> found = windowsTitled(title);
      if (!found.empty()) return found.front();
      usleep(100 * 1000);
    }
    return std::nullopt;
  }

  // The title the window manager reads: _NET_WM_NAME, else WM_NAME.
  std::optional<std::string> title(Window window) {
    if (auto name = property(window, "_NET_WM_NAME", "UTF8_STRING")) return name;
    return property(window, "WM_NAME", "STRING");
  }
  // The title as a window manager that reads only the older properties
  // gets it, in UTF-8: WM_NAME (or WM_ICON_NAME, with `icon`) decoded by
  // Xlib from whatever encoding the property names; its type in `type`.
  std::optional<std::string> legacyTitle(Window window, bool icon, std::string* type = nullptr) {
    XTextProperty property{};
    if ((icon ? XGetWMIconName(display_, window, &property) : XGetWMName(display_, window, &property)) == 0)
      return std::nullopt;
    if (type != nullptr) {
      char* name = XGetAtomName(display_, property.encoding);
      *type = name != nullptr ? name : "";
      if (name != nullptr) XFree(name);
    }
    char** list = nullptr;
    int count = 0;
    std::optional<std::string> title;
    if (Xutf8TextPropertyToTextList(display_, &property, &list, &count) == Success && count == 1) title = list[0];
    if (list != nullptr) XFreeStringList(list);
    XFree(property.value);
    return title;
  }
  // _NET_WM_ICON_NAME, the icon's title in UTF-8.
  std::optional<std::string> iconTitle(Window window) { return property(window, "_NET_WM_ICON_NAME", "UTF8_STRING"); }

  // Whether the window is a transient of another (WM_TRANSIENT_FOR): a window
  // manager gives such a window no frame of its own.
  bool transient(Window window) {
    Window owner = 0;
    return XGetTransientForHint(display_, window, &owner) != 0;
  }
  // Whether the window asks its window manager for a close button.
  bool takesCloseButton(Window window) {
    Atom* protocols = nullptr;
    int count = 0;
    bool takes = false;
    if (XGetWMProtocols(display_, window, &protocols, &count) != 0) {
      Atom close = XInternAtom(display_, "WM_DELETE_WINDOW", False);
      for (int i = 0; i < count; ++i) takes = takes || protocols[i] == close;
      XFree(protocols);
    }
    return takes;
  }

  // What the window shows, as the display server has it.
  pc::Screenshot pixels(Window window) {
    pc::Screenshot picture;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return picture;
    XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.rgb.reserve(static_cast<size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        unsigned long pixel = XGetPixel(image, x, y);
        picture.rgb.push_back(static_cast<uint8_t>((pixel & image->red_mask) >> shift(image->red_mask)));
        picture.rgb.push_back(static_cast<uint8_t>((pixel & image->green_mask) >> shift(image->green_mask)));
        picture.rgb.push_back(static_cast<uint8_t>((pixel & image->blue_mask) >> shift(image->blue_mask)));
      }
    }
    XDestroyImage(image);
    return picture;
  }

  // The window filled with its background, as the display server fills an
  // area the window gains before the window draws it.
  void clearToBackground(Window window) {
    XClearWindow(display_, window);
    XSync(display_, False);
  }

  // A key pressed and let go in the window, as the display server sends it.
  void pressKey(Window window, KeySym key) {
    XKeyEvent event{};
    event.display = display_;
    event.window = window;
    event.root = DefaultRootWindow(display_);
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display_, key);
    for (int type : {KeyPress, KeyRelease}) {
      event.type = type;
      XSendEvent(display_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                 reinterpret_cast<XEvent*>(&event));
    }
    XFlush(display_);
  }
  // What a window manager sends when the window's close button is clicked.
  void clickCloseButton(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  // Other programs' windows come and go while they are looked at: a window
  // gone between two questions answers the second with an error, which
  // the question's result then tells (instead of ending the process).
  explicit Desktop(Display* display) : display_(display), previousHandler_(XSetErrorHandler(ignoreError)) {}
  static int ignoreError(Display*, XErrorEvent*) { return 0; }

  static int shift(unsigned long mask) {
    int bits = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++bits;
    }
    return bits;
  }

  std::optional<std::string> property(Window window, const char* name, const char* type) {
    // Looked up, never made: a test must not make atoms the program's
    // libraries test for.
    Atom nameAtom = XInternAtom(display_, name, True);
    Atom typeAtom = XInternAtom(display_, type, True);
    if (nameAtom == None || typeAtom == None) return std::nullopt;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, nameAtom, 0, 1024, False, typeAtom, &actualType, &actualFormat, &items,
                           &after, &data) != Success ||
        data == nullptr) {
      return std::nullopt;
    }
    std::optional<std::string> value;
    if (actualType == typeAtom && actualFormat == 8) value = std::string(reinterpret_cast<char*>(data), items);
    XFree(data);
    return value;
  }

  void search(Window window, const std::string& title, std::vector<Window>& found) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable &&
        this->title(window) == title) {
      found.push_back(window);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) return;
    for (unsigned int i = 0; i < count; ++i) search(children[i], title, found);
    if (children != nullptr) XFree(children);
  }

  Display* display_;
  XErrorHandler previousHandler_;
};

}  // namespace verix::testing
