#include "driver/targa_input.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "quantize/color_map.h"
#include "quantize/quantizer.h"
#include "support/files.h"
#include "support/targa_writer.h"
#include "support/termination.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::Rgb;
using testing::TempDir;

// A file on disk, opened for reading, and the services of a test machine.
class TargaInputTest : public ::testing::Test {
 protected:
  void open(const std::vector<uint8_t>& bytes) {
    testing::writeFile(dir_.file("in.tga"), bytes);
    handle_ = openInput(dir_.file("in.tga").c_str());
    ASSERT_GE(handle_, 0);
  }
  ~TargaInputTest() override { closeFile(handle_); }

  std::string output() const { return machine_->console().captured(); }
  // A fresh console for the next case of a table.
  void resetMachine() {
    services_ = nullptr;
    machine_ = pc::Machine::forTest();
    services_ = std::make_unique<Services>(*machine_);
  }

  // The fatal message of `step`, or "" when it returns.
  template <typename Step>
  std::string fatalMessageOf(Step step) {
    try {
      step();
    } catch (const Termination& ending) {
      EXPECT_EQ(ending.status, 1);
      return ending.message;
    }
    return "";
  }

  // Opens `bytes` afresh, with a new console, and reads the header and
  // allocates the row buffer, as the run does.
  TargaInput& start(const std::vector<uint8_t>& bytes) {
    input_ = nullptr;
    closeFile(handle_);
    resetMachine();
    open(bytes);
    input_ = std::make_unique<TargaInput>(*services_, handle_, "in.tga");
    input_->readTargaHeader();
    input_->allocateRowBuffer();
    return *input_;
  }

  // Picture row r as the rest of the program sees it.
  std::vector<Rgb> pictureRow(int16_t r) {
    input_->fetchSourceRow(r);
    return rgbRow(input_->sourceRow());
  }
  std::vector<Rgb> nextStoredRow() {
    input_->readNextRow(input_->rowBuffer().data());
    return rgbRow(input_->rowBuffer().data());
  }
  std::vector<Rgb> rgbRow(const uint8_t* row) const {
    std::vector<Rgb> pixels;
    for (int x = 0; x < input_->sourceWidth(); ++x) pixels.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    return pixels;
  }

  // A quantiser over `input` with tables and maps of its own, as the run
  // sets it up.
  struct Census {
    Census(Services& services, TargaInput& input, int threads)
        : quantizer({.services = services,
                     .tables = tables,
                     .rows = input,
                     .sourceWidth = input.sourceWidth(),
                     .sourceHeight = input.sourceHeight(),
                     .rowBuffer = input.rowBuffer(),
                     .PresenceMap = PresenceMap,
                     .WorkingMap = WorkingMap,
                     .threads = threads}) {}
    ColorCensus& steps() { return quantizer.census(); }

    SharedTables tables;
    Block PresenceMap = checkedAlloc(kColorMapBytes);
    Block WorkingMap = checkedAlloc(kColorMapBytes);
    Quantizer quantizer;
  };

  // Runs census pass 1 and the count array over `first`, puts `second` in
  // its place and runs pass 2; the fatal message it ends with, or "".
  std::string censusOverChangedFile(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
                                    int threads = 1) {
    // The input first: it gives the census a new console.
    TargaInput& input = start(first);
    Census census(*services_, input, threads);
    census.steps().colorSensingPass();
    census.steps().buildCountArray();
    testing::writeFile(dir_.file("in.tga"), second);
    return fatalMessageOf([&] { census.steps().imageEvaluationPass(); });
  }

  TempDir dir_;
  std::unique_ptr<pc::Machine> machine_ = pc::Machine::forTest();
  std::unique_ptr<Services> services_ = std::make_unique<Services>(*machine_);
  int handle_ = -1;
  std::unique_ptr<TargaInput> input_;
};

TEST_F(TargaInputTest, ReadsTheHeaderAndPrintsTheSize) {
  open(testing::targaFile(
      3, 2,
      [](int x, int y) {
        return Rgb{uint8_t(x), uint8_t(y), 0};
      },
      0x2018));
  TargaInput input(*services_, handle_, "in.tga");
  input.readTargaHeader();
  EXPECT_EQ(input.sourceWidth(), 3);
  EXPECT_EQ(input.sourceHeight(), 2);
  EXPECT_EQ(input.imageDescriptor(), 0x2018);
  EXPECT_EQ(output(), " * Image size is 3x2.\n");
}

