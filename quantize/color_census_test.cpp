#include "quantize/color_census.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "quantize/color_map.h"
#include "quantize/quantizer_test_rig.h"
#include "support/termination.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::QuantizerRig;
using testing::Rgb;
using testing::sixBitPixel;

// The build step's progress: red r shows r x 100 / 63.
constexpr const char* kCountArrayProgress =
    "%  0%  1%  3%  4%  6%  7%  9% 11% 12% 14% 15% 17% 19% 20% 22% 23% 25% 26% 28% 30% 31% 33% 34% 36% 38% 39% 41%"
    " 42% 44% 46% 47% 49% 50% 52% 53% 55% 57% 58% 60% 61% 63% 65% 66% 68% 69% 71% 73% 74% 76% 77% 79% 80% 82% 84%"
    " 85% 87% 88% 90% 92% 93% 95% 96% 98%100";

// The first pixel's bytes of the row the rows give next.
std::vector<uint8_t> nextPixelBytes(QuantizerRig& rig) {
  std::vector<uint8_t> row(rig.rowBuffer.size());
  rig.rows().readNextRow(row.data());
  return std::vector<uint8_t>(row.begin(), row.begin() + 3);
}

TEST(ColorCensusTest, OneColourGivesOneRecordHoldingEveryPixel) {
  QuantizerRig rig(7, 5, [](int, int) { return Rgb{200, 100, 50}; });
  rig.takeCensus();
  EXPECT_EQ(rig.tables.distinctColors, 1);
  // Red 200 >> 2, green 100 >> 2, blue 50 >> 2, then 35 least significant byte first.
  const Block& records = rig.context().CountArray;
  ASSERT_EQ(records.size(), 7);
  EXPECT_EQ(std::vector<uint8_t>(records.data(), records.data() + 7), (std::vector<uint8_t>{50, 25, 12, 35, 0, 0, 0}));
  for (int r = 0; r <= 64; ++r) EXPECT_EQ(rig.census().RedIndex()[r], r <= 50 ? 0 : 1) << "entry " << r;
}

TEST(ColorCensusTest, ComponentsDifferingInTheirLowTwoBitsAreOneColour) {
  // Bytes (blue, green, red) = (255, 255, 255) and (252, 253, 254): both (63, 63, 63).
  QuantizerRig rig(2, 1, [](int x, int) { return x == 0 ? Rgb{255, 255, 255} : Rgb{254, 253, 252}; });
  rig.takeCensus();
  EXPECT_EQ(rig.tables.distinctColors, 1);
  EXPECT_EQ(rig.context().record(0), (ColorCount{63, 63, 63, 2}));
}

TEST(ColorCensusTest, PresenceMapMarksTheColourAtItsByteAndBit) {
  QuantizerRig rig(3, 2, [](int x, int y) {
    return Rgb{static_cast<uint8_t>(4 + x), 9, static_cast<uint8_t>(40 + y)};
  });
  rig.census().colorSensingPass();
  // (1, 2, 10): byte 1 x 512 + 2 x 8 + 1 = 529, bit value 4, nothing else.
  for (int32_t i = 0; i < kColorMapBytes; ++i) ASSERT_EQ(rig.PresenceMap[i], i == 529 ? 4 : 0) << "byte " << i;
  EXPECT_EQ(rig.tables.distinctColors, 1);
}

TEST(ColorCensusTest, RecordsStandInColourOrderWithTheirRedSlices) {
  // Three colours of red 5 and two of red 7, the pixels out of order.
  const Rgb pixels[] = {sixBitPixel(7, 1, 0), sixBitPixel(5, 9, 3), sixBitPixel(5, 0, 63),
                        sixBitPixel(7, 0, 2), sixBitPixel(5, 9, 2), sixBitPixel(5, 9, 3)};
  QuantizerRig rig(3, 2, [&](int x, int y) { return pixels[y * 3 + x]; });
  rig.takeCensus();
  EXPECT_EQ(rig.records(),
            (std::vector<ColorCount>{{5, 0, 63, 1}, {5, 9, 2, 1}, {5, 9, 3, 2}, {7, 0, 2, 1}, {7, 1, 0, 1}}));
  const RedIndexTable& index = rig.census().RedIndex();
  for (int r = 0; r <= 64; ++r) {
    int expected = r <= 5 ? 0 : r <= 7 ? 3 : 5;
    EXPECT_EQ(index[r], expected) << "entry " << r;
  }
}

