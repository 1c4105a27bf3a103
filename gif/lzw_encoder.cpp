#include "gif/lzw_encoder.h"

#include <algorithm>
#include <cassert>

namespace verix {

namespace lzw {
void handOverSubBlock(uint8_t* packet, const ByteSink& sink) {
  packet[0] = static_cast<uint8_t>(kSubBlockBytes);
  sink(std::span<const uint8_t>(packet, kPacketBufferBytes));
  packet[1] = packet[kPacketBufferBytes];
}

void emptySlots(uint16_t* hashTable) { std::fill_n(hashTable, kHashSlots, kEmptySlot); }
}  // namespace lzw

void LzwEncoder::startImage(int16_t initialWidth, const ByteSink& sink) {
  assert(initialWidth >= 3 && initialWidth <= kMaxCodeWidth && "a minimum code size of 2 to 11");
  // The block comes zero-filled, so every slot starts out empty; a block of
  // bytes from operator new[] is aligned for any scalar.
  table_ = checkedAlloc(kStringTableBytes);
  state_ = {.HashTable = reinterpret_cast<uint16_t*>(table_.data()),
            .KeyTable = reinterpret_cast<uint32_t*>(table_.data() + kSlotBytes),
            .packet = PacketBuffer.data(),
            .sink = &sink,
            .initialCodeWidth = initialWidth,
            .codeWidth = initialWidth,
            .maxCode = lzw::maxCodeFor(initialWidth),
            .nextCode = lzw::clearCodeOf(initialWidth) + 1,
            .prefix = static_cast<uint32_t>(lzw::clearCodeOf(initialWidth)),
            .bitAccumulator = bitAccumulator,
            .bitCount = bitCount};
}

void LzwEncoder::finishImage() {
  LzwState& s = state_;
  const auto clearCode = static_cast<uint32_t>(lzw::clearCodeOf(s.initialCodeWidth));
  // The last string; for an image without pixels, still the clear code,
  // which makes an empty but valid code stream.
  lzw::putCode(s, s.prefix);
  lzw::putCode(s, clearCode + 1);  // the end code
  // The last byte goes out even with fewer than 8 bits in it (completed
  // with zero bits), then the sub-block however short.
  if (s.bitCount > 0) {
    s.codeWidth = static_cast<int32_t>(8 - s.bitCount);
    lzw::putCode(s, 0);
  }
  if (s.count > 0) {
    s.packet[0] = static_cast<uint8_t>(s.count);
    (*s.sink)(std::span<const uint8_t>(s.packet, 1 + s.count));
  }
  table_ = Block();
  state_ = {};
  emptyBitAccumulator();
}

void LzwEncoder::lzwEncode(int16_t initialWidth, ByteSink sink, PixelInput pixelInput) {
  startImage(initialWidth, sink);
  LzwState s = state_;
  for (std::span<const uint8_t> pixels = pixelInput(); !pixels.empty(); pixels = pixelInput()) {
    for (const uint8_t pixel : pixels) encodePixel(s, pixel);
  }
  state_ = s;
  finishImage();
}

}  // namespace verix
