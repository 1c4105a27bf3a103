#include "gif/lzw_encoder.h"

#include <algorithm>
#include <cassert>

#include "support/checked_alloc.h"

namespace verix {

namespace {
constexpr uint16_t kEmptySlot = 0;
constexpr uint32_t kSlotMask = kHashSlots - 1;  // the slot after the last is slot 0

int32_t maxCodeFor(int32_t codeWidth) {
  return codeWidth == kMaxCodeWidth ? kCodeLimit : (int32_t{1} << codeWidth) - 1;
}

// The pixel's part does not wait for the prefix, which is known only once
// the string before has been found; the prefix is below 4096, so the XOR
// stays within the slots.
uint32_t firstSlot(uint32_t prefix, uint32_t pixel) {
  return prefix ^ ((pixel * kPixelSpread) >> (32 - kHashSlotBits));
}

// Hands the full sub-block at the start of `packet` to the sink and moves
// the byte written ahead past it to the start of the next one.
void handOverSubBlock(uint8_t* packet, const ByteSink& sink) {
  packet[0] = static_cast<uint8_t>(kSubBlockBytes);
  sink(std::span<const uint8_t>(packet, kPacketBufferBytes));
  packet[1] = packet[kPacketBufferBytes];
}

// The codes of one image packed into the packet buffer. A local object of
// lzwEncode, so that its fields can stay in registers.
class CodePacker {
 public:
  CodePacker(uint8_t* packet, const ByteSink& sink, uint32_t bitAccumulator, uint32_t bitCount)
      : packet_(packet), sink_(sink), bitAccumulator_(bitAccumulator), bitCount_(bitCount) {}

  void put(uint32_t code, uint32_t codeWidth) {
    // The bits above bitCount_ are always 0 here, and fewer than 8 are left
    // over, so the code ends within the next two bytes. Both are stored; a
    // byte not yet complete is stored again with the next code.
    bitAccumulator_ |= code << bitCount_;
    bitCount_ += codeWidth;
    packet_[1 + count_] = static_cast<uint8_t>(bitAccumulator_);
    packet_[2 + count_] = static_cast<uint8_t>(bitAccumulator_ >> 8);
    const uint32_t wholeBytes = bitCount_ / 8;
    count_ += wholeBytes;
    bitAccumulator_ >>= 8 * wholeBytes;
    bitCount_ -= 8 * wholeBytes;
    if (count_ >= kSubBlockBytes) {
      handOverSubBlock(packet_, sink_);
      count_ -= kSubBlockBytes;
    }
  }

  // After the end code: the last byte goes out even with fewer than 8 bits
  // in it (completed with zero bits), then the sub-block however short.
  void finish() {
    if (bitCount_ > 0) put(0, 8 - bitCount_);
    if (count_ > 0) {
      packet_[0] = static_cast<uint8_t>(count_);
      sink_(std::span<const uint8_t>(packet_, 1 + count_));
    }
  }

 private:
  uint8_t* const packet_;
  const ByteSink& sink_;
  uint32_t bitAccumulator_;
  uint32_t bitCount_;
  uint32_t count_ = 0;  // the bytes in the sub-block
};
}  // namespace

void LzwEncoder::lzwEncode(int16_t initialWidth, ByteSink sink, PixelInput pixelInput) {
  assert(initialWidth >= 3 && initialWidth <= kMaxCodeWidth && "a minimum code size of 2 to 11");
  const int32_t clearCode = int32_t{1} << (initialWidth - 1);
  const int32_t endCode = clearCode + 1;
  const int32_t firstCode = clearCode + 2;

  // The block comes zero-filled, so every slot starts out empty; a block of
  // bytes from operator new[] is aligned for any scalar.
  Block table = checkedAlloc(kStringTableBytes);
  uint16_t* const HashTable = reinterpret_cast<uint16_t*>(table.data());
  uint32_t* const KeyTable = reinterpret_cast<uint32_t*>(table.data() + kSlotBytes);

  CodePacker packer(PacketBuffer.data(), sink, bitAccumulator, bitCount);
  int32_t codeWidth = initialWidth;
  // The width grows once nextCode passes it; 4096 at 12 bits, so it stops there.
  int32_t maxCode = maxCodeFor(codeWidth);
  int32_t nextCode = firstCode;
  auto putCode = [&](uint32_t code) {
    packer.put(code, static_cast<uint32_t>(codeWidth));
    // nextCode is seen before the string that follows this code is stored,
    // so the width grows right after the code written while nextCode is
    // 1 << codeWidth.
    if (nextCode > maxCode) {
      ++codeWidth;
      maxCode = maxCodeFor(codeWidth);
    }
  };

  std::span<const uint8_t> pixels = pixelInput();
  if (!pixels.empty()) {
    uint32_t prefix = pixels.front();
    pixels = pixels.subspan(1);
    putCode(static_cast<uint32_t>(clearCode));
    do {
      for (const uint8_t pixel : pixels) {
        assert(pixel < clearCode && "a pixel fits the minimum code size");
        const uint32_t key = (uint32_t{pixel} << kMaxCodeWidth) + prefix;
        uint32_t slot = firstSlot(prefix, pixel);
        uint16_t known = HashTable[slot];
        while (known != kEmptySlot && KeyTable[known] != key) {
          slot = (slot + 1) & kSlotMask;
          known = HashTable[slot];
        }
        if (known != kEmptySlot) {
          prefix = known;
          continue;
        }
        putCode(prefix);
        if (nextCode < kCodeLimit) {
          HashTable[slot] = static_cast<uint16_t>(nextCode);
          KeyTable[nextCode] = key;
          ++nextCode;
        } else {
          // The table is full and the new string is not stored. The clear
          // code goes out at the current width, 12, and the codes after it
          // start again at initialCodeWidth.
          std::fill_n(HashTable, kHashSlots, kEmptySlot);
          nextCode = firstCode;
          putCode(static_cast<uint32_t>(clearCode));
          codeWidth = initialWidth;
          maxCode = maxCodeFor(codeWidth);
        }
        prefix = pixel;
      }
      pixels = pixelInput();
    } while (!pixels.empty());
    putCode(prefix);
  } else {
    // No pixels: an empty but valid code stream.
    putCode(static_cast<uint32_t>(clearCode));
  }
  putCode(static_cast<uint32_t>(endCode));
  packer.finish();
  emptyBitAccumulator();
}

}  // namespace verix