TEST(ColorCensusTest, CountsEveryPixelOfAManyColouredPicture) {
  // Runs, alternating pixels and lone pixels, checked against a plain tally;
  // each kind of row comes both after a row of runs and after one where
  // the colour changes at every pixel.
  auto pixel = [](int x, int y) {
    if (y % 4 == 0) return Rgb{static_cast<uint8_t>(x / 4 * 16), 80, 3};
    if (y % 4 == 1) return Rgb{static_cast<uint8_t>(x / 5 * 16), 80, 3};
    if (y % 4 == 2) return x % 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
    return Rgb{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(x * y), static_cast<uint8_t>(x ^ y)};
  };
  constexpr int kWidth = 37, kHeight = 23;
  std::map<std::tuple<int, int, int>, int32_t> tally;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb p = pixel(x, y);
      ++tally[{p.red >> 2, p.green >> 2, p.blue >> 2}];
    }
  }
  std::vector<ColorCount> expected;
  for (const auto& [color, count] : tally) {
    auto [r, g, b] = color;
    expected.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), count});
  }

  QuantizerRig rig(kWidth, kHeight, pixel);
  rig.takeCensus();
  EXPECT_EQ(rig.tables.distinctColors, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(rig.records(), expected);
  for (const ColorCount& c : expected) {
    SCOPED_TRACE(::testing::Message() << int{c.red} << "," << int{c.green} << "," << int{c.blue});
    int32_t found = rig.census().findColorRecord(c.red, c.green, c.blue);
    EXPECT_EQ(rig.context().record(found), c);
  }
}

TEST(ColorCensusTest, CountsEveryPixelOfAPictureOfNearlyEveryColour) {
  // 100000 colours, each in two pixels, the second time in the other half.
  constexpr int kWidth = 500, kHeight = 400, kColors = kWidth * kHeight / 2;
  auto pixel = [](int x, int y) {
    const int c = (y * kWidth + x) % kColors * 2 + 1;  // odd keys, spread over the whole space
    return sixBitPixel(c >> 12 & 63, c >> 6 & 63, c & 63);
  };
  QuantizerRig rig(kWidth, kHeight, pixel);
  rig.takeCensus();
  ASSERT_EQ(rig.tables.distinctColors, kColors);
  const std::vector<ColorCount> records = rig.records();
  for (int i = 0; i < kColors; ++i) {
    const int c = i * 2 + 1;
    ASSERT_EQ(records[i], (ColorCount{uint8_t(c >> 12), uint8_t(c >> 6 & 63), uint8_t(c & 63), 2})) << "record " << i;
  }
}

TEST(ColorCensusTest, FindColorRecordEndsTheRunForAColourWithoutRecord) {
  // Red 5: three records; red 9: one; red 6: none.
  const Rgb pixels[] = {sixBitPixel(5, 1, 1), sixBitPixel(5, 2, 2), sixBitPixel(5, 3, 3), sixBitPixel(9, 4, 4)};
  QuantizerRig rig(4, 1, [&](int x, int) { return pixels[x]; });
  rig.takeCensus();
  EXPECT_EQ(rig.census().findColorRecord(9, 4, 4), 3);  // a slice of one record
  EXPECT_EQ(rig.census().findColorRecord(5, 3, 3), 2);
  struct Case {
    int16_t red, green, blue;
  } missing[] = {{6, 0, 0}, {9, 4, 5}, {9, 3, 63}, {5, 2, 3}, {5, 0, 0}, {5, 63, 63}, {0, 0, 0}, {63, 63, 63}};
  for (const Case& c : missing) {
    SCOPED_TRACE(::testing::Message() << c.red << "," << c.green << "," << c.blue);
    try {
      rig.census().findColorRecord(c.red, c.green, c.blue);
      ADD_FAILURE() << "found a colour that has no record";
    } catch (const Termination& end) {
      EXPECT_EQ(end.status, 1);
      EXPECT_TRUE(end.fatal);
      EXPECT_EQ(end.message, "Cant find color!");
    }
  }
}

