/*
 * Checks the size arithmetic, the lookup tables and the row feed of Scaling on small pictures
 * whose expected values can be worked by hand. A picture is written to a temporary directory,
 * opened as a TargaInput and given to a Scaling, which then computes its size, builds its tables
 * and displays into a recording renderer. Each pixel carries its own x as red and y as green, so a
 * recorded colour tells which source pixel it came from. Endings of the run arrive as a
 * Termination exception, which the tests catch.
 */
#include "driver/scaling.h"

#include <gtest/gtest.h>

#include <tuple>

#include "pc/machine.h"
#include "support/files.h"
#include "support/termination.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::Rgb;

// Records every row handed over, its pixels as (red, green, blue) in column
// order, and can press a key while it takes one of them.
class RecordingRenderer : public RowRenderer {
 public:
  struct Row {
    int16_t y;
    std::vector<Rgb> pixels;
    // Lets EXPECT_EQ compare whole lists of rows, so a wrong row number fails as well as a wrong
    // pixel.
    bool operator==(const Row&) const = default;
  };
  explicit RecordingRenderer(int16_t width) : width_(width) {}
  void renderRow(int16_t y, const uint8_t* pixels) override {
    Row row{y, {}};
    for (int x = 0; x < width_; ++x) {
      // The bytes arrive as blue, green, red; picking them by index puts them in the order of Rgb,
      // so they compare directly with what pixelAt returns.
      const uint8_t* p = pixels + kBytesPerPixel * x;
      row.pixels.push_back({p[kPixelRed], p[kPixelGreen], p[kPixelBlue]});
    }
    rows.push_back(row);
    // The row just added is already counted, so pressAtRow counts from 1 and its default of 0
    // never matches. The key is pressed inside renderRow, before renderOutputRow polls for one.
    if (keyboard != nullptr && rows.size() == pressAtRow) keyboard->press('k');
  }
  std::vector<Row> rows;
  pc::ScriptedKeyboard* keyboard = nullptr;
  size_t pressAtRow = 0;

 private:
  int16_t width_;
};

class ScalingTest : public ::testing::Test {
 protected:
  // Opens a picture of the given size whose pixel (x, y) is (x, y, 7).
  void openPicture(int width, int height, uint16_t descriptor = 0x2018) {
    testing::writeFile(dir_.file("in.tga"), testing::targaFile(width, height, pixelAt, descriptor));
    handle_ = openInput(dir_.file("in.tga").c_str());
    ASSERT_GE(handle_, 0);
    input_ = std::make_unique<TargaInput>(services_, handle_, "in.tga");
    // The header has to be read before computeTargetSize, which takes the source width and height
    // from the input.
    input_->readTargaHeader();
    input_->allocateRowBuffer();
    scaling_ = std::make_unique<Scaling>(services_, *input_);
  }
  ~ScalingTest() override { closeFile(handle_); }

  static Rgb pixelAt(int x, int y) { return Rgb{uint8_t(x), uint8_t(y), 7}; }

  // Gives the message of the Termination that computeTargetSize throws, or an empty text when the
  // size is accepted.
  std::string fatalMessageOf(int16_t requestedWidth) {
    try {
      scaling_->computeTargetSize(requestedWidth);
    } catch (const Termination& ending) {
      return ending.message;
    }
    return "";
  }

  testing::TempDir dir_;
  std::unique_ptr<pc::Machine> machine_ = pc::Machine::forTest();
  // Declared after machine_, which it is built from, and before input_ and scaling_. Destruction
  // runs in reverse, so the Scaling goes before the input and services it refers to.
  Services services_{*machine_};
  int handle_ = -1;
  std::unique_ptr<TargaInput> input_;
  std::unique_ptr<Scaling> scaling_;
};

