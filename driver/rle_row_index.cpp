#include "driver/rle_row_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "support/files.h"
#include "support/targa_format.h"

namespace verix {

namespace {

// The file from one offset forward, read in large pieces.
class StreamReader {
 public:
  StreamReader(int handle, int32_t offset) : handle_(handle), position_(offset) { seekTo(handle, offset); }

  int64_t position() const { return position_; }

  // The next byte; false at the end of the file.
  bool next(uint8_t& byte) {
    if (at_ == filled_ && !refill()) return false;
    byte = buffer_[at_++];
    ++position_;
    return true;
  }

  // Moves `count` bytes on; false when the file ends first.
  bool skip(int64_t count) {
    while (count > 0) {
      if (at_ == filled_ && !refill()) return false;
      const int32_t step = static_cast<int32_t>(std::min<int64_t>(count, filled_ - at_));
      at_ += step;
      position_ += step;
      count -= step;
    }
    return true;
  }

 private:
  static constexpr int32_t kChunkBytes = 64 * 1024;

  bool refill() {
    // Offsets are signed 32-bit numbers: the stream ends where they do.
    if (position_ > std::numeric_limits<int32_t>::max() - kChunkBytes) return false;
    filled_ = std::max(0, readBytes(handle_, buffer_.data(), kChunkBytes));
    at_ = 0;
    return filled_ > 0;
  }

  int handle_;
  int64_t position_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kChunkBytes);
  int32_t filled_ = 0;
  int32_t at_ = 0;
};

struct Packet {
  int32_t count;
  bool run;
};

Packet packetOf(uint8_t header) { return {(header & kPacketCountMask) + 1, (header & kRunPacketBit) != 0}; }

}  // namespace

RleRowIndex::RleRowIndex(int handle, int32_t streamOffset, int32_t width, int32_t rows, int pixelBytes)
    : width_(width), pixelBytes_(pixelBytes) {
  StreamReader stream(handle, streamOffset);
  starts_.reserve(static_cast<size_t>(std::max(rows, 0)));
  // The packet now read: pixels left, and whether they are a run, whose
  // one stored pixel is passed over only after its last copy.
  int32_t left = 0;
  bool run = false;
  // Every row a run covers needs its pixel, so a missing one cuts short
  // the row the run began in.
  int32_t runRow = 0;
  int32_t firstShortRow = rows;
  bool ended = false;
  for (int32_t k = 0; k < rows && !ended; ++k) {
    starts_.push_back({static_cast<int32_t>(stream.position()), left, run && left > 0});
    for (int32_t needed = width; needed > 0 && !ended;) {
      if (left == 0) {
        uint8_t header = 0;
        if (!stream.next(header)) {
          ended = true;
          firstShortRow = k;
          break;
        }
        const Packet packet = packetOf(header);
        left = packet.count;
        run = packet.run;
        runRow = k;
      }
      const int32_t take = std::min(left, needed);
      left -= take;
      needed -= take;
      if (run) {
        if (left == 0 && !stream.skip(pixelBytes)) {
          ended = true;
          firstShortRow = runRow;
        }
      } else if (!stream.skip(int64_t{take} * pixelBytes)) {
        ended = true;
        firstShortRow = k;
      }
    }
  }
  // A run still going past the last row keeps its pixel after the offset.
  const bool runGoesOn = !ended && run && left > 0;
  const int64_t end = stream.position() + (runGoesOn ? pixelBytes : 0);
  if (runGoesOn && !stream.skip(pixelBytes)) {
    ended = true;
    firstShortRow = runRow;
  }
  complete_ = !ended && static_cast<int32_t>(starts_.size()) == rows;
  wholeRows_ = complete_ ? rows : firstShortRow;
  endOffset_ = static_cast<int32_t>(std::min<int64_t>(end, std::numeric_limits<int32_t>::max()));
}

int32_t RleRowIndex::spanBytes(int32_t k) const {
  assert(reaches(k) && "a row the stream reaches");
  int64_t end = endOffset_;
  if (reaches(k + 1)) {
    const RleRowStart& next = starts_[k + 1];
    end = int64_t{next.offset} + (next.carriedRun ? pixelBytes_ : 0);
  }
  const int64_t span = end - starts_[k].offset;
  assert(span >= 0 && span <= maxSpanBytes() && "a row's packets take at most one header a pixel");
  return static_cast<int32_t>(span);
}

int32_t expandRleRow(const RleRowStart& start, std::span<const uint8_t> span, int32_t width, int pixelBytes,
                     uint8_t* pixels) {
  size_t at = 0;
  int32_t done = 0;
  int32_t left = start.carriedPixels;
  bool run = start.carriedRun;
  while (done < width) {
    if (left == 0) {
      if (at >= span.size()) break;
      const Packet packet = packetOf(span[at++]);
      left = packet.count;
      run = packet.run;
    }
    // Either the packet is used up here, or the row is full.
    const int32_t take = std::min(left, width - done);
    left = 0;
    if (run) {
      if (span.size() - at < static_cast<size_t>(pixelBytes)) break;
      for (int32_t i = 0; i < take; ++i) std::memcpy(pixels + (done + i) * pixelBytes, span.data() + at, pixelBytes);
      at += pixelBytes;
      done += take;
    } else {
      const int32_t whole = static_cast<int32_t>(std::min<size_t>(take, (span.size() - at) / pixelBytes));
      if (whole > 0) std::memcpy(pixels + done * pixelBytes, span.data() + at, static_cast<size_t>(whole) * pixelBytes);
      at += static_cast<size_t>(whole) * pixelBytes;
      done += whole;
      if (whole < take) break;
    }
  }
  return done;
}

}  // namespace verix