TEST(ColorCensusTest, AColourNewToPassTwoEndsTheRun) {
  QuantizerRig rig(2, 2, [](int, int) { return Rgb{10, 20, 30}; });
  rig.census().colorSensingPass();
  rig.census().buildCountArray();
  // The file changes between the passes: the same rows read the new bytes.
  rig.rows().replaceFile(testing::targaFile(2, 2, [](int x, int y) {
    return x == 1 && y == 1 ? Rgb{11, 200, 30} : Rgb{10, 20, 30};
  }));
  try {
    rig.census().imageEvaluationPass();
    ADD_FAILURE() << "pass 2 counted a colour that pass 1 never saw";
  } catch (const Termination& end) {
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.message, "Cant find color!");
  }
}

TEST(ColorCensusTest, AColourNewToPassTwoEndsThePassAtItsRow) {
  // Rows of one colour and rows where it changes at every pixel, so that
  // each row comes after one of either kind; the new colour at either end
  // of a row and inside it.
  constexpr int kWidth = 8, kHeight = 5;
  const bool changing[kHeight] = {true, false, false, true, false};
  auto pixel = [&](int x, int y) { return changing[y] && x % 2 ? sixBitPixel(1, 2, 3) : sixBitPixel(4, 5, 6); };
  const std::string progress[kHeight] = {"%  0", "% 25", "% 50", "% 75", "%100"};
  struct Case {
    int x, y;
  } cases[] = {{3, 0}, {0, 1}, {7, 1}, {0, 2}, {7, 2}, {4, 3}, {0, 4}, {7, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "new colour at " << c.x << "," << c.y);
    QuantizerRig rig(kWidth, kHeight, pixel);
    rig.census().colorSensingPass();
    rig.census().buildCountArray();
    const long polls = rig.keyboard().polls();
    rig.rows().replaceFile(testing::targaFile(
        kWidth, kHeight, [&](int x, int y) { return x == c.x && y == c.y ? sixBitPixel(9, 9, 9) : pixel(x, y); }));
    const std::string before = rig.console();
    try {
      rig.census().imageEvaluationPass();
      ADD_FAILURE() << "pass 2 counted a colour that pass 1 never saw";
    } catch (const Termination& end) {
      EXPECT_EQ(end.message, "Cant find color!");
    }
    std::string shown = " * Pass 2, Image Evaluation: ";
    for (int k = 0; k <= c.y; ++k) shown += progress[k];
    EXPECT_EQ(rig.console().substr(before.size()), shown);
    EXPECT_EQ(rig.keyboard().polls() - polls, c.y) << "a poll after each row before it";
  }
}

TEST(ColorCensusTest, AColourGoneInPassTwoEndsTheRun) {
  // Two rows of one pixel; cut to its header before pass 2, the file gives
  // nothing, and both rows keep the second row's colour from pass 1.
  QuantizerRig rig(1, 2, [](int, int y) { return y == 0 ? Rgb{10, 20, 30} : Rgb{200, 20, 30}; });
  rig.census().colorSensingPass();
  rig.census().buildCountArray();
  rig.rows().replaceFile(testing::targaHeader(1, 2));
  try {
    rig.census().imageEvaluationPass();
    ADD_FAILURE() << "pass 2 left a colour of pass 1 without pixels";
  } catch (const Termination& end) {
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.message, "Cant find color!");
  }
}

TEST(ColorCensusTest, AShortFileRepeatsWhatTheRowBufferHeld) {
  // Three rows of two pixels announced, one and a half in the file: row 1
  // gets its first pixel from the file and keeps row 0's second; row 2 reads
  // nothing and is row 1 again.
  std::vector<uint8_t> file = testing::targaHeader(2, 3);
  const std::vector<uint8_t> pixels = {0, 0, 4, /**/ 0, 0, 8, /**/ 0, 0, 12};  // red 1, 2, 3
  file.insert(file.end(), pixels.begin(), pixels.end());
  QuantizerRig rig(2, 3, file);
  rig.takeCensus();
  EXPECT_EQ(rig.records(), (std::vector<ColorCount>{{1, 0, 0, 1}, {2, 0, 0, 3}, {3, 0, 0, 2}}));
}