TEST_F(TargaInputTest, RefusesSizesNothingCanShowAfterTheSizeLine) {
  struct Case {
    std::vector<uint8_t> file;
    std::string sizeLine;
  } cases[] = {
      {{}, " * Image size is 0x0.\n"},  // an empty file reads as height 0
      {testing::targaHeader(4, 0), " * Image size is 4x0.\n"},
      {testing::targaHeader(0, 4), " * Image size is 0x4.\n"},
      {testing::targaHeader(32768, 4), " * Image size is -32768x4.\n"},
      {testing::targaHeader(4, 40000), " * Image size is 4x-25536.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizeLine);
    open(c.file);
    TargaInput input(*services_, handle_, "in.tga");
    EXPECT_EQ(fatalMessageOf([&] { input.readTargaHeader(); }), "Something's not right...");
    EXPECT_EQ(output(), c.sizeLine);
    closeFile(handle_);
    resetMachine();
  }
}

TEST_F(TargaInputTest, RowBufferRefusesRowsLongerThanASixteenBitCount) {
  // 10922 x 3 = 32766 still fits; 21846 x 3 = 65538 would wrap to 2 bytes.
  const std::pair<int, std::string> widths[] = {
      {10922, ""}, {10923, "malloc <=0."}, {21846, "malloc <=0."}, {32767, "malloc <=0."}};
  for (const auto& [width, message] : widths) {
    SCOPED_TRACE(width);
    open(testing::targaHeader(width, 1));
    TargaInput input(*services_, handle_, "in.tga");
    input.readTargaHeader();
    EXPECT_EQ(fatalMessageOf([&] { input.allocateRowBuffer(); }), message);
    if (message.empty()) {
      EXPECT_EQ(input.rowBuffer().size(), width * 3);
    }
    closeFile(handle_);
  }
}

TEST_F(TargaInputTest, FetchesPictureRowsInEitherFileOrder) {
  auto pixel = [](int x, int y) { return Rgb{uint8_t(10 * y + x), uint8_t(y), uint8_t(x)}; };
  for (uint16_t descriptor : {uint16_t{0x2018}, uint16_t{0x0018}}) {
    SCOPED_TRACE(descriptor);
    open(testing::targaFile(2, 3, pixel, descriptor));
    TargaInput input(*services_, handle_, "in.tga");
    input.readTargaHeader();
    input.allocateRowBuffer();
    for (int16_t r : {0, 2, 1}) {
      input.fetchSourceRow(r);
      const uint8_t* row = input.sourceRow();
      for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(row[3 * x + 2], pixel(x, r).red);
        EXPECT_EQ(row[3 * x + 1], pixel(x, r).green);
        EXPECT_EQ(row[3 * x + 0], pixel(x, r).blue);
      }
    }
    input.fetchSourceRow(1);  // already held: no read
    EXPECT_EQ(input.rowsRead(), 3);
    closeFile(handle_);
  }
}