TEST_F(ScalingTest, TargetSizeFollowsTheRequestedWidth) {
  // 3 x 2 at width 4 gives 4 x 2 / 3 = 2 rows after truncation. The last case has exactly 1500
  // rows, the largest height that is accepted.
  struct Case {
    int sourceWidth, sourceHeight;
    int16_t requested;
    int16_t width, height;
  } cases[] = {
      {640, 480, 100, 100, 75},    {640, 480, 0, 640, 480}, {3, 2, 4, 4, 2},
      {1500, 1, 1, 1, 1},  // a height that comes out 0 keeps one row
      {200, 1500, 200, 200, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::make_tuple(c.sourceWidth, c.sourceHeight, c.requested)));
    // A header without pixels is enough, because only the two sizes are used.
    testing::writeFile(dir_.file("h.tga"), testing::targaHeader(c.sourceWidth, c.sourceHeight));
    int handle = openInput(dir_.file("h.tga").c_str());
    TargaInput input(services_, handle, "h.tga");
    input.readTargaHeader();
    Scaling scaling(services_, input);
    scaling.computeTargetSize(c.requested);
    EXPECT_EQ(scaling.targetWidth(), c.width);
    EXPECT_EQ(scaling.targetHeight(), c.height);
    closeFile(handle);
  }
}

TEST_F(ScalingTest, RefusesTargetsBeyondFifteenHundred) {
  openPicture(10, 20);
  EXPECT_EQ(fatalMessageOf(751), "Too tall!");  // 751 x 20 / 10 = 1502
  // 750 x 20 / 10 = 1500, which is just within the limit.
  EXPECT_EQ(fatalMessageOf(750), "");
  closeFile(handle_);
  // With no requested width the source width of 1501 is taken as it is, one too many. The same
  // picture at 1500 is accepted, with 1500 x 2 / 1501 = 1 row.
  testing::writeFile(dir_.file("wide.tga"), testing::targaHeader(1501, 2));
  handle_ = openInput(dir_.file("wide.tga").c_str());
  input_ = std::make_unique<TargaInput>(services_, handle_, "in.tga");
  input_->readTargaHeader();
  // Scaling keeps a reference to its input, so a new input needs a new Scaling.
  scaling_ = std::make_unique<Scaling>(services_, *input_);
  EXPECT_EQ(fatalMessageOf(0), "Too wide! Use -x1500 or less.");
  EXPECT_EQ(fatalMessageOf(1500), "");
}

TEST_F(ScalingTest, TablesPickNearestSourcePixels) {
  struct Case {
    int sourceWidth, sourceHeight;
    int16_t requested;
    std::vector<int16_t> rows;
    std::vector<uint16_t> columnOffsets;
  };
  // Worked by hand: row y is sourceHeight x y / targetHeight and column x
  // is sourceWidth x x / targetWidth, both truncated; the offset is 3 x the
  // column.
  const Case cases[] = {
      {3, 2, 4, {0, 1}, {0, 0, 3, 6}},            // 3 wide shown 4 wide, 2 rows high
      {5, 4, 0, {0, 1, 2, 3}, {0, 3, 6, 9, 12}},  // unscaled: both tables are the identity
      {9, 7, 5, {0, 2, 4}, {0, 3, 9, 15, 21}},    // reduced to 5 x 3: 14 / 3 is row 4, not 5
      {10, 8, 4, {0, 2, 5}, {0, 6, 15, 21}},      // reduced to 4 x 3: 8 / 3 is row 2, not 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::make_tuple(c.sourceWidth, c.sourceHeight, c.requested)));
    openPicture(c.sourceWidth, c.sourceHeight);
    scaling_->computeTargetSize(c.requested);
    scaling_->buildScalingTables();
    // The expected lists also state the size: 9 x 7 at width 5 has 5 x 7 / 9 = 3 rows, so three
    // row entries.
    ASSERT_EQ(scaling_->targetHeight(), static_cast<int16_t>(c.rows.size()));
    ASSERT_EQ(scaling_->targetWidth(), static_cast<int16_t>(c.columnOffsets.size()));
    std::vector<int16_t> rows;
    for (int16_t y = 0; y < scaling_->targetHeight(); ++y) rows.push_back(scaling_->sourceRow(y));
    std::vector<uint16_t> columns;
    for (int16_t x = 0; x < scaling_->targetWidth(); ++x) columns.push_back(scaling_->sourceColumnOffset(x));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(columns, c.columnOffsets);
    closeFile(handle_);
    // Keeps the destructor from passing the handle closed above to closeFile again.
    handle_ = -1;
  }
}

