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
// (c << 12) + p. The string table is a hash table small enough to stay in
// the processor's cache, made fresh for each image from one zero-filled
// block:
//
//   | offset | size     | field                                       |
//   |--------|----------|---------------------------------------------|
//   | 0      | 2 x 2^15 | slots: a string's code, 0 for an empty slot |
//   |        |          | (every stored code is above the end code)   |
//   | 65536  | 4 x 4096 | the key of the string of each code          |
//
// A string's first slot is p XOR the pixel spread over the 15 bits of a
// slot number; an occupied slot whose code has another key sends the search
// on to the next slot, from the last one to slot 0. At most 3838 strings are
// stored before a reset, so the slots are never more than 12 % full. A reset
// empties the slots; the keys of the codes stored again are written anew.
constexpr int kHashSlotBits = 15;
constexpr int32_t kHashSlots = int32_t{1} << kHashSlotBits;
constexpr uint32_t kPixelSpread = 0x9E3779B1;  // 2^32 divided by the golden ratio
constexpr int32_t kSlotBytes = kHashSlots * int32_t{sizeof(uint16_t)};
constexpr int32_t kStringTableBytes = kSlotBytes + kCodeLimit * int32_t{sizeof(uint32_t)};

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
  }

  // Compresses the whole image: a clear code, the data codes, the end code.
  // `initialCodeWidth` is the GIF minimum code size plus 1 (9 for 8-bit
  // pixels). Writes only data sub-blocks; the block terminator is the
  // caller's. A sub-block goes to the sink as soon as it is full, so when
  // more pixels are asked for, every sub-block that the pixels so far
  // completed has been handed over. An image without pixels gives a clear
  // code and an end code. The string table comes from checkedAlloc before
  // the first pixel is asked for ("Not enough memory." before any byte is
  // written) and is released when the image is done.
  void lzwEncode(int16_t initialCodeWidth, ByteSink byteSink, PixelInput pixelInput);

 private:
  // Fewer than 8 bits, in the low bits; 0 between images.
  uint32_t bitAccumulator = 0;
  uint32_t bitCount = 0;

  // The count of the sub-block, then its bytes, and room for a byte written
  // ahead past a full sub-block.
  std::array<uint8_t, kPacketBufferBytes + 1> PacketBuffer{};
};

}  // namespace verix