// Rows fetched one after another are read ahead in large reads; they are
// the rows that reading each alone gives, in either file order, across the
// ends of the reads, after a jump, and in a file cut short.
TEST_F(TargaInputTest, RowsFetchedInTurnAreTheRowsReadOneByOne) {
  constexpr int kWidth = 700, kHeight = 70;  // 31 rows to a read
  auto pixel = [](int x, int y) { return Rgb{uint8_t(x + 3 * y), uint8_t(y), uint8_t(x / 3)}; };
  struct Case {
    const char* name;
    uint16_t descriptor;
    size_t cut;  // bytes cut off the end
  };
  for (const Case& c : {Case{"top row first", 0x2018, 0}, Case{"bottom row first", 0x0018, 0},
                        Case{"cut short", 0x2018, 2 * kWidth * 3 + 5}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = testing::targaFile(kWidth, kHeight, pixel, c.descriptor);
    file.resize(file.size() - c.cut);
    std::vector<int16_t> order;
    for (int16_t r = 0; r < kHeight; ++r) order.push_back(r);
    for (int16_t r : {5, 6, 7, 40, 41}) order.push_back(r);
    // Each row alone: no row just before it is held.
    start(file);
    std::vector<std::vector<Rgb>> alone;
    for (int16_t r : order) {
      input_->forgetSourceRow();
      alone.push_back(pictureRow(r));
    }
    start(file);
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(pictureRow(order[i]), alone[i]) << "row " << order[i];
    EXPECT_EQ(input_->rowsRead(), static_cast<int32_t>(order.size()));
    if (c.cut == 0) {
      EXPECT_EQ(alone[kHeight - 1][kWidth - 1], pixel(kWidth - 1, kHeight - 1));
    }
  }
}

TEST_F(TargaInputTest, AShortFileLeavesTheRestOfTheRowAsItWas) {
  std::vector<uint8_t> file = testing::targaFile(2, 2, [](int x, int y) { return Rgb{0, 0, uint8_t(1 + x + 2 * y)}; });
  file.resize(file.size() - 4);  // the last row keeps only its first 2 bytes
  open(file);
  TargaInput input(*services_, handle_, "in.tga");
  input.readTargaHeader();
  input.allocateRowBuffer();
  input.fetchSourceRow(1);
  EXPECT_EQ(std::vector<uint8_t>(input.rowBuffer().data(), input.rowBuffer().data() + 6),
            (std::vector<uint8_t>{3, 0, 0, 0, 0, 0}));
  input.fetchSourceRow(0);
  input.forgetSourceRow();
  input.fetchSourceRow(1);
  // Bytes 0-1 come from row 1; bytes 2-5 are still row 0's.
  EXPECT_EQ(std::vector<uint8_t>(input.rowBuffer().data(), input.rowBuffer().data() + 6),
            (std::vector<uint8_t>{3, 0, 0, 2, 0, 0}));
}

// The pictures of the declared files: 4 x 3 pixels of six colours, with
// stretches of equal pixels that run across the row ends, so that RLE files
// hold runs and raw packets crossing rows. The colours survive 15/16-bit
// storage: each channel is a five-bit value widened as the reader does.
constexpr int kPictureWidth = 4;
constexpr int kPictureHeight = 3;
constexpr int kColorOfPixel[kPictureWidth * kPictureHeight] = {0, 0, 0, 1, 1, 2, 3, 3, 3, 3, 4, 5};
constexpr uint8_t widen(int v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
constexpr Rgb kColors[] = {{widen(31), widen(0), widen(1)},  {widen(3), widen(17), widen(30)},
                           {widen(16), widen(8), widen(4)},  {widen(0), widen(31), widen(15)},
                           {widen(21), widen(21), widen(2)}, {widen(9), widen(1), widen(28)}};
constexpr int kColorCount = 6;

Rgb greyOf(int color) {
  const uint8_t level = static_cast<uint8_t>(40 * color + 7);
  return {level, level, level};
}

struct DeclaredKind {
  const char* name;
  uint8_t imageType;
  uint8_t pixelDepth;
  uint8_t entrySize = 0;  // of the colour map, for the mapped types
  bool grey() const { return (imageType & ~kRleType) == kGrey; }
  bool mapped() const { return (imageType & ~kRleType) == kColorMapped; }
};

// One pixel or map entry of `color` as `bits` store it; the attribute and
// alpha bits are set, so that a reader that kept them would show it.
std::vector<uint8_t> storedColor(const Rgb& c, int bits) {
  switch (bits) {
    case kDepth15:
    case kDepth16: {
      const unsigned word = 0x8000u | (c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3;
      return {uint8_t(word & 0xFF), uint8_t(word >> 8)};
    }
    case kDepth24:
      return {c.blue, c.green, c.red};
    default:
      return {c.blue, c.green, c.red, 0x7F};
  }
}

std::vector<uint8_t> storedPixel(const DeclaredKind& kind, int color) {
  if (kind.mapped()) return {uint8_t(color)};
  if (kind.grey()) {
    std::vector<uint8_t> bytes = {greyOf(color).red};
    if (kind.pixelDepth == kDepth16) bytes.push_back(0x55);  // alpha
    return bytes;
  }
  return storedColor(kColors[color], kind.pixelDepth);
}

Rgb shownColor(const DeclaredKind& kind, int color) { return kind.grey() ? greyOf(color) : kColors[color]; }

// The picture in `kind`, rows and columns stored as `descriptor` says,
// with an image ID when `withId`.
std::vector<uint8_t> declaredFile(const DeclaredKind& kind, uint8_t descriptor, bool withId) {
  TargaLayout layout;
  layout.imageType = kind.imageType;
  layout.pixelDepth = kind.pixelDepth;
  layout.width = kPictureWidth;
  layout.height = kPictureHeight;
  layout.descriptor = descriptor;
  if (withId) layout.imageId = {'V', 'E', 'R', 'I', 'X'};
  if (kind.mapped()) {
    layout.colorMapType = kWithColorMap;
    layout.colorMapLength = kColorCount;
    layout.colorMapEntrySize = kind.entrySize;
    for (const Rgb& c : kColors) {
      std::vector<uint8_t> entry = storedColor(c, kind.entrySize);
      layout.colorMap.insert(layout.colorMap.end(), entry.begin(), entry.end());
    }
  }
  std::vector<uint8_t> stored;
  for (int fileRow = 0; fileRow < kPictureHeight; ++fileRow) {
    const int y = (descriptor & kTopRowFirstBit) ? fileRow : kPictureHeight - 1 - fileRow;
    for (int i = 0; i < kPictureWidth; ++i) {
      const int x = (descriptor & kRightToLeftBit) ? kPictureWidth - 1 - i : i;
      const std::vector<uint8_t> pixel = storedPixel(kind, kColorOfPixel[y * kPictureWidth + x]);
      stored.insert(stored.end(), pixel.begin(), pixel.end());
    }
  }
  std::vector<uint8_t> file = targaPrologue(layout);
  const int pixelBytes = static_cast<int>(storedPixel(kind, 0).size());
  const std::vector<uint8_t> pixels = (kind.imageType & kRleType) ? packRle(stored, pixelBytes) : stored;
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

std::vector<Rgb> expectedRow(const DeclaredKind& kind, int y) {
  std::vector<Rgb> row;
  for (int x = 0; x < kPictureWidth; ++x) row.push_back(shownColor(kind, kColorOfPixel[y * kPictureWidth + x]));
  return row;
}

TEST_F(TargaInputTest, EveryDeclaredKindInEveryCornerReadsAsItsPicture) {
  const DeclaredKind kinds[] = {
      {"true colour 15", kTrueColor, kDepth15},
      {"true colour 16", kTrueColor, kDepth16},
      {"true colour 24", kTrueColor, kDepth24},
      {"true colour 32", kTrueColor, kDepth32},
      {"RLE true colour 15", kTrueColor + kRleType, kDepth15},
      {"RLE true colour 16", kTrueColor + kRleType, kDepth16},
      {"RLE true colour 24", kTrueColor + kRleType, kDepth24},
      {"RLE true colour 32", kTrueColor + kRleType, kDepth32},
      {"grey", kGrey, kDepth8},
      {"grey and alpha", kGrey, kDepth16},
      {"RLE grey", kGrey + kRleType, kDepth8},
      {"RLE grey and alpha", kGrey + kRleType, kDepth16},
      {"mapped, 15-bit entries", kColorMapped, kDepth8, kDepth15},
      {"mapped, 16-bit entries", kColorMapped, kDepth8, kDepth16},
      {"mapped, 24-bit entries", kColorMapped, kDepth8, kDepth24},
      {"mapped, 32-bit entries", kColorMapped, kDepth8, kDepth32},
      {"RLE mapped, 16-bit entries", kColorMapped + kRleType, kDepth8, kDepth16},
      {"RLE mapped, 24-bit entries", kColorMapped + kRleType, kDepth8, kDepth24},
  };
  const std::pair<const char*, uint8_t> corners[] = {{"bottom left", 0},
                                                     {"bottom right", kRightToLeftBit},
                                                     {"top left", kTopRowFirstBit},
                                                     {"top right", kTopRowFirstBit | kRightToLeftBit}};
  bool withId = false;
  for (const DeclaredKind& kind : kinds) {
    for (const auto& [corner, descriptor] : corners) {
      withId = !withId;
      SCOPED_TRACE(std::string(kind.name) + ", " + corner + (withId ? ", with an ID" : ""));
      TargaInput& input = start(declaredFile(kind, descriptor, withId));
      ASSERT_EQ(input.kind(), TargaKind::Declared);
      EXPECT_EQ(output(), " * Image size is 4x3.\n");
      for (int16_t r : {2, 0, 1}) EXPECT_EQ(pictureRow(r), expectedRow(kind, r)) << "picture row " << r;
      // In turn, read ahead, and all stored rows in one read.
      input.forgetSourceRow();
      for (int16_t r : {0, 1, 2}) EXPECT_EQ(pictureRow(r), expectedRow(kind, r)) << "picture row in turn " << r;
      ASSERT_TRUE(input.prepareRowsAnyOrder());
      RowSource::Scratch scratch;
      std::vector<uint8_t> rows(kPictureHeight * kPictureWidth * 3, 0xEE);
      input.readRowsAt(0, kPictureHeight, rows, scratch);
      for (int k = 0; k < kPictureHeight; ++k) {
        const int y = (descriptor & kTopRowFirstBit) ? k : kPictureHeight - 1 - k;
        EXPECT_EQ(rgbRow(rows.data() + k * kPictureWidth * 3), expectedRow(kind, y)) << "stored row " << k;
      }
      // The census's rows: stored order, each left to right.
      for (int pass = 0; pass < 2; ++pass) {
        input.rewindRows();
        for (int k = 0; k < kPictureHeight; ++k) {
          const int y = (descriptor & kTopRowFirstBit) ? k : kPictureHeight - 1 - k;
          EXPECT_EQ(nextStoredRow(), expectedRow(kind, y)) << "stored row " << k << ", pass " << pass;
        }
      }
    }
  }
}

TEST_F(TargaInputTest, AMapInATrueColourFileIsSkipped) {
  const DeclaredKind kind{"true colour 24", kTrueColor, kDepth24};
  std::vector<uint8_t> file = declaredFile(kind, kTopRowFirstBit, false);
  // Three 16-bit entries between header and pixels.
  file[kColorMapTypeOffset] = kWithColorMap;
  file[kColorMapLengthOffset] = 3;
  file[kColorMapEntrySizeOffset] = kDepth16;
  file.insert(file.begin() + kTargaHeaderBytes, {1, 2, 3, 4, 5, 6});
  start(file);
  for (int16_t r = 0; r < kPictureHeight; ++r) EXPECT_EQ(pictureRow(r), expectedRow(kind, r)) << r;
}

TEST_F(TargaInputTest, IndicesReachTheMapFromItsFirstEntryAndOutsideItAreBlack) {
  TargaLayout layout;
  layout.imageType = kColorMapped;
  layout.pixelDepth = kDepth8;
  layout.width = 6;
  layout.height = 1;
  layout.colorMapType = kWithColorMap;
  layout.firstEntry = 39;
  layout.colorMapLength = 2;
  layout.colorMapEntrySize = kDepth24;
  layout.colorMap = {10, 20, 30, 40, 50, 60};  // blue, green, red of entries 39 and 40
  std::vector<uint8_t> file = targaPrologue(layout);
  file.insert(file.end(), {40, 39, 38, 41, 0, 255});
  start(file);
  const Rgb black{0, 0, 0};
  EXPECT_EQ(pictureRow(0), (std::vector<Rgb>{{60, 50, 40}, {30, 20, 10}, black, black, black, black}));
}

TEST_F(TargaInputTest, RunsAndRawPacketsCrossingRowEndsServeRowsInAnyOrder) {
  // 3 x 4, one byte of grey a pixel, top row first: a run of 4 crosses from
  // row 0 into row 1, a raw packet of 5 from row 1 into row 3, and a run of
  // 128 begins in row 3 and goes on past the picture.
  std::vector<uint8_t> stream;
  appendRunPacket(stream, 4, std::vector<uint8_t>{9});
  appendRawPacket(stream, std::vector<uint8_t>{1, 2, 3, 4, 5}, 1);
  appendRawPacket(stream, std::vector<uint8_t>{6, 7}, 1);
  appendRunPacket(stream, 128, std::vector<uint8_t>{8});
  TargaLayout layout;
  layout.imageType = kGrey + kRleType;
  layout.pixelDepth = kDepth8;
  layout.width = 3;
  layout.height = 4;
  std::vector<uint8_t> file = targaPrologue(layout);
  file.insert(file.end(), stream.begin(), stream.end());
  start(file);
  auto grey = [](std::initializer_list<uint8_t> levels) {
    std::vector<Rgb> row;
    for (uint8_t g : levels) row.push_back({g, g, g});
    return row;
  };
  const std::vector<Rgb> rows[] = {grey({9, 9, 9}), grey({9, 1, 2}), grey({3, 4, 5}), grey({6, 7, 8})};
  for (int16_t r : {3, 1, 0, 2, 1}) EXPECT_EQ(pictureRow(r), rows[r]) << "row " << r;
}

TEST_F(TargaInputTest, MissingPixelsOfADeclaredFileKeepWhatTheBufferHeld) {
  // 2 x 3 grey, top row first; rows 0 and 1 are 1, 2 and 3, 4.
  auto picture = [](uint8_t imageType) {
    TargaLayout layout;
    layout.imageType = imageType;
    layout.pixelDepth = kDepth8;
    layout.width = 2;
    layout.height = 3;
    std::vector<uint8_t> file = targaPrologue(layout);
    if (imageType & kRleType) {
      std::vector<uint8_t> stream;
      appendRawPacket(stream, std::vector<uint8_t>{1, 2, 3, 4, 5, 6}, 1);
      file.insert(file.end(), stream.begin(), stream.end());
    } else {
      file.insert(file.end(), {1, 2, 3, 4, 5, 6});
    }
    return file;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"uncompressed, cut inside row 1", picture(kGrey)},
      {"RLE stream cut inside row 1", picture(kGrey + kRleType)},
      {"RLE stream cut inside row 1, then a run header alone", picture(kGrey + kRleType)},
  };
  cases[0].file.resize(cases[0].file.size() - 3);  // keeps 1, 2, 3
  cases[1].file.resize(cases[1].file.size() - 3);
  cases[2].file.resize(cases[2].file.size() - 3);
  cases[2].file[kTargaHeaderBytes] = 0x02;  // a raw packet of 3, then a run without its pixel
  cases[2].file.push_back(0x82);
  const Rgb g1{1, 1, 1}, g2{2, 2, 2}, g3{3, 3, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.file);
    EXPECT_EQ(pictureRow(0), (std::vector<Rgb>{g1, g2}));
    // Row 1 has its first pixel; the second keeps row 0's.
    EXPECT_EQ(pictureRow(1), (std::vector<Rgb>{g3, g2}));
    // Row 2 has nothing: the whole buffer stays.
    EXPECT_EQ(pictureRow(2), (std::vector<Rgb>{g3, g2}));
    // The census passes see the same.
    input_->rewindRows();
    EXPECT_EQ(nextStoredRow(), (std::vector<Rgb>{g1, g2}));
    EXPECT_EQ(nextStoredRow(), (std::vector<Rgb>{g3, g2}));
    EXPECT_EQ(nextStoredRow(), (std::vector<Rgb>{g3, g2}));
  }
}

// Files whose header declares nothing, read as the plain reader reads them:
// rows of blue, green, red from byte 18, the row order from bit 0x2000.
TEST_F(TargaInputTest, UndeclaredHeadersAreReadAsPlainFiles) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2
  auto garbled = [&](std::vector<uint8_t> header) {
    header[kWidthOffset] = 2;
    header[kWidthOffset + 1] = 0;
    header[kHeightOffset] = 2;
    header[kHeightOffset + 1] = 0;
    header.insert(header.end(), pixels.begin(), pixels.end());
    return header;
  };
  TargaLayout cutMap;
  cutMap.imageType = kColorMapped;
  cutMap.pixelDepth = kDepth8;
  cutMap.colorMapType = kWithColorMap;
  cutMap.colorMapLength = 200;  // 600 bytes of map the file does not have
  cutMap.colorMapEntrySize = kDepth24;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool topFirst;
  } cases[] = {
      {"garbage in bytes 1 to 11 and 16",
       garbled({0, 0xC3, 0x5A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0, 0, 0, 0, 0xAB, 0x20}), true},
      {"all zeros", garbled(std::vector<uint8_t>(kTargaHeaderBytes, 0)), false},
      {"type 0", garbled({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0x20}), true},
      {"an ID length but type 7", garbled({17, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0}), false},
      {"mapped, cut inside the colour map", garbled(targaPrologue(cutMap)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TargaInput& input = start(c.file);
    EXPECT_EQ(input.kind(), TargaKind::Undeclared);
    EXPECT_EQ(output(), " * Image size is 2x2.\n");
    const std::vector<Rgb> firstFileRow = {{3, 2, 1}, {6, 5, 4}}, secondFileRow = {{9, 8, 7}, {12, 11, 10}};
    EXPECT_EQ(pictureRow(0), c.topFirst ? firstFileRow : secondFileRow);
    EXPECT_EQ(pictureRow(1), c.topFirst ? secondFileRow : firstFileRow);
    input.rewindRows();
    EXPECT_EQ(nextStoredRow(), firstFileRow);
    EXPECT_EQ(nextStoredRow(), secondFileRow);
  }
}

TEST_F(TargaInputTest, OtherPictureFormatsAreRefusedBeforeTheSizeLine) {
  using namespace std::string_literals;
  const std::string starts[] = {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x48\x49\0\0\x52\x44"s,
                                "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s,
                                "GIF89a\x20\x03\x58\x02\xF7\0\0"s};
  for (const std::string& bytes : starts) {
    SCOPED_TRACE(bytes.substr(0, 4));
    resetMachine();
    open(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    TargaInput input(*services_, handle_, "photo.png");
    EXPECT_EQ(fatalMessageOf([&] { input.readTargaHeader(); }), "photo.png is not a TARGA file!");
    EXPECT_EQ(output(), "");
    closeFile(handle_);
    handle_ = -1;
  }
}

TEST_F(TargaInputTest, StoredRowsOfAPlainFileComeInFileOrderWhateverIsFetchedBetween) {
  auto pixel = [](int x, int y) { return Rgb{uint8_t(10 * y + x), uint8_t(y), 5}; };
  TargaInput& input = start(testing::targaFile(2, 3, pixel, 0x0018));  // bottom row first
  ASSERT_EQ(input.kind(), TargaKind::Plain);
  auto pictureRowOf = [&](int y) { return std::vector<Rgb>{pixel(0, y), pixel(1, y)}; };
  EXPECT_EQ(nextStoredRow(), pictureRowOf(2));
  EXPECT_EQ(pictureRow(0), pictureRowOf(0));
  EXPECT_EQ(nextStoredRow(), pictureRowOf(1));
  EXPECT_EQ(nextStoredRow(), pictureRowOf(0));
  // The stored rows went through the row buffer: the next fetch reads.
  const int32_t before = input.rowsRead();
  EXPECT_EQ(pictureRow(0), pictureRowOf(0));
  EXPECT_EQ(input.rowsRead(), before + 1);
  input.rewindRows();
  EXPECT_EQ(nextStoredRow(), pictureRowOf(2));
}

TEST_F(TargaInputTest, ADeclaredFileThatChangesBetweenTheCensusPassesEndsTheRun) {
  // 4 x 2 of one grey level, RLE, and 32-bit with an ID.
  auto file = [](uint8_t imageType, uint8_t level) {
    TargaLayout layout;
    layout.imageType = imageType;
    layout.pixelDepth = imageType == kGrey + kRleType ? kDepth8 : kDepth32;
    layout.width = 4;
    layout.height = 2;
    layout.imageId = {'i', 'd'};
    std::vector<uint8_t> bytes = targaPrologue(layout);
    if (imageType & kRleType) {
      appendRunPacket(bytes, 8, std::vector<uint8_t>{level});
    } else {
      for (int i = 0; i < 8; ++i) bytes.insert(bytes.end(), {level, level, level, 0xFF});
    }
    return bytes;
  };
  for (uint8_t imageType : {uint8_t{kGrey + kRleType}, uint8_t{kTrueColor}}) {
    SCOPED_TRACE(imageType);
    EXPECT_EQ(censusOverChangedFile(file(imageType, 10), file(imageType, 200)), "Cant find color!");
  }
}

TEST_F(TargaInputTest, CensusRowsComeInFileOrderFromTheFirstRowAgainAfterARewind) {
  // Bottom row first in the file: the census still reads the file's order.
  auto pixel = [](int x, int y) {
    int v = 1 + x + 2 * y;
    return Rgb{uint8_t(10 + v), uint8_t(20 + v), uint8_t(30 + v)};
  };
  std::vector<uint8_t> file = testing::targaFile(2, 2, pixel, 0x0018);
  file.resize(file.size() - 2);  // the second stored row loses its last 2 bytes
  open(file);
  TargaInput input(*services_, handle_, "in.tga");
  input.readTargaHeader();
  std::vector<uint8_t> row(6, 0);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    input.readNextRow(row.data());
    EXPECT_EQ(row, (std::vector<uint8_t>{33, 23, 13, 34, 24, 14}));  // picture row 1
    input.readNextRow(row.data());
    // Bytes 0-3 come from picture row 0; bytes 4-5 are still row 1's.
    EXPECT_EQ(row, (std::vector<uint8_t>{31, 21, 11, 32, 24, 14}));
    input.rewindRows();
  }
}

TEST_F(TargaInputTest, RowsServeAnyOrderOnlyWhenEveryStoredRowIsWhole) {
  // 3 x 4 pictures of distinct colours, each kind once whole and once with
  // its last stored byte missing.
  auto pixel = [](int x, int y) { return Rgb{uint8_t(40 * y + x), uint8_t(7 + y), uint8_t(90 - x)}; };
  auto declared = [&](uint8_t imageType) {
    TargaLayout layout;
    layout.imageType = imageType;
    layout.pixelDepth = kDepth32;
    layout.width = 3;
    layout.height = 4;
    layout.imageId = {'i', 'd'};
    std::vector<uint8_t> stored;
    for (int y = 3; y >= 0; --y) {
      for (int x = 0; x < 3; ++x)
        stored.insert(stored.end(), {pixel(x, y).blue, pixel(x, y).green, pixel(x, y).red, 0});
    }
    std::vector<uint8_t> file = targaPrologue(layout);
    const std::vector<uint8_t> body = (imageType & kRleType) ? packRle(stored, 4) : stored;
    file.insert(file.end(), body.begin(), body.end());
    return file;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } kinds[] = {
      {"plain", testing::targaFile(3, 4, pixel)},
      {"32-bit with an ID", declared(kTrueColor)},
      {"RLE", declared(kTrueColor + kRleType)},
  };
  for (const Case& kind : kinds) {
    for (bool whole : {true, false}) {
      SCOPED_TRACE(std::string(kind.name) + (whole ? ", whole" : ", cut short"));
      std::vector<uint8_t> file = kind.file;
      if (!whole) file.pop_back();
      TargaInput& input = start(file);
      ASSERT_EQ(input.prepareRowsAnyOrder(), whole);
      if (!whole) continue;
      std::vector<std::vector<Rgb>> inFileOrder;
      for (int k = 0; k < 4; ++k) inFileOrder.push_back(nextStoredRow());
      RowSource::Scratch scratch;
      std::vector<uint8_t> row(9, 0xEE);
      for (int32_t k : {3, 0, 2, 1}) {
        input.readRowAt(k, row.data(), scratch);
        EXPECT_EQ(rgbRow(row.data()), inFileOrder[k]) << "stored row " << k;
      }
      // Several rows at once, back to back.
      std::vector<uint8_t> rows(3 * 9, 0xEE);
      input.readRowsAt(1, 3, rows, scratch);
      for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(rgbRow(rows.data() + 9 * i), inFileOrder[1 + i]) << "row " << 1 + i;
    }
  }
}

// A file that ends before its last stored row says so in one line when
// the run asks, counting the stored rows it holds whole; the census passes
// and the rows fetched for the picture add nothing, and a whole file says
// nothing. Counts worked by hand from the bytes cut off.
TEST_F(TargaInputTest, AFileThatEndsEarlySaysWhereOnceOnStandardError) {
  auto cut = [](std::vector<uint8_t> file, size_t bytesOff) {
    file.resize(file.size() - bytesOff);
    return file;
  };
  // 4 x 5, top row first: 12 bytes a row.
  const std::vector<uint8_t> plain = testing::targaFile(4, 5, [](int x, int y) {
    return Rgb{uint8_t(x), uint8_t(y), 7};
  });
  std::vector<uint8_t> undeclared(kTargaHeaderBytes, 0);  // 2 x 2, 6 bytes a row
  undeclared[kWidthOffset] = 2;
  undeclared[kHeightOffset] = 2;
  undeclared.insert(undeclared.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The 4 x 3 declared pictures.
  const DeclaredKind mapped{"mapped", kColorMapped, kDepth8, kDepth24};
  const DeclaredKind trueColor32{"true colour 32", kTrueColor, kDepth32};
  const DeclaredKind greyAlpha{"grey and alpha", kGrey, kDepth16};
  const DeclaredKind rle{"RLE true colour 24", kTrueColor + kRleType, kDepth24};
  // 2 x 3 grey RLE: row 0 whole, then a run of 4 over rows 1 and 2 whose
  // pixel is missing.
  TargaLayout rleGrey;
  rleGrey.imageType = kGrey + kRleType;
  rleGrey.pixelDepth = kDepth8;
  rleGrey.width = 2;
  rleGrey.height = 3;
  std::vector<uint8_t> runWithoutPixel = targaPrologue(rleGrey);
  appendRawPacket(runWithoutPixel, std::vector<uint8_t>{1, 2}, 1);
  runWithoutPixel.push_back(0x83);
  const std::string endsBeforeRow1 = "is whole; the picture is black but for the part of row 1 that is there";
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string error;  // after "verix: in.tga: the file ends "
  } cases[] = {
      {"plain, whole", plain, ""},
      {"plain, cut at a row end", cut(plain, 2 * 12), "after row 3 of 5; the rest repeats earlier rows"},
      {"plain, cut inside row 4", cut(plain, 2 * 12 - 5), "after row 3 of 5; the rest repeats earlier rows"},
      {"plain, cut inside row 1", cut(plain, 5 * 12 - 5), "before row 1 of 5 " + endsBeforeRow1},
      {"plain, the header alone", cut(plain, 5 * 12), "before row 1 of 5 " + endsBeforeRow1},
      {"undeclared header, cut inside row 2", undeclared, "after row 1 of 2; the rest repeats earlier rows"},
      // One byte a pixel after 18 bytes of map.
      {"mapped, last pixel missing", cut(declaredFile(mapped, kTopRowFirstBit, false), 1),
       "after row 2 of 3; the rest repeats earlier rows"},
      // 16 bytes a row after a 5-byte ID: 54 bytes hold 1.9 rows.
      {"32-bit with an ID, cut inside row 2", cut(declaredFile(trueColor32, 0, true), 17),
       "after row 1 of 3; the rest repeats earlier rows"},
      {"grey and alpha, cut at a row end", cut(declaredFile(greyAlpha, 0, false), 8),
       "after row 2 of 3; the rest repeats earlier rows"},
      {"RLE, whole", declaredFile(rle, 0, false), ""},
      // The last packet holds pixels of row 3 alone.
      {"RLE, last byte missing", cut(declaredFile(rle, 0, false), 1),
       "after row 2 of 3; the rest repeats earlier rows"},
      {"RLE, a run across rows 2 and 3 without its pixel", runWithoutPixel,
       "after row 1 of 3; the rest repeats earlier rows"},
      {"RLE, the header alone", targaPrologue(rleGrey), "before row 1 of 3 " + endsBeforeRow1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TargaInput& input = start(c.file);
    input.reportEarlyEnd();
    // Everything the run reads afterwards.
    {
      Census census(*services_, input, 1);
      census.steps().colorSensingPass();
      census.steps().buildCountArray();
      census.steps().imageEvaluationPass();
    }
    for (int16_t r = 0; r < input.sourceHeight(); ++r) input.fetchSourceRow(r);
    for (int16_t r = input.sourceHeight() - 1; r >= 0; --r) input.fetchSourceRow(r);
    EXPECT_EQ(machine_->console().capturedErrors(),
              c.error.empty() ? "" : "verix: in.tga: the file ends " + c.error + "\n");
    EXPECT_EQ(output().find("the file ends"), std::string::npos) << output();
  }
}

TEST_F(TargaInputTest, CensusInBandsCountsAsOneThreadDoes) {
  // 512 x 512 of 65535 colours (the most counted by record number) and of
  // 65536 (the fewest counted by key), each colour in four or five pixels,
  // and of 8 in runs.
  auto picture = [](int colors) {
    return testing::targaFile(512, 512, [=](int x, int y) {
      const int key = colors == 8 ? x / 64 : (y * 512 + x) % colors * 4;  // spread over the colour space
      return Rgb{static_cast<uint8_t>((key >> 12) << 2), static_cast<uint8_t>((key >> 6 & 63) << 2),
                 static_cast<uint8_t>((key & 63) << 2)};
    });
  };
  for (int colors : {65535, 65536, 8}) {
    std::vector<ColorCount> records[2];
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(colors) + " colours, threads " + std::to_string(threads));
      TargaInput& input = start(picture(colors));
      Census census(*services_, input, threads);
      census.steps().colorSensingPass();
      census.steps().buildCountArray();
      census.steps().imageEvaluationPass();
      ASSERT_EQ(census.tables.distinctColors, colors);
      for (int32_t i = 0; i < colors; ++i) {
        records[threads == 1 ? 0 : 1].push_back(census.quantizer.context().record(i));
      }
    }
    EXPECT_EQ(records[1], records[0]) << colors << " colours";
  }
}

TEST_F(TargaInputTest, CensusOfALargePictureCountsAlikeOnAnyNumberOfThreads) {
  // 1500 x 1400: over a million pixels for each of two threads, whose pass
  // 1 counts the pixels as it reads them, and fewer for each of four, whose
  // pass 2 reads the file again.
  constexpr int kWidth = 1500, kHeight = 1400;
  auto pixel = [](int x, int y) {
    const int key = y % 3 ? (x * 613 + y * 89) % 90000 * 2 : (x / 32 + y) % 4096 * 64;
    return Rgb{static_cast<uint8_t>((key >> 12 & 63) << 2), static_cast<uint8_t>((key >> 6 & 63) << 2),
               static_cast<uint8_t>((key & 63) << 2)};
  };
  std::map<int32_t, int32_t> tally;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb p = pixel(x, y);
      ++tally[colorKey(p.red >> 2, p.green >> 2, p.blue >> 2)];
    }
  }
  std::vector<ColorCount> expected;
  for (const auto& [key, count] : tally) {
    expected.push_back({static_cast<uint8_t>(keyRed(key)), static_cast<uint8_t>(keyGreen(key)),
                        static_cast<uint8_t>(keyBlue(key)), count});
  }
  const std::vector<uint8_t> file = testing::targaFile(kWidth, kHeight, pixel);
  std::string outputs[3];
  const int threadCounts[3] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("threads " + std::to_string(threadCounts[i]));
    TargaInput& input = start(file);
    Census census(*services_, input, threadCounts[i]);
    census.steps().colorSensingPass();
    census.steps().buildCountArray();
    census.steps().imageEvaluationPass();
    ASSERT_EQ(census.tables.distinctColors, static_cast<int32_t>(expected.size()));
    std::vector<ColorCount> records;
    for (int32_t r = 0; r < census.tables.distinctColors; ++r) records.push_back(census.quantizer.context().record(r));
    EXPECT_EQ(records, expected);
    outputs[i] = output();
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

