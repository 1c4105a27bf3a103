#include "gif/lzw_encoder.h"

#include <cassert>

#include "support/checked_alloc.h"

namespace verix {

namespace {
constexpr uint16_t kNotStored = 0;

int32_t maxCodeFor(int16_t codeWidth) {
  return codeWidth == kMaxCodeWidth ? kCodeLimit : (int32_t{1} << codeWidth) - 1;
}
}  // namespace

void LzwEncoder::lzwEncode(int16_t initialWidth, ByteSink sink, PixelInput pixelInput) {
  assert(initialWidth >= 3 && initialWidth <= kMaxCodeWidth && "a minimum code size of 2 to 11");
  byteSink = &sink;
  initialCodeWidth = initialWidth;
  codeWidth = initialCodeWidth;
  maxCode = (int32_t{1} << codeWidth) - 1;
  clearCode = int32_t{1} << (initialCodeWidth - 1);
  endCode = clearCode + 1;
  nextCode = clearCode + 2;
  resetPending = false;
  packetCount = 0;

  // One entry for every key: pixels below clearCode, prefixes below 4096.
  // The block comes zero-filled, so every string starts out not stored; a
  // block of bytes from operator new[] is aligned for any scalar.
  const int32_t keys = clearCode << kMaxCodeWidth;
  Block table = checkedAlloc(keys * int32_t{sizeof(uint16_t)});
  CodeTable = reinterpret_cast<uint16_t*>(table.data());

  std::span<const uint8_t> pixels = pixelInput();
  if (!pixels.empty()) {
    int32_t prefix = pixels.front();
    pixels = pixels.subspan(1);
    putCode(clearCode);
    do {
      for (const uint8_t pixel : pixels) {
        assert(pixel < clearCode && "a pixel fits the minimum code size");
        const int32_t key = (int32_t{pixel} << kMaxCodeWidth) + prefix;
        const uint16_t known = CodeTable[key];
        if (known != kNotStored) {
          prefix = known;
          continue;
        }
        putCode(prefix);
        prefix = pixel;
        if (nextCode < kCodeLimit) {
          CodeTable[key] = static_cast<uint16_t>(nextCode);
          storedKeys_[nextCode] = key;
          ++nextCode;
        } else {
          restartCodeTable();  // the new string is not stored
        }
      }
      pixels = pixelInput();
    } while (!pixels.empty());
    putCode(prefix);
  } else {
    // No pixels: an empty but valid code stream.
    putCode(clearCode);
  }
  putCode(endCode);

  CodeTable = nullptr;
  byteSink = nullptr;
}

void LzwEncoder::putCode(int32_t code) {
  // The bits above bitCount are always 0 here.
  bitAccumulator |= static_cast<uint32_t>(code) << bitCount;
  bitCount += codeWidth;
  while (bitCount >= 8) {
    putPacketByte(static_cast<uint8_t>(bitAccumulator & 0xFF));
    bitAccumulator >>= 8;
    bitCount -= 8;
  }

  // nextCode is seen before the string that follows this code is stored, so
  // the width grows right after the code written while nextCode is
  // 1 << codeWidth.
  if (nextCode > maxCode || resetPending) {
    if (resetPending) {
      codeWidth = initialCodeWidth;
      resetPending = false;
    } else {
      ++codeWidth;
    }
    maxCode = maxCodeFor(codeWidth);
  }

  if (code == endCode) {
    // The last byte goes out even with fewer than 8 bits in it.
    if (bitCount > 0) putPacketByte(static_cast<uint8_t>(bitAccumulator & 0xFF));
    bitAccumulator = 0;
    bitCount = 0;
    flushPacket();
  }
}

void LzwEncoder::restartCodeTable() {
  clearCodeTable();
  nextCode = clearCode + 2;
  resetPending = true;
  // Written at the current width (12 when the table filled up); putCode
  // then drops back to initialCodeWidth.
  putCode(clearCode);
}

void LzwEncoder::clearCodeTable() {
  for (int32_t code = clearCode + 2; code < nextCode; ++code) CodeTable[storedKeys_[code]] = kNotStored;
}

void LzwEncoder::putPacketByte(uint8_t byte) {
  PacketBuffer[1 + packetCount++] = byte;
  if (packetCount == kSubBlockBytes) flushPacket();
}

void LzwEncoder::flushPacket() {
  if (packetCount == 0) return;
  PacketBuffer[0] = static_cast<uint8_t>(packetCount);
  (*byteSink)(std::span<const uint8_t>(PacketBuffer.data(), 1 + packetCount));
  packetCount = 0;
}

}  // namespace verix
