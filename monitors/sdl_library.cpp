#include "monitors/sdl_library.h"

#include "monitors/shared_library.h"

namespace monitors {

std::optional<SdlLibrary> SdlLibrary::load(const char* soname) {
  auto library = SharedLibrary::open(soname != nullptr ? soname : VERIX_SDL2_SONAME);
  if (!library) return std::nullopt;
  SdlLibrary sdl;
  bool found =
      library->resolve("SDL_SetHint", sdl.SetHint) && library->resolve("SDL_InitSubSystem", sdl.InitSubSystem) &&
      library->resolve("SDL_QuitSubSystem", sdl.QuitSubSystem) &&
      library->resolve("SDL_GetCurrentVideoDriver", sdl.GetCurrentVideoDriver) &&
      library->resolve("SDL_GetTicks64", sdl.GetTicks64) &&
      library->resolve("SDL_GetDisplayUsableBounds", sdl.GetDisplayUsableBounds) &&
      library->resolve("SDL_CreateWindow", sdl.CreateWindow) &&
      library->resolve("SDL_DestroyWindow", sdl.DestroyWindow) && library->resolve("SDL_ShowWindow", sdl.ShowWindow) &&
      library->resolve("SDL_RaiseWindow", sdl.RaiseWindow) && library->resolve("SDL_GetWindowID", sdl.GetWindowID) &&
      library->resolve("SDL_GetWindowDisplayIndex", sdl.GetWindowDisplayIndex) &&
      library->resolve("SDL_GetWindowSize", sdl.GetWindowSize) &&
      library->resolve("SDL_SetWindowSize", sdl.SetWindowSize) &&
      library->resolve("SDL_SetWindowPosition", sdl.SetWindowPosition) &&
      library->resolve("SDL_GetWindowWMInfo", sdl.GetWindowWMInfo) &&
      library->resolve("SDL_CreateRenderer", sdl.CreateRenderer) &&
      library->resolve("SDL_DestroyRenderer", sdl.DestroyRenderer) &&
      library->resolve("SDL_GetRendererOutputSize", sdl.GetRendererOutputSize) &&
      library->resolve("SDL_SetRenderDrawColor", sdl.SetRenderDrawColor) &&
      library->resolve("SDL_RenderClear", sdl.RenderClear) && library->resolve("SDL_RenderCopy", sdl.RenderCopy) &&
      library->resolve("SDL_RenderPresent", sdl.RenderPresent) &&
      library->resolve("SDL_RenderReadPixels", sdl.RenderReadPixels) &&
      library->resolve("SDL_CreateTexture", sdl.CreateTexture) &&
      library->resolve("SDL_DestroyTexture", sdl.DestroyTexture) &&
      library->resolve("SDL_UpdateTexture", sdl.UpdateTexture) &&
      library->resolve("SDL_SetTextureScaleMode", sdl.SetTextureScaleMode) &&
      library->resolve("SDL_PollEvent", sdl.PollEvent) &&
      library->resolve("SDL_WaitEventTimeout", sdl.WaitEventTimeout) &&
      library->resolve("SDL_PeepEvents", sdl.PeepEvents) &&
      library->resolve("SDL_StartTextInput", sdl.StartTextInput) &&
      library->resolve("SDL_StopTextInput", sdl.StopTextInput);
  if (!found) return std::nullopt;
  return sdl;
}

}  // namespace monitors