TEST_F(TargaInputTest, CensusInBandsEndsAtTheSameRowAsInOneThread) {
  // 512 x 512, enough for bands, of grey rows and one colour of its own at
  // the end; then the same with one more colour in stored row 300 (pass 2
  // meets it there), or without the colour at the end (pass 2 finds a
  // record without pixels when it is through).
  auto picture = [](int newColorRow, bool lastColor) {
    return testing::targaFile(512, 512, [=](int x, int y) {
      const int fileRow = 511 - y;
      if (fileRow == newColorRow && x == 7) return Rgb{200, 10, 10};
      if (lastColor && fileRow == 511 && x == 3) return Rgb{10, 200, 10};
      const auto level = static_cast<uint8_t>(4 * (fileRow % 64));
      return Rgb{level, level, level};
    });
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> second;
  } cases[] = {{"a colour new in row 300", picture(300, true)}, {"a colour gone", picture(-1, false)}};
  for (const Case& c : cases) {
    std::string outputs[2];
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      EXPECT_EQ(censusOverChangedFile(picture(-1, true), c.second, threads), "Cant find color!");
      outputs[threads == 1 ? 0 : 1] = output();
    }
    EXPECT_EQ(outputs[1], outputs[0]) << c.name;
  }
}

}  // namespace
}  // namespace verix
