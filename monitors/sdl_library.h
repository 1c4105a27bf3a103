// The functions of SDL2 that the window calls, found when a window is about
// to open: verix itself does not link SDL2, so a run that never shows a
// window never loads it.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <optional>

namespace monitors {

struct SdlLibrary {
  // The host's SDL2 (`soname`, by default the one verix was built with),
  // or nullopt when it does not load or lacks one of the functions.
  static std::optional<SdlLibrary> load(const char* soname = nullptr);

  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
  decltype(&SDL_GetTicks64) GetTicks64 = nullptr;
  decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = nullptr;
  decltype(&SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&SDL_ShowWindow) ShowWindow = nullptr;
  decltype(&SDL_RaiseWindow) RaiseWindow = nullptr;
  decltype(&SDL_GetWindowID) GetWindowID = nullptr;
  decltype(&SDL_GetWindowDisplayIndex) GetWindowDisplayIndex = nullptr;
  decltype(&SDL_GetWindowSize) GetWindowSize = nullptr;
  decltype(&SDL_SetWindowSize) SetWindowSize = nullptr;
  decltype(&SDL_SetWindowPosition) SetWindowPosition = nullptr;
  decltype(&SDL_GetWindowWMInfo) GetWindowWMInfo = nullptr;
  decltype(&SDL_CreateRenderer) CreateRenderer = nullptr;
  decltype(&SDL_DestroyRenderer) DestroyRenderer = nullptr;
  decltype(&SDL_GetRendererOutputSize) GetRendererOutputSize = nullptr;
  decltype(&SDL_SetRenderDrawColor) SetRenderDrawColor = nullptr;
  decltype(&SDL_RenderClear) RenderClear = nullptr;
  decltype(&SDL_RenderCopy) RenderCopy = nullptr;
  decltype(&SDL_RenderPresent) RenderPresent = nullptr;
  decltype(&SDL_RenderReadPixels) RenderReadPixels = nullptr;
  decltype(&SDL_CreateTexture) CreateTexture = nullptr;
  decltype(&SDL_DestroyTexture) DestroyTexture = nullptr;
  decltype(&SDL_UpdateTexture) UpdateTexture = nullptr;
  decltype(&SDL_SetTextureScaleMode) SetTextureScaleMode = nullptr;
  decltype(&SDL_PollEvent) PollEvent = nullptr;
  decltype(&SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
  decltype(&SDL_PeepEvents) PeepEvents = nullptr;
  decltype(&SDL_StartTextInput) StartTextInput = nullptr;
  decltype(&SDL_StopTextInput) StopTextInput = nullptr;
};

}  // namespace monitors
