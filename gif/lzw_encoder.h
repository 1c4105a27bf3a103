// The LZW encoder of GIF image data: pulls palette indices a row at a time,
// or is handed them a pixel at a time, and pushes the variable-width code
// stream, already cut into data sub-blocks, through a byte sink. The image
// is never held in memory.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <span>

#include "gif/function_ref.h"
#include "support/checked_alloc.h"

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

// One image's compression as it stands. The pixel loops work on a copy of
// it held in local variables, so that it can stay in the processor's
// registers, and put it back when they stop.
struct LzwState {
  uint16_t* HashTable = nullptr;
  uint32_t* KeyTable = nullptr;
  uint8_t* packet = nullptr;  // the PacketBuffer
  const ByteSink* sink = nullptr;
  int32_t initialCodeWidth = 0;
  int32_t codeWidth = 0;
  // The width grows once nextCode passes it; 4096 at 12 bits, so it stops there.
  int32_t maxCode = 0;
  int32_t nextCode = 0;
  // The code of the string so far; before the first pixel, the clear code
  // (encodePixel).
  uint32_t prefix = 0;
  // Fewer than 8 bits of code not yet in a whole byte, in the low bits.
  uint32_t bitAccumulator = 0;
  uint32_t bitCount = 0;
  uint32_t count = 0;  // the bytes in the sub-block
};

namespace lzw {
constexpr uint16_t kEmptySlot = 0;
constexpr uint32_t kSlotMask = kHashSlots - 1;  // the slot after the last is slot 0

constexpr int32_t clearCodeOf(int32_t initialCodeWidth) { return int32_t{1} << (initialCodeWidth - 1); }
constexpr int32_t maxCodeFor(int32_t codeWidth) {
  return codeWidth == kMaxCodeWidth ? kCodeLimit : (int32_t{1} << codeWidth) - 1;
}
// The pixel's part does not wait for the prefix, which is known only once
// the string before has been found; the prefix is below 4096, so the XOR
// stays within the slots.
inline uint32_t firstSlot(uint32_t prefix, uint32_t pixel) {
  return prefix ^ ((pixel * kPixelSpread) >> (32 - kHashSlotBits));
}
// Hands the full sub-block at the start of `packet` to the sink and moves
// the byte written ahead past it to the start of the next one.
void handOverSubBlock(uint8_t* packet, const ByteSink& sink);
// Empties every slot: the table is full.
void emptySlots(uint16_t* hashTable);

// Packs a code at the current width into the sub-block; the width grows
// right after the code written while nextCode is 1 << codeWidth, since
// nextCode is seen before the string that follows the code is stored.
inline void putCode(LzwState& s, uint32_t code) {
  // The bits above bitCount are always 0 here, and fewer than 8 are left
  // over, so the code ends within the next two bytes. Both are stored; a
  // byte not yet complete is stored again with the next code.
  s.bitAccumulator |= code << s.bitCount;
  s.bitCount += static_cast<uint32_t>(s.codeWidth);
  s.packet[1 + s.count] = static_cast<uint8_t>(s.bitAccumulator);
  s.packet[2 + s.count] = static_cast<uint8_t>(s.bitAccumulator >> 8);
  const uint32_t wholeBytes = s.bitCount / 8;
  s.count += wholeBytes;
  s.bitAccumulator >>= 8 * wholeBytes;
  s.bitCount -= 8 * wholeBytes;
  if (s.count >= kSubBlockBytes) {
    handOverSubBlock(s.packet, *s.sink);
    s.count -= kSubBlockBytes;
  }
  if (s.nextCode > s.maxCode) {
    ++s.codeWidth;
    s.maxCode = maxCodeFor(s.codeWidth);
  }
}
}  // namespace lzw

// The next pixel of the image, 0..255 and below the clear code.
//
// The first pixel needs no case of its own: the image starts with the
// clear code as the string so far and the end code as the next code. The
// clear code followed by the first pixel is not found, so the clear code
// goes out, and that string is stored as the end code, which no later
// string can find, none of them starting with the clear code; the next
// string takes the code after, as in a table just emptied.
[[gnu::always_inline]] inline void encodePixel(LzwState& s, uint8_t pixel) {
  const auto clearCode = static_cast<uint32_t>(lzw::clearCodeOf(s.initialCodeWidth));
  assert(pixel < clearCode && "a pixel fits the minimum code size");
  const uint32_t key = (uint32_t{pixel} << kMaxCodeWidth) + s.prefix;
  uint32_t slot = lzw::firstSlot(s.prefix, pixel);
  uint16_t known = s.HashTable[slot];
  while (known != lzw::kEmptySlot && s.KeyTable[known] != key) {
    slot = (slot + 1) & lzw::kSlotMask;
    known = s.HashTable[slot];
  }
  if (known != lzw::kEmptySlot) {
    s.prefix = known;
    return;
  }
  lzw::putCode(s, s.prefix);
  if (s.nextCode < kCodeLimit) {
    s.HashTable[slot] = static_cast<uint16_t>(s.nextCode);
    s.KeyTable[s.nextCode] = key;
    ++s.nextCode;
  } else {
    // The table is full and the new string is not stored. The clear code
    // goes out at the current width, 12, and the codes after it start
    // again at initialCodeWidth.
    lzw::emptySlots(s.HashTable);
    s.nextCode = static_cast<int32_t>(clearCode) + 2;
    lzw::putCode(s, clearCode);
    s.codeWidth = s.initialCodeWidth;
    s.maxCode = lzw::maxCodeFor(s.codeWidth);
  }
  s.prefix = pixel;
}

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

  // The same, pixel by pixel, for a caller that compresses beside other
  // work: startImage (the string table is taken here), encodePixel on a
  // copy of imageState() for each pixel, put back before finishImage.
  // `byteSink` must outlive the image.
  void startImage(int16_t initialCodeWidth, const ByteSink& byteSink);
  LzwState& imageState() { return state_; }
  void finishImage();

 private:
  // Fewer than 8 bits, in the low bits; 0 between images.
  uint32_t bitAccumulator = 0;
  uint32_t bitCount = 0;

  // The count of the sub-block, then its bytes, and room for a byte written
  // ahead past a full sub-block.
  std::array<uint8_t, kPacketBufferBytes + 1> PacketBuffer{};
  // The string table and the state of the image being compressed.
  Block table_;
  LzwState state_;
};

}  // namespace verix
