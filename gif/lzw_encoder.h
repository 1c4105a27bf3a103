// The LZW encoder of GIF image data: pulls palette indices a row at a time
// and pushes the variable-width code stream, already cut into data
// sub-blocks, through a byte sink. The image is never held in memory.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "gif/function_ref.h"

namespace verix {

// Bytes of output, handed over in order: the caller of a sink owns them and
// they stay valid only for the call.
using ByteSink = FunctionRef<void(std::span<const uint8_t>)>;
// The next pixels of the image in order, each 0..255: a row, say, or any
// other run of them; an empty span once the image is complete. The bytes
// stay valid until the next call.
using PixelInput = FunctionRef<std::span<const uint8_t>()>;

// Codes are 2..12 bits wide; codes 0..4095 exist.
constexpr int kMaxCodeWidth = 12;
constexpr int32_t kCodeLimit = int32_t{1} << kMaxCodeWidth;

// The string made of the string with code p followed by pixel c has the key
// (c << 12) + p. The string table is a direct table of codes indexed by key
// (2 MB for 8-bit pixels), so finding a string is one look-up, without
// probing: an entry of 0 means the string is not in the table (every stored
// code is above the end code). A reset empties only the entries stored
// since the last one.

// Data sub-blocks as the encoder writes them, each in one call of the sink:
//
//   | size | field                                          |
//   |------|------------------------------------------------|
//   | 1    | count n, 1..254 (never 0: no empty sub-block)   |
//   | n    | code bytes, codes packed least significant bit |
//   |      | first (bit 0 of the first code is bit 0 of the  |
//   |      | first byte)                                    |
//
// Every sub-block but the last of an image holds 254 bytes, not 255.
constexpr int kSubBlockBytes = 254;
constexpr int kPacketBufferBytes = 1 + kSubBlockBytes;

class LzwEncoder {
 public:
  LzwEncoder() = default;
  LzwEncoder(const LzwEncoder&) = delete;
  LzwEncoder& operator=(const LzwEncoder&) = delete;

  // Empties the bit accumulator; the stream writer does this before each
  // image.
  void emptyBitAccumulator() {
    bitAccumulator = 0;
    bitCount = 0;
    resetPending = false;
  }

  // Compresses the whole image: a clear code, the data codes, the end code.
  // `initialCodeWidth` is the GIF minimum code size plus 1 (9 for 8-bit
  // pixels). Writes only data sub-blocks; the block terminator is the
  // caller's. A sub-block goes to the sink as soon as it is full, so when
  // more pixels are asked for, every sub-block that the pixels so far
  // completed has been handed over. An image without pixels gives a clear
  // code and an end code. The string table comes from checkedAlloc ("Not
  // enough memory." before any byte is written) and is released when the
  // image is done.
  void lzwEncode(int16_t initialCodeWidth, ByteSink byteSink, PixelInput pixelInput);

 private:
  void putCode(int32_t code);
  void restartCodeTable();
  void clearCodeTable();
  void putPacketByte(uint8_t byte);
  void flushPacket();

  // Set for one image by lzwEncode.
  const ByteSink* byteSink = nullptr;
  uint16_t* CodeTable = nullptr;  // the code of each key's string, 0 when it is not stored
  // The key under which each code was stored, so that a reset empties just
  // those entries.
  std::array<int32_t, kCodeLimit> storedKeys_{};

  int16_t initialCodeWidth = 0;
  int32_t clearCode = 0;
  int32_t endCode = 0;
  int16_t codeWidth = 0;
  // The width grows once nextCode passes it; 4096 at 12 bits, so it stops there.
  int32_t maxCode = 0;
  int32_t nextCode = 0;
  bool resetPending = false;

  uint32_t bitAccumulator = 0;  // the bitCount bits not yet written, in its low bits
  int16_t bitCount = 0;

  // The count of the sub-block, then its bytes.
  std::array<uint8_t, kPacketBufferBytes> PacketBuffer{};
  int16_t packetCount = 0;
};

}  // namespace verix
