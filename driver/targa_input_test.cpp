#include "driver/targa_input.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "support/files.h"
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

  TempDir dir_;
  std::unique_ptr<pc::Machine> machine_ = pc::Machine::forTest();
  std::unique_ptr<Services> services_ = std::make_unique<Services>(*machine_);
  int handle_ = -1;
};

TEST_F(TargaInputTest, ReadsTheHeaderAndPrintsTheSize) {
  open(testing::targaFile(
      3, 2,
      [](int x, int y) {
        return Rgb{uint8_t(x), uint8_t(y), 0};
      },
      0x2018));
  TargaInput input(*services_, handle_);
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
    TargaInput input(*services_, handle_);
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
    TargaInput input(*services_, handle_);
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
    TargaInput input(*services_, handle_);
    input.readTargaHeader();
    input.allocateRowBuffer();
    for (int16_t r : {0, 2, 1}) {
      input.fetchSourceRow(r);
      const uint8_t* row = input.rowBuffer().data();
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

TEST_F(TargaInputTest, AShortFileLeavesTheRestOfTheRowAsItWas) {
  std::vector<uint8_t> file = testing::targaFile(2, 2, [](int x, int y) { return Rgb{0, 0, uint8_t(1 + x + 2 * y)}; });
  file.resize(file.size() - 4);  // the last row keeps only its first 2 bytes
  open(file);
  TargaInput input(*services_, handle_);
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

TEST_F(TargaInputTest, CensusRowsComeInFileOrderFromTheFirstRowAgainAfterARewind) {
  // Bottom row first in the file: the census still reads the file's order.
  auto pixel = [](int x, int y) {
    int v = 1 + x + 2 * y;
    return Rgb{uint8_t(10 + v), uint8_t(20 + v), uint8_t(30 + v)};
  };
  std::vector<uint8_t> file = testing::targaFile(2, 2, pixel, 0x0018);
  file.resize(file.size() - 2);  // the second stored row loses its last 2 bytes
  open(file);
  TargaInput input(*services_, handle_);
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

}  // namespace
}  // namespace verix
