#include "web/browser_page.h"

#include <emscripten.h>

namespace {

constexpr int kNoKey = -1;

// The script hands its page object to the module as `verixPage`.
EM_JS(void, pageDrawRows, (int width, int height, int top, int rows, const uint8_t* rgba),
      { Module.verixPage.drawRows(width, height, top, rows, HEAPU8.subarray(rgba, rgba + width * rows * 4)); });
EM_JS(void, pageScreenChanged, (int graphics), { Module.verixPage.screenChanged(graphics != 0); });
EM_JS(void, pageWaitingForKey, (), { Module.verixPage.waitingForKey(); });
EM_JS(int, pageTakeKey, (), { return Module.verixPage.takeKey(); });
// The module waits here while the page has its turn.
EM_ASYNC_JS(void, pagePause, (int ms), { await Module.verixPage.pause(ms); });

}  // namespace

namespace web {

void BrowserPage::drawRows(int width, int height, int top, int rows, const uint8_t* rgba) {
  pageDrawRows(width, height, top, rows, rgba);
}

void BrowserPage::screenChanged(bool graphics) { pageScreenChanged(graphics ? 1 : 0); }

void BrowserPage::waitingForKey() { pageWaitingForKey(); }

std::optional<uint8_t> BrowserPage::takeKey() {
  int key = pageTakeKey();
  if (key == kNoKey) return std::nullopt;
  return static_cast<uint8_t>(key);
}

void BrowserPage::pause(int ms) { pagePause(ms); }

double BrowserPage::nowMs() { return emscripten_get_now(); }

}  // namespace web
