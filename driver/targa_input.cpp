#include "driver/targa_input.h"

#include <algorithm>
#include <array>
#include <limits>

#include "support/files.h"
#include "support/termination.h"

namespace verix {

namespace {

bool fileHasByteAt(int handle, int32_t offset) {
  uint8_t byte = 0;
  seekTo(handle, offset);
  return readBytes(handle, &byte, 1) == 1;
}

// A true-colour pixel or a colour-map entry of `bits` bits.
StoredPixel colorOfBits(int bits) {
  switch (bits) {
    case kDepth24:
      return StoredPixel::Bgr;
    case kDepth32:
      return StoredPixel::Bgra;
    default:
      return StoredPixel::FiveBit;
  }
}

StoredPixel storedPixelOf(const TargaHeader& header) {
  switch (header.baseType()) {
    case kColorMapped:
      return StoredPixel::MapIndex;
    case kGrey:
      return header.pixelDepth == kDepth16 ? StoredPixel::GreyAlpha : StoredPixel::Grey;
    default:
      return colorOfBits(header.pixelDepth);
  }
}

}  // namespace

void TargaInput::readTargaHeader() {
  std::array<uint8_t, kTargaHeaderBytes> bytes{};  // a short read leaves zero
  seekTo(inputHandle_, 0);
  (void)readBytes(inputHandle_, bytes.data(), kTargaHeaderBytes);
  header_ = parseTargaHeader(bytes);
  kind_ = classifyTarga(header_, bytes, [this](int32_t offset) { return fileHasByteAt(inputHandle_, offset); });
  if (kind_ == TargaKind::OtherFormat) fatalError("%s is not a TARGA file!", inputName_.c_str());

  sourceWidth_ = header_.width;
  sourceHeight_ = header_.height;
  imageDescriptor_ = static_cast<uint16_t>(bytes[kPixelDepthOffset] | bytes[kDescriptorOffset] << 8);
  services_.print(" * Image size is %dx%d.\n", sourceWidth_, sourceHeight_);
  // Sizes of 32768 and more read as negative.
  if (sourceHeight_ <= 0 || sourceWidth_ <= 0) fatalError("Something's not right...");
  if (readsAsDeclared()) prepareDeclaredPixels();
  seekTo(inputHandle_, kPixelOffset);
}

void TargaInput::prepareDeclaredPixels() {
  if (header_.baseType() == kColorMapped) {
    // 8-bit indices reach only the entries up to index 255.
    const int32_t reached = std::clamp<int32_t>(ColorLookup::kIndices - header_.firstEntry, 0, header_.colorMapLength);
    std::vector<uint8_t> entries(static_cast<size_t>(reached) * header_.entryBytes());
    seekTo(inputHandle_, header_.colorMapOffset());
    const int32_t got = readBytes(inputHandle_, entries.data(), static_cast<int32_t>(entries.size()));
    entries.resize(static_cast<size_t>(std::max(got, 0)));
    colorMap_ = ColorLookup(entries, colorOfBits(header_.colorMapEntrySize), header_.firstEntry);
  }
  decoder_.emplace(storedPixelOf(header_), colorMap_);
}

void TargaInput::allocateRowBuffer() {
  int32_t rowBytes = int32_t{sourceWidth_} * kBytesPerPixel;
  // The count is a signed 16-bit number: a longer row is a negative size,
  // never one wrapped round to a buffer smaller than the row.
  if (rowBytes > std::numeric_limits<int16_t>::max()) rowBytes = -rowBytes;
  rowBuffer_ = checkedAlloc(rowBytes);
}

void TargaInput::reportEarlyEnd() {
  const int32_t height = sourceHeight_;
  const int32_t whole = wholeStoredRows();
  if (whole >= height) return;
  const std::string ofHeight = " of " + std::to_string(height);
  // Missing pixels keep what the row buffer held, which starts black.
  if (whole > 0) {
    services_.printErrorLine(inputName_ + ": the file ends after row " + std::to_string(whole) + ofHeight +
                             "; the rest repeats earlier rows");
  } else {
    services_.printErrorLine(inputName_ + ": the file ends before row 1" + ofHeight +
                             " is whole; the picture is black but for the part of row 1 that is there");
  }
}

int32_t TargaInput::wholeStoredRows() {
  const int32_t height = sourceHeight_;
  if (readsAsDeclared() && header_.rle()) {
    indexRleRows();
    return rleIndex_->wholeRows();
  }
  const int64_t size = fileSize(inputHandle_);
  if (size < 0) return height;  // nothing can be told
  const int64_t first = readsAsDeclared() ? header_.pixelDataOffset() : kPixelOffset;
  const int64_t rowBytes = int64_t{sourceWidth_} * (readsAsDeclared() ? decoder_->storedBytes() : kBytesPerPixel);
  return static_cast<int32_t>(std::clamp<int64_t>((size - first) / rowBytes, 0, height));
}

void TargaInput::fetchSourceRow(int16_t r) {
  if (r == lastSourceRow_) return;
  const bool topRowFirst = (imageDescriptor_ & kTopRowFirst) != 0;
  const int32_t fileRow = topRowFirst ? r : sourceHeight_ - 1 - r;
  indexRleRows();
  // Row after row: the rows to come are read with this one, a large read's
  // worth, in the order the picture goes through the file.
  const bool nextInTurn = lastSourceRow_ >= 0 && r == lastSourceRow_ + 1;
  if (nextInTurn && readsAhead()) {
    if (fileRow < aheadFirst_ || fileRow >= aheadFirst_ + aheadCount_) readAhead(fileRow, topRowFirst ? 1 : -1);
    // Used where it was read, without a copy.
    sourceRow_ = ahead_.data() + (fileRow - aheadFirst_) * rowBuffer_.size();
  } else {
    readStoredRow(fileRow, rowBuffer_.data(), scratch_);
    sourceRow_ = rowBuffer_.data();
  }
  lastSourceRow_ = r;
  ++rowsRead_;
}

bool TargaInput::readsAhead() {
  if (!readsAhead_) readsAhead_ = rowBuffer_.size() > 0 && prepareRowsAnyOrder();
  return *readsAhead_;
}

void TargaInput::readAhead(int32_t fileRow, int direction) {
  const int32_t rowBytes = rowBuffer_.size();
  const int32_t rows = std::max<int32_t>(1, kReadAheadBytes / rowBytes);
  if (!ahead_) ahead_ = checkedAlloc(rows * rowBytes);
  const int32_t first = direction > 0 ? fileRow : std::max(0, fileRow - rows + 1);
  aheadFirst_ = first;
  aheadCount_ = std::min(rows, int32_t{sourceHeight_} - first);
  readRowsAt(first, aheadCount_, {ahead_.data(), static_cast<size_t>(aheadCount_) * rowBytes}, scratch_);
}

void TargaInput::readNextRow(uint8_t* row) {
  indexRleRows();
  readStoredRow(nextStoredRow_++, row, scratch_);
  if (row == rowBuffer_.data()) lastSourceRow_ = -1;
}

void TargaInput::indexRleRows() {
  if (!readsAsDeclared() || !header_.rle() || rleIndex_) return;
  rleIndex_.emplace(inputHandle_, header_.pixelDataOffset(), sourceWidth_, sourceHeight_, decoder_->storedBytes());
}

bool TargaInput::prepareRowsAnyOrder() {
  const int32_t height = sourceHeight_;
  if (!readsAsDeclared())
    return fileSize(inputHandle_) >= kPixelOffset + int64_t{height} * sourceWidth_ * kBytesPerPixel;
  if (header_.rle()) {
    indexRleRows();
    return rleIndex_->complete();
  }
  const int64_t storedRowBytes = int64_t{sourceWidth_} * decoder_->storedBytes();
  const int64_t end = header_.pixelDataOffset() + height * storedRowBytes;
  return end <= std::numeric_limits<int32_t>::max() && fileSize(inputHandle_) >= end;
}

void TargaInput::readStoredRow(int32_t fileRow, uint8_t* row, Scratch& scratch) const {
  if (readsAsDeclared()) return readDeclaredRow(fileRow, row, scratch);
  const int32_t rowBytes = int32_t{sourceWidth_} * kBytesPerPixel;
  (void)readBytesAt(inputHandle_, row, rowBytes, kPixelOffset + fileRow * rowBytes);
}

void TargaInput::readRowsAt(int32_t k, int32_t count, std::span<uint8_t> rows, Scratch& scratch) const {
  if (readsAsDeclared()) return readDeclaredRows(k, count, rows, scratch);
  const int64_t rowBytes = int64_t{sourceWidth_} * kBytesPerPixel;
  (void)readBytesAt(inputHandle_, rows.data(), static_cast<int32_t>(rows.size()), kPixelOffset + k * rowBytes);
}

// The rows' stored bytes lie one after the other in the file: one read
// for them all, then each row decoded from its part.
void TargaInput::readDeclaredRows(int32_t k, int32_t count, std::span<uint8_t> rows, Scratch& scratch) const {
  const int32_t width = sourceWidth_;
  const int pixelBytes = decoder_->storedBytes();
  const size_t rowBytes = rows.size() / static_cast<size_t>(count);
  const int32_t last = k + count - 1;
  if (header_.rle()) {
    const int32_t first = rleIndex_->start(k).offset;
    const int32_t end = rleIndex_->start(last).offset + rleIndex_->spanBytes(last);
    scratch.packets.resize(static_cast<size_t>(end - first));
    const int32_t got = std::max(0, readBytesAt(inputHandle_, scratch.packets.data(), end - first, first));
    scratch.stored.resize(static_cast<size_t>(width) * pixelBytes);
    for (int32_t i = 0; i < count; ++i) {
      const RleRowStart& start = rleIndex_->start(k + i);
      const int32_t from = std::min(start.offset - first, got);
      const int32_t span = std::min(rleIndex_->spanBytes(k + i), got - from);
      const int32_t pixels = expandRleRow(start, {scratch.packets.data() + from, static_cast<size_t>(span)}, width,
                                          pixelBytes, scratch.stored.data());
      decoder_->decode(scratch.stored.data(), pixels, rows.data() + i * rowBytes, width, header_.rightToLeft());
    }
    return;
  }
  const int32_t storedRowBytes = width * pixelBytes;
  scratch.stored.resize(static_cast<size_t>(count) * storedRowBytes);
  const int64_t offset = header_.pixelDataOffset() + int64_t{k} * storedRowBytes;
  const int32_t got = std::max(
      0, readBytesAt(inputHandle_, scratch.stored.data(), count * storedRowBytes, static_cast<int32_t>(offset)));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t pixels = std::clamp(got - i * storedRowBytes, 0, storedRowBytes) / pixelBytes;
    decoder_->decode(scratch.stored.data() + static_cast<size_t>(i) * storedRowBytes, pixels,
                     rows.data() + i * rowBytes, width, header_.rightToLeft());
  }
}