TEST(ColorCensusTest, BothPassesLeaveTheInputAtTheFirstPixelRow) {
  QuantizerRig rig(2, 2, [](int x, int y) { return Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 77}; });
  const std::vector<uint8_t> firstPixel = {77, 0, 0};  // blue, green, red
  rig.census().colorSensingPass();
  EXPECT_EQ(nextPixelBytes(rig), firstPixel);
  rig.rows().rewindRows();
  rig.census().buildCountArray();
  rig.census().imageEvaluationPass();
  EXPECT_EQ(nextPixelBytes(rig), firstPixel);
}

TEST(ColorCensusTest, ConsoleShowsEachStepWithItsProgressFields) {
  struct Case {
    int height;
    std::string text;
  } cases[] = {
      {3, std::string("\n * Pass 1, Color Sensing: %  0% 50%100Done!\n * Building Count Array: ") +
              kCountArrayProgress + "Done!\n * Pass 2, Image Evaluation: %  0% 50%100Done!\n"},
      // One row: each pass starts its display with 0, which is an update.
      {1, std::string("\n * Pass 1, Color Sensing: %100%100Done!\n * Building Count Array: ") + kCountArrayProgress +
              "Done!\n * Pass 2, Image Evaluation: %  0%  0Done!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    QuantizerRig rig(4, c.height, [](int x, int y) {
      return Rgb{static_cast<uint8_t>(x * 40), 0, static_cast<uint8_t>(y)};
    });
    rig.takeCensus();
    EXPECT_EQ(rig.console(), c.text);
    EXPECT_EQ(rig.keyboard().polls(), 2 * c.height);  // once after every row of each pass
  }
}

TEST(ColorCensusTest, AWaitingKeyEndsThePassAfterTheCurrentRow) {
  const std::string pass1 = "\n * Pass 1, Color Sensing: ";
  const std::string pass2 = pass1 + "%  0% 25% 50% 75%100Done!\n * Building Count Array: " + kCountArrayProgress +
                            "Done!\n * Pass 2, Image Evaluation: ";
  struct Case {
    std::optional<long> keyAtPoll;  // none: a key is waiting from the start
    std::string text;
  } cases[] = {
      {std::nullopt, pass1 + "%  0"},
      {2, pass1 + "%  0% 25% 50"},
      {4, pass1 + "%  0% 25% 50% 75%100"},  // after the last row, before "Done!"
      {5, pass2 + "%  0"},
      {9, pass2 + "%  0% 25% 50% 75%100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QuantizerRig rig(
        3, 5,
        [](int x, int y) {
          return Rgb{static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 50), 0};
        },
        c.keyAtPoll);
    if (!c.keyAtPoll) {
      rig.keyboard().press('x');
      rig.keyboard().press('y');
    }
    try {
      rig.takeCensus();
      ADD_FAILURE() << "the census ran on with a key waiting";
    } catch (const Termination& end) {
      EXPECT_EQ(end.status, 0);
      EXPECT_FALSE(end.fatal);
    }
    EXPECT_EQ(rig.console(), c.text);
    EXPECT_EQ(rig.keyboard().keysLeft(), 0u);  // no keystroke left behind
  }
}