TEST_F(ScalingTest, RowsGoOutFromTheTopInColumnOrderFromEitherFileOrder) {
  // The expected rows are the same for both descriptors, since pixelAt numbers rows from the top
  // of the picture whichever row the file stores first.
  for (uint16_t descriptor : {uint16_t{0x2018}, uint16_t{0x0018}}) {
    SCOPED_TRACE(descriptor);
    openPicture(3, 2, descriptor);
    scaling_->computeTargetSize(0);
    scaling_->buildScalingTables();
    RecordingRenderer renderer(3);
    scaling_->displayImage(renderer);
    using R = RecordingRenderer::Row;
    EXPECT_EQ(renderer.rows,
              (std::vector<R>{{0, {{0, 0, 7}, {1, 0, 7}, {2, 0, 7}}}, {1, {{0, 1, 7}, {1, 1, 7}, {2, 1, 7}}}}));
    closeFile(handle_);
  }
}

TEST_F(ScalingTest, ScaledRowsHoldTheirSourceColumns) {
  openPicture(3, 2);
  scaling_->computeTargetSize(4);  // 3 x 2 shown 4 x 2: columns 0, 0, 1, 2
  scaling_->buildScalingTables();
  RecordingRenderer renderer(4);
  scaling_->displayImage(renderer);
  ASSERT_EQ(renderer.rows.size(), 2u);
  // The height stays 2, so output row 1 is source row 1 and green is 1 throughout, while red shows
  // the columns 0, 0, 1, 2.
  EXPECT_EQ(renderer.rows[1].pixels, (std::vector<Rgb>{{0, 1, 7}, {0, 1, 7}, {1, 1, 7}, {2, 1, 7}}));
}

TEST_F(ScalingTest, EnlargingReadsEachSourceRowOnce) {
  openPicture(2, 2);
  scaling_->computeTargetSize(4);  // 2 x 2 shown 4 x 4
  scaling_->buildScalingTables();
  RecordingRenderer renderer(4);
  scaling_->displayImage(renderer);
  // The four output rows map to source rows 0, 0, 1, 1, and a repeated row must not be read again.
  EXPECT_EQ(input_->rowsRead(), 2);
  ASSERT_EQ(renderer.rows.size(), 4u);
  EXPECT_EQ(renderer.rows[1].y, 1);  // output row 1 repeats picture row 0
  EXPECT_EQ(renderer.rows[1].pixels[0].green, 0);
  EXPECT_EQ(renderer.rows[2].pixels[0].green, 1);
}

TEST_F(ScalingTest, AKeyEndsTheRunOnlyWhenTheRowIsComplete) {
  openPicture(4, 3);
  scaling_->computeTargetSize(0);
  scaling_->buildScalingTables();
  RecordingRenderer renderer(4);
  renderer.keyboard = &static_cast<pc::ScriptedKeyboard&>(machine_->keyboard());
  renderer.pressAtRow = 2;  // while row 1 is rendered
  try {
    scaling_->displayImage(renderer);
    FAIL() << "the key did not end the run";
  } catch (const Termination& ending) {
    // A key press is an ordinary end of the run, so it has status 0 and is not fatal.
    EXPECT_FALSE(ending.fatal);
    EXPECT_EQ(ending.status, 0);
  }
  EXPECT_EQ(renderer.rows.size(), 2u);  // row 1 went to its end; row 2 never began
}

}  // namespace
}  // namespace verix