void TargaInput::readDeclaredRow(int32_t fileRow, uint8_t* row, Scratch& scratch) const {
  if (fileRow < 0 || fileRow >= sourceHeight_) return;
  const int32_t width = sourceWidth_;
  const int pixelBytes = decoder_->storedBytes();
  const int32_t storedRowBytes = width * pixelBytes;
  scratch.stored.resize(static_cast<size_t>(storedRowBytes));
  int32_t count = 0;
  if (header_.rle()) {
    if (!rleIndex_->reaches(fileRow)) return;
    scratch.packets.resize(static_cast<size_t>(rleIndex_->maxSpanBytes()));
    const RleRowStart& start = rleIndex_->start(fileRow);
    const int32_t got =
        std::max(0, readBytesAt(inputHandle_, scratch.packets.data(), rleIndex_->spanBytes(fileRow), start.offset));
    count = expandRleRow(start, {scratch.packets.data(), static_cast<size_t>(got)}, width, pixelBytes,
                         scratch.stored.data());
  } else {
    const int64_t offset = header_.pixelDataOffset() + int64_t{fileRow} * storedRowBytes;
    if (offset > std::numeric_limits<int32_t>::max()) return;
    count = std::max(0, readBytesAt(inputHandle_, scratch.stored.data(), storedRowBytes, offset)) / pixelBytes;
  }
  decoder_->decode(scratch.stored.data(), count, row, width, header_.rightToLeft());
}

}  // namespace verix
