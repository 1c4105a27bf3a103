// Whole runs of verix and verix-pc: the messages of a run in order, the key
// aborts, write failures, and GIF files read back by an independent decoder.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string_view>

#include "tests/run_program.h"
#include "tests/test_files.h"

#ifdef VERIX_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace verix {
namespace {

using testing::Rgb;
using testing::runProgram;

const std::string kVerix = VERIX_BINARY;
const std::string kVerixPc = VERIX_PC_BINARY;

// Whether `text` is exactly "N colors to M colors.\n", the rest of the
// summary line.
bool isColourSummary(std::string_view text) {
  auto number = [&text] {
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    text.remove_prefix(digits);
    return digits > 0;
  };
  auto word = [&text](std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
  };
  return number() && word(" colors to ") && number() && word(" colors.\n") && text.empty();
}

// A small scene with smooth shading: many colours, as a photograph has.
Rgb shaded(int x, int y) {
  double fx = x / 37.0, fy = y / 23.0;
  return Rgb{uint8_t(127 + 120 * std::sin(fx + fy)), uint8_t(127 + 120 * std::cos(fx * 0.7 - fy)),
             uint8_t(127 + 120 * std::sin(fx * fy * 0.2))};
}

// The 6-bit colour number i as 8-bit bytes.
Rgb sixBitColor(int i) {
  return Rgb{uint8_t(((i >> 12) & 63) << 2), uint8_t(((i >> 6) & 63) << 2), uint8_t((i & 63) << 2)};
}

class FullRunTest : public ::testing::Test {
 protected:
  std::string picture(const std::string& name, int width, int height, Rgb (*pixel)(int, int)) {
    testing::writeFile(dir_.file(name), testing::targaFile(width, height, pixel));
    return dir_.file(name);
  }
  testing::TempDir dir_;
};

TEST_F(FullRunTest, AnAdaptiveRunPrintsItsStepsInOrder) {
  const std::string input = picture("scene.tga", 120, 90, shaded);
  auto result = runProgram(kVerix, {input, "-d1"});
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string steps[] = {
      "  Input " + input + "\n  Dither 1\n",
      "\n * Processing TARGA file " + input + "\n",
      " * Image size is 120x90.\n",
      "\n * Pass 1, Color Sensing: %  0%  1%  2%",
      "%100Done!\n * Building Count Array: %  0%  1%  3%",
      "%100Done!\n * Pass 2, Image Evaluation: %  0%  1%  2%",
      "%100Done!\n * Sorting.\n * Dividing Color Space: %  0",
      "Done!\nDisplay detected: (G) VESA Standard SVGA Adapter, with >= 512K RAM\n",
      "\n\n * Reduced ",
  };
  size_t at = 0;
  for (const std::string& step : steps) {
    size_t found = result.output.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\nin:\n" << result.output;
    at = found + step.size();
  }
  EXPECT_TRUE(isColourSummary(result.output.substr(at))) << result.output.substr(at);
}

TEST_F(FullRunTest, TheSummaryCountsTheColoursThatPruningKept) {
  // 3001 colours: 500 of one pixel, the rest of three or more. The first
  // sweep drops the 500 and the second, at threshold 2, drops nothing.
  struct Layout {
    static Rgb pixel(int x, int y) {
      int n = y * 100 + x;  // 2501 colours x 3 pixels, then 500 single pixels
      return n < 2501 * 3 ? sixBitColor(n / 3) : n < 2501 * 3 + 500 ? sixBitColor(2501 + n - 2501 * 3) : sixBitColor(0);
    }
  };
  const std::string input = picture("pruned.tga", 100, 81, Layout::pixel);
  auto result = runProgram(kVerix, {input, "-d0"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("\n\n * Reduced 2501 colors to "), std::string::npos) << result.output;

  // A few colours fit the palette whole: black, then every colour itself.
  struct Few {
    static Rgb pixel(int x, int) { return sixBitColor(1 + x % 40); }
  };
  auto few = runProgram(kVerix, {picture("few.tga", 80, 10, Few::pixel)});
  EXPECT_NE(few.output.find("\n\n * Reduced 40 colors to 41 colors.\n"), std::string::npos) << few.output;
}

TEST_F(FullRunTest, FixedModesReportAllSixBitColours) {
  const std::string input = picture("scene.tga", 64, 48, shaded);
  const std::pair<const char*, const char*> modes[] = {
      {"-d3", "256"}, {"-d4", "16"}, {"-d5", "16"}, {"-d6", "8"}, {"-d7", "2"}};
  for (const auto& [mode, size] : modes) {
    SCOPED_TRACE(mode);
    auto result = runProgram(kVerix, {input, mode});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.substr(result.output.rfind("\n\n * Reduced")),
              std::string("\n\n * Reduced 262144 colors to ") + size + " colors.\n");
  }
}

TEST_F(FullRunTest, AKeyDuringTheFirstPassEndsTheRunAfterItsRow) {
  if (testing::PseudoTerminal().fd() < 0) GTEST_SKIP() << "needs a pseudo-terminal";
  const std::string input = picture("scene.tga", 50, 40, shaded);
  testing::Streams streams;
  streams.terminalInput = true;
  streams.typed = " ";  // typed before the run begins: there at the first poll
  auto result = runProgram(kVerix, {input}, streams);
  EXPECT_EQ(result.status, 0);
  // The first row's update, then nothing: no count array, no summary.
  EXPECT_EQ(result.output, "  Input " + input + "\n\n * Processing TARGA file " + input +
                               "\n * Image size is 50x40.\n\n * Pass 1, Color Sensing: %  0");
}

TEST_F(FullRunTest, AFailedWriteIsNeverASuccess) {
  const std::string input = picture("scene.tga", 64, 48, shaded);
  auto result = runProgram(kVerix, {input, "-d3", "-o/dev/full"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "  Input " + input + "\n  Dither 3\n  Output /dev/full\n\n * Processing TARGA file " +
                               input + "\n * Creating GIF file /dev/full.\n * Image size is 64x48.\n" +
                               "Display detected: (G) VESA Standard SVGA Adapter, with >= 512K RAM\n" +
                               testing::fatalBanner("Can't write /dev/full!"));
}

TEST_F(FullRunTest, AKeyDuringRowTenLeavesTheFinishedSubBlocksInTheFile) {
  const std::string input = picture("scene.tga", 300, 40, shaded);
  const std::string whole = dir_.file("whole.gif"), cut = dir_.file("cut.gif");
  ASSERT_EQ(runProgram(kVerixPc, {"--", input, "-d3", "-o" + whole}).status, 0);
  // An older, longer file of that name keeps none of its bytes.
  testing::writeFile(cut, std::vector<uint8_t>(testing::readFile(whole).size() + 4096, 0xA5));
  // In a fixed mode the only polls are those after each output row.
  auto result = runProgram(kVerixPc, {"--key-at=10", "--", input, "-d3", "-o" + cut});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.find("Created GIF file"), std::string::npos);
  EXPECT_EQ(result.output.find("Reduced"), std::string::npos);
  std::vector<uint8_t> wholeBytes = testing::readFile(whole), cutBytes = testing::readFile(cut);
  constexpr size_t kBeforeImageData = 13 + 768 + 10 + 1;  // header, colour table, descriptor, code size
  ASSERT_GT(cutBytes.size(), kBeforeImageData);
  ASSERT_LT(cutBytes.size(), wholeBytes.size());
  // Only whole sub-blocks of 254 bytes, each behind its count...
  EXPECT_EQ((cutBytes.size() - kBeforeImageData) % 255, 0u);
  for (size_t at = kBeforeImageData; at < cutBytes.size(); at += 255) EXPECT_EQ(cutBytes[at], 254) << at;
  // ...and every byte the same as in the finished file.
  EXPECT_TRUE(std::equal(cutBytes.begin(), cutBytes.end(), wholeBytes.begin()));
  // Ten rows of 300 pixels compress to more than one sub-block, eleven to
  // fewer than the whole file's.
  EXPECT_GT(cutBytes.size(), kBeforeImageData + 255);
}

#ifdef VERIX_HAVE_GIFLIB
using testing::Ppm;
using testing::readPpm;

// For pictures that fit the screen, the file's pixel is the screen's: the
// colour table entry of its index is the DAC entry the screen shows.
TEST_F(FullRunTest, GifFilesDecodeToThePictureOnTheScreen) {
  const std::string input = picture("scene.tga", 150, 100, shaded);
  struct Case {
    std::string card;
    std::string mode;
  } cases[] = {{"vesa", "-d0"},      {"vesa", "-d1"}, {"vesa", "-d2"},  {"paradise", "-d3"},
               {"tseng4000", "-d5"}, {"vga", "-d7"},  {"vega", "-d-1"}, {"ati", "-d9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card + " " + c.mode);
    const std::string gif = dir_.file("out.gif"), shot = dir_.file("shot.ppm");
    auto result = runProgram(kVerixPc, {"--card=" + c.card, "--screenshot=" + shot, "--", input, c.mode, "-o" + gif});
    ASSERT_EQ(result.status, 0) << result.output;
    int paletteSize = 0;
    ASSERT_EQ(
        std::sscanf(result.output.substr(result.output.rfind(" colors to ")).c_str(), " colors to %d", &paletteSize),
        1);

    int error = 0;
    GifFileType* file = DGifOpenFileName(gif.c_str(), &error);
    ASSERT_NE(file, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
    EXPECT_EQ(file->SWidth, 150);
    EXPECT_EQ(file->SHeight, 100);
    ASSERT_EQ(file->ImageCount, 1);
    ASSERT_NE(file->SColorMap, nullptr);
    ASSERT_EQ(file->SColorMap->ColorCount, 256);
    for (int i = paletteSize; i < 256; ++i) {
      const GifColorType& entry = file->SColorMap->Colors[i];
      ASSERT_EQ(entry.Red | entry.Green | entry.Blue, 0) << "entry " << i << " behind the palette";
    }
    Ppm screen = readPpm(shot);
    ASSERT_GE(screen.width, 150);
    ASSERT_GE(screen.height, 100);
    const SavedImage& image = file->SavedImages[0];
    int mismatches = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 150; ++x) {
        uint8_t index = image.RasterBits[y * 150 + x];
        EXPECT_LT(index, paletteSize);
        const GifColorType& color = file->SColorMap->Colors[index];
        const uint8_t* shown = &screen.rgb[3 * (y * screen.width + x)];
        mismatches += color.Red != shown[0] || color.Green != shown[1] || color.Blue != shown[2];
      }
    }
    EXPECT_EQ(mismatches, 0);
    DGifCloseFile(file, &error);
  }
}

// Red across, green down, each 6-bit colour a 16 x 12 block: every colour
// has the same count, so no pruning sweep can tell them apart. They are all kept, and the division
// gives the picture a full palette.
TEST_F(FullRunTest, ASmoothGradientKeepsItsColours) {
  constexpr int kWidth = 1024, kHeight = 768;
  const std::string input = picture("gradient.tga", kWidth, kHeight, [](int x, int y) {
    return Rgb{uint8_t(x / 4), uint8_t(y / 3), 0};
  });
  const std::string gif = dir_.file("gradient.gif");
  auto result = runProgram(kVerix, {input, "-o" + gif});
  ASSERT_EQ(result.status, 0) << result.output;
  int paletteSize = 0;
  ASSERT_EQ(
      std::sscanf(result.output.substr(result.output.rfind(" colors to ")).c_str(), " colors to %d", &paletteSize), 1);
  EXPECT_GT(paletteSize, 200);

  int error = 0;
  GifFileType* file = DGifOpenFileName(gif.c_str(), &error);
  ASSERT_NE(file, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
  ASSERT_EQ(file->ImageCount, 1);
  const SavedImage& image = file->SavedImages[0];
  // Dithering keeps the colour of every small block of pixels, not of each
  // pixel: compare the blocks' means.
  constexpr int kBlock = 8;
  int worst = 0;
  for (int top = 0; top < kHeight; top += kBlock) {
    for (int left = 0; left < kWidth; left += kBlock) {
      int red = 0, green = 0, blue = 0;
      for (int y = top; y < top + kBlock; ++y) {
        for (int x = left; x < left + kBlock; ++x) {
          const GifColorType& color = file->SColorMap->Colors[image.RasterBits[y * kWidth + x]];
          red += color.Red - x / 4;
          green += color.Green - y / 3;
          blue += color.Blue;
        }
      }
      for (int sum : {red, green, blue}) worst = std::max(worst, std::abs(sum) / (kBlock * kBlock));
    }
  }
  DGifCloseFile(file, &error);
  // 6 bits a channel lose up to 3 of 255 levels; the dither adds a few more.
  EXPECT_LE(worst, 8) << "levels of 255 in an 8 x 8 block";
}
#endif

}  // namespace
}  // namespace verix