TEST(ColorCensusTest, ALargePictureIsCountedInPassOneAndPassTwoShowsTheSameRows) {
  // 1024 x 1024 pixels, the fewest that pass 1 counts as it reads: runs in
  // half the rows, a colour at every pixel in the rest.
  constexpr int kSide = 1024;
  auto pixel = [](int x, int y) {
    const int key = y % 2 ? (x * 977 + y * 131) % 40000 * 6 : x / 16 * 64 + y % 64;
    return sixBitPixel(key >> 12 & 63, key >> 6 & 63, key & 63);
  };
  std::vector<int32_t> tally(kChannelLevels * kChannelLevels * kChannelLevels, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const Rgb p = pixel(x, y);
      ++tally[colorKey(p.red >> 2, p.green >> 2, p.blue >> 2)];
    }
  }
  std::vector<ColorCount> expected;
  for (int32_t key = 0; key < static_cast<int32_t>(tally.size()); ++key) {
    if (tally[key] > 0) {
      expected.push_back(
          {static_cast<uint8_t>(keyRed(key)), static_cast<uint8_t>(keyGreen(key)), static_cast<uint8_t>(keyBlue(key)),
           tally[key]});
    }
  }
  const std::vector<uint8_t> file = testing::targaFile(kSide, kSide, pixel);
  {
    QuantizerRig rig(kSide, kSide, file);
    rig.takeCensus();
    EXPECT_EQ(rig.records(), expected);
    EXPECT_EQ(rig.keyboard().polls(), 2 * kSide);  // once after every row of each pass
  }
  // A key at the same row of either pass leaves the same progress.
  constexpr int kRow = 700;
  QuantizerRig inPassOne(kSide, kSide, file, kRow);
  QuantizerRig inPassTwo(kSide, kSide, file, kSide + kRow);
  for (QuantizerRig* rig : {&inPassOne, &inPassTwo}) {
    try {
      rig->takeCensus();
      ADD_FAILURE() << "the census ran on with a key waiting";
    } catch (const Termination& end) {
      EXPECT_EQ(end.status, 0);
    }
  }
  const std::string pass1 = "\n * Pass 1, Color Sensing: ";
  const std::string pass2 = " * Pass 2, Image Evaluation: ";
  ASSERT_EQ(inPassOne.console().rfind(pass1, 0), 0u);
  const std::string rows = inPassOne.console().substr(pass1.size());
  const std::string& shown = inPassTwo.console();
  ASSERT_GE(shown.size(), pass2.size() + rows.size());
  EXPECT_EQ(shown.substr(shown.size() - rows.size() - pass2.size()), pass2 + rows);
}

TEST(ColorCensusTest, RealPhotographsAreCountedPixelForPixel) {
  const std::filesystem::path photos = testing::corpusDir() / "photos";
  if (!std::filesystem::is_directory(photos)) GTEST_SKIP() << testing::noCorpus(testing::corpusDir());
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(photos)) {
    if (entry.path().extension() == ".tga") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<uint8_t> bytes = testing::readFile(file.string());
    ASSERT_GT(bytes.size(), 18u);
    const int width = bytes[12] | bytes[13] << 8, height = bytes[14] | bytes[15] << 8;
    ASSERT_EQ(bytes.size(), 18u + 3u * width * height) << "a plain 24-bit picture";
    std::vector<int32_t> tally(kChannelLevels * kChannelLevels * kChannelLevels, 0);
    for (size_t i = 18; i < bytes.size(); i += 3)
      ++tally[colorKey(bytes[i + 2] >> 2, bytes[i + 1] >> 2, bytes[i] >> 2)];
    std::vector<ColorCount> expected;
    for (int32_t key = 0; key < static_cast<int32_t>(tally.size()); ++key) {
      if (tally[key] > 0) {
        expected.push_back({static_cast<uint8_t>(key >> 12), static_cast<uint8_t>(key >> 6 & 63),
                            static_cast<uint8_t>(key & 63), tally[key]});
      }
    }

    QuantizerRig rig(width, height, bytes);
    rig.takeCensus();
    EXPECT_EQ(rig.records(), expected);

    // The rest of the way: at most 3000 kept, and the palette takes its
    // colours from them in the order they were walked.
    rig.pruning().pruneCountArray();
    rig.pruning().sortCountArray();
    rig.division().divideColorSpace();
    EXPECT_LE(rig.tables.distinctColors, 3000);
    EXPECT_GE(rig.tables.paletteSize, 2);
    EXPECT_LE(rig.tables.paletteSize, 255);
    const std::vector<ColorCount> kept = rig.records();
    size_t walked = 0;
    for (int entry = 1; entry < rig.tables.paletteSize; ++entry) {
      auto same = [&](const ColorCount& c) {
        return c.red == rig.tables.Palette.red[entry] && c.green == rig.tables.Palette.green[entry] &&
               c.blue == rig.tables.Palette.blue[entry];
      };
      auto at = std::find_if(kept.begin() + walked, kept.end(), same);
      ASSERT_NE(at, kept.end()) << "entry " << entry << " is no kept colour after the previous entry's";
      walked = at - kept.begin() + 1;
    }
  }
}

}  // namespace
}  // namespace verix
