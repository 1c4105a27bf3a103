// A rendered picture written as a GIF file and read back by giflib: the
// file's size and colour table are the run's, and every pixel's index is
// the one the renderer recorded in IndexRow for it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "display/display.h"
#include "driver/fixed_palettes.h"
#include "gif/gif_file_sink.h"
#include "gif/gif_stream.h"
#include "pc/machine.h"
#include "render/renderer.h"
#include "support/files.h"
#include "tests/test_files.h"

#ifdef VERIX_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace verix {
namespace {

// The waves run from 127 - 120 = 7 to 127 + 120 = 247, so red and green fit a uint8_t without
// wrapping. Blue is a ramp that wraps at 256: x = 100, y = 0 gives 300 % 256 = 44. The colour
// depends on x and y alone, so the order in which pixels are rendered does not change the picture.
testing::Rgb scenePixel(int x, int y) {
  return {uint8_t(127 + 120 * std::sin(x / 17.0 + y / 29.0)), uint8_t(127 + 120 * std::cos(x / 23.0 - y / 11.0)),
          uint8_t((x * 3 + y * 5) % 256)};
}

// An adaptive-looking palette: black, then random colours, some flagged.
void randomPalette(SharedTables& tables, int16_t size, unsigned seed) {
  std::mt19937 random(seed);
  tables.paletteSize = size;
  // Starts at 1, so entry 0 keeps the values the fresh SharedTables came with.
  for (int i = 1; i < size; ++i) {
    // The remainder keeps each component in 0 to 63, the six-bit range of a VGA palette register.
    tables.Palette.red[i] = static_cast<int16_t>(random() % 64);
    tables.Palette.green[i] = static_cast<int16_t>(random() % 64);
    tables.Palette.blue[i] = static_cast<int16_t>(random() % 64);
    // About one entry in three gets flag 1, the others 0.
    tables.OrphanFlags[i] = static_cast<int16_t>(random() % 3 == 0);
  }
}

TEST(RenderedGifTest, EveryPixelDecodesToTheIndexTheRendererRecorded) {
#ifndef VERIX_HAVE_GIFLIB
  GTEST_SKIP() << "giflib (libgif-dev) is not installed";
#else
  struct Case {
    const char* card;
    int16_t ditherMode;
    int16_t width, height;  // 400 x 300 is larger than the 360 x 480 of a card without 512 KB
  } cases[] = {{"vesa", 0, 150, 100}, {"vesa", 1, 150, 100}, {"vesa", 2, 211, 97}, {"paradise", 3, 150, 100},
               {"ati", 4, 120, 90},   {"oak", 6, 64, 48},    {"vga", 7, 400, 300}, {"vga", 2, 400, 300},
               {"vesa", -3, 70, 40},  {"vesa", 9, 70, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.card << " -d" << c.ditherMode << " " << c.width << "x" << c.height);
    SharedTables tables;
    tables.DitherMode = c.ditherMode;
    if (isFixedPaletteMode(c.ditherMode)) {
      buildFixedPalette(tables);
    } else {
      // The seed follows from the case, so a failing case repeats with the same palette: 150 wide
      // in mode 1 gives seed 151.
      randomPalette(tables, 200, static_cast<unsigned>(c.width + c.ditherMode));
    }
    auto machine = pc::Machine::forTest(pc::CardConfig{.name = c.card, .memoryKb = pc::defaultMemoryKb(c.card)});
    Services services(*machine);
    Display display(*machine, services);
    display.selectDisplayMode(c.width, c.height);
    // Runs once the palette is filled in, and before gifWrite is handed tables.GifColorMap.
    buildGifColorMap(tables);
    Renderer renderer(tables, display, c.width, c.height, true);
    renderer.renderPixel(0, 0, 0, 0, 0);

    testing::TempDir dir;
    const std::string path = dir.file("out.gif");
    int handle = openOutput(path.c_str());
    ASSERT_GE(handle, 0);
    std::vector<uint8_t> recorded;
    {
      // The block ends the sink's life before closeFile closes the handle it was given.
      GifFileSink sink(handle, path);
      gifWrite([&sink](std::span<const uint8_t> bytes) { sink.byteSink(bytes); }, c.width, c.height, 0, 8,
               tables.GifColorMap,
               [&](int16_t y) {
                 for (int16_t i = 0; i < c.width; ++i) {
                   // Even rows are rendered left to right and odd rows right to left: in row 1 of
                   // a picture 150 wide, i = 0 is column 149 and i = 149 is column 0.
                   int16_t column = y % 2 == 0 ? i : static_cast<int16_t>(c.width - 1 - i);
                   testing::Rgb p = scenePixel(column, y);
                   renderer.renderPixel(column, y, p.red, p.green, p.blue);
                 }
                 // The loop has rendered the whole row by now, so the copy kept for the comparison
                 // and the pointer returned to the writer both show finished indices.
                 recorded.insert(recorded.end(), renderer.IndexRow(), renderer.IndexRow() + c.width);
                 return renderer.IndexRow();
               });
      sink.finish();
    }
    // The file is finished and closed before giflib opens it by its path.
    closeFile(handle);

    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    // DGifSlurp reads the whole file into memory and fills SavedImages, which the checks on the
    // picture use.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, c.width);
    EXPECT_EQ(gif->SHeight, c.height);
    ASSERT_EQ(gif->ImageCount, 1);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);
    for (int i = 0; i < 256; ++i) {
      const GifColorType& entry = gif->SColorMap->Colors[i];
      ASSERT_EQ(entry.Red, tables.GifColorMap.red[i]) << i;
      ASSERT_EQ(entry.Green, tables.GifColorMap.green[i]) << i;
      ASSERT_EQ(entry.Blue, tables.GifColorMap.blue[i]) << i;
      // Entries past the palette must be black, for a random palette those from 200 to 255. The OR
      // of the three components is 0 only when each of them is 0.
      if (i >= tables.paletteSize) {
        ASSERT_EQ(entry.Red | entry.Green | entry.Blue, 0) << i;
      }
    }
    const SavedImage& image = gif->SavedImages[0];
    // Checked first, because the next line takes recorded.size() as the number of bytes to read
    // from RasterBits: 150 x 100 makes 15000.
    ASSERT_EQ(recorded.size(), static_cast<size_t>(c.width) * c.height);
    EXPECT_EQ(std::vector<uint8_t>(image.RasterBits, image.RasterBits + recorded.size()), recorded);
    DGifCloseFile(gif, &error);
  }
#endif
}

}  // namespace
}  // namespace verix
