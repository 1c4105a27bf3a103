// Random row access to RLE pixels (packets in support/targa_format.h): one
// pass over the packets records where each stored row starts and what is
// left there of a packet begun in the row before, so that any row is read
// with one seek and one read, and the picture is never held whole.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace verix {

// Where a stored row starts in the packet stream.
struct RleRowStart {
  int32_t offset = 0;  // file offset of the row's first stream byte
  // Pixels of a packet begun in an earlier row that the row starts with;
  // 0 when it starts with a packet header.
  int32_t carriedPixels = 0;
  // Those pixels are a run: the one pixel stored at `offset` repeated.
  // Otherwise they are raw, stored from `offset` on.
  bool carriedRun = false;
};

class RleRowIndex {
 public:
  // Walks the packets of `rows` stored rows of `width` pixels of
  // `pixelBytes` each, starting at `streamOffset` in the file open on
  // `handle`, reading it in large pieces. The walk stops where the file
  // ends: the rows from there on are not reached.
  RleRowIndex(int handle, int32_t streamOffset, int32_t width, int32_t rows, int pixelBytes);

  // Whether stored row k begins before the stream ends.
  bool reaches(int32_t k) const { return k >= 0 && k < static_cast<int32_t>(starts_.size()); }
  // REQUIRES: reaches(k).
  const RleRowStart& start(int32_t k) const { return starts_[k]; }
  // The stream bytes from start(k).offset that hold row k's pixels; for the
  // row in which the stream ends, those up to the end of the file.
  // REQUIRES: reaches(k).
  int32_t spanBytes(int32_t k) const;
  // Whether the stream holds every pixel of every row.
  bool complete() const { return complete_; }
  // How many rows, from the first on, the stream holds every pixel of.
  int32_t wholeRows() const { return wholeRows_; }
  // The most stream bytes any row's pixels can take: each pixel a packet.
  int32_t maxSpanBytes() const { return width_ * (1 + pixelBytes_); }

 private:
  int32_t width_;
  int pixelBytes_;
  std::vector<RleRowStart> starts_;
  int32_t endOffset_ = 0;  // just past the last stream byte the walk used
  bool complete_ = false;
  int32_t wholeRows_ = 0;
};

// Expands one row's packets: `span` holds the stream bytes from
// start.offset on. Writes up to `width` stored pixels of `pixelBytes` each
// to `pixels` and returns how many whole pixels the span held.
int32_t expandRleRow(const RleRowStart& start, std::span<const uint8_t> span, int32_t width, int pixelBytes,
                     uint8_t* pixels);

}  // namespace verix
