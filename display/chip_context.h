// What a chip's code on the program's side reaches: the PC's ports, video
// BIOS and memory, the console for the lines some probes print, and the
// facts that detection and mode selection leave for the frame buffer.
#pragma once

#include <cstdint>

#include "display/adapter_type.h"
#include "pc/dos_machine.h"
#include "support/services.h"

namespace verix {

// What the mode selection leaves behind for the renderer (screen size) and
// the frame buffer (width and addressing scheme).
struct DisplayGeometry {
  int16_t screenWidth = 640;
  int16_t screenHeight = 480;
  int16_t adapterType = adapterCode(AdapterType::StandardVga);
  int16_t has512K = 0;
};

// Segments of the PC's memory map that the display uses.
constexpr uint16_t kWindowSegment = 0xA000;    // the 64 KB display window
constexpr uint16_t kTextSegment = 0xB800;      // first cell of the text screen
constexpr uint16_t kVideoRomSegment = 0xC000;  // the video BIOS
// The program's own data in conventional memory; the BIOS fills vbeBuffer
// through ES:DI, so it must lie in the machine's memory.
constexpr uint16_t kDataSegment = 0x1000;
constexpr uint16_t kVbeBufferOffset = 0x0000;
constexpr uint16_t kVbeBufferBytes = 256;
constexpr uint32_t kWindowBytes = 64 * 1024;
// The unchained 360 x 480 mode: four planes of 90 bytes a row.
constexpr uint16_t kPlanarPitch = 360 / 4;

struct ChipContext {
  // Both must outlive the context.
  ChipContext(pc::DosMachine& machine, Services& services) : machine(machine), services(services) {}
  ChipContext(const ChipContext&) = delete;
  ChipContext& operator=(const ChipContext&) = delete;

  // One 16-bit output: `index` to `port`, `value` to port + 1.
  void writeIndexed(uint16_t port, uint8_t index, uint8_t value);
  // The page select bit of the miscellaneous output, the rest as it reads.
  void writePageSelect(bool set);
  // Whether the video ROM holds `first` and `second` at `offset`.
  bool romBytesAre(uint16_t offset, char first, char second);

  // A video BIOS request: AX and BX as given, every other register 0.
  static pc::Registers biosRequest(uint16_t ax, uint16_t bx = 0) {
    pc::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    return regs;
  }
  // A VESA request that the BIOS answers into vbeBuffer (ES:DI), with CX.
  static pc::Registers vbeBufferRequest(uint16_t ax, uint16_t cx = 0) {
    pc::Registers regs = biosRequest(ax);
    regs.cx = cx;
    regs.es = kDataSegment;
    regs.di = kVbeBufferOffset;
    return regs;
  }
  // Interrupt 10h; returns the registers as the BIOS left them.
  pc::Registers callBios(pc::Registers request) {
    machine.int10(request);
    return request;
  }
  pc::Registers callBios(uint16_t ax, uint16_t bx = 0) { return callBios(biosRequest(ax, bx)); }

  pc::DosMachine& machine;
  Services& services;
  DisplayGeometry geometry;
  // Bytes of display memory per step of the bank number.
  uint32_t bankSize = kWindowBytes;
};

}  // namespace verix
