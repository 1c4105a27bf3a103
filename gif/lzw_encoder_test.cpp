#include "gif/lzw_encoder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/termination.h"
#include "tests/heap_blocks.h"

namespace verix {
namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint8_t>;

// What the encoder wrote, and how much of it had been handed to the sink
// each time it asked for more pixels, by the number of pixels it had then.
struct Encoded {
  Bytes stream;
  std::vector<std::pair<size_t, size_t>> bytesAtAsk;
};

// Encodes `pixels`, handing them over in runs of `runLength` (rows, say).
Encoded encodeInRuns(const Pixels& pixels, size_t runLength, int16_t initialCodeWidth = 9) {
  LzwEncoder encoder;
  Encoded out;
  size_t next = 0;
  encoder.lzwEncode(
      initialCodeWidth,
      [&out](std::span<const uint8_t> bytes) { out.stream.insert(out.stream.end(), bytes.begin(), bytes.end()); },
      [&]() -> std::span<const uint8_t> {
        out.bytesAtAsk.emplace_back(next, out.stream.size());
        const size_t count = std::min(runLength, pixels.size() - next);
        next += count;
        return {pixels.data() + next - count, count};
      });
  return out;
}

Bytes encode(const Pixels& pixels, int16_t initialCodeWidth = 9) {
  return encodeInRuns(pixels, 1500, initialCodeWidth).stream;
}

// A stream of pixels for a table of cases.
struct NamedPixels {
  const char* name;
  Pixels pixels;
};

Pixels randomPixels(size_t count, int values, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pixel(0, values - 1);
  Pixels pixels(count);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(pixel(random));
  return pixels;
}

// The sizes of the data sub-blocks, and their bytes joined; `complete` is
// false when the sizes do not add up to the stream.
struct SubBlocks {
  std::vector<int> sizes;
  Bytes data;
  bool complete = true;
};

SubBlocks splitSubBlocks(const Bytes& stream) {
  SubBlocks blocks;
  size_t at = 0;
  while (at < stream.size()) {
    const int size = stream[at++];
    blocks.sizes.push_back(size);
    if (at + size > stream.size()) {
      blocks.complete = false;
      break;
    }
    blocks.data.insert(blocks.data.end(), stream.begin() + at, stream.begin() + at + size);
    at += size;
  }
  return blocks;
}

// A GIF LZW decoder of its own, written from the format: it reads each code
// at the width its own table size calls for, so a stream whose widths are
// wrong decodes to garbage. It also reports a string stored twice: the
// encoder stores a string only when it did not find it, so a string stored
// again is one the encoder failed to find, and its code stream is longer
// than it should be even though it decodes.
struct Code {
  int value;
  int width;
};

struct Decoded {
  std::vector<Code> codes;
  Pixels pixels;
  bool ended = false;  // the end code was read
  std::string error;
};

Decoded decodeLzw(const Bytes& data, int minimumCodeSize) {
  const int clear = 1 << minimumCodeSize;
  const int end = clear + 1;
  std::vector<std::vector<int>> table(clear);
  for (int i = 0; i < clear; ++i) table[i] = {i};
  // Each string stored since the last clear code, as the code of the
  // string it extends and the pixel it adds.
  std::set<std::pair<int, int>> stored;
  Decoded result;
  int width = minimumCodeSize + 1;
  int previous = -1;
  size_t bit = 0;
  while (bit + width <= data.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    result.codes.push_back({code, width});
    if (code == clear) {
      table.resize(clear + 2);
      stored.clear();
      width = minimumCodeSize + 1;
      previous = -1;
      continue;
    }
    if (code == end) {
      result.ended = true;
      return result;
    }
    std::vector<int> string;
    if (previous < 0) {
      if (code >= clear) {
        result.error = "first code after a clear is not a pixel";
        return result;
      }
      string = table[code];
    } else {
      const int size = static_cast<int>(table.size());
      if (code < size) {
        string = table[code];
      } else if (code == size) {
        string = table[previous];
        string.push_back(table[previous][0]);
      } else {
        result.error = "code " + std::to_string(code) + " beyond the table";
        return result;
      }
      if (size < 4096) {
        if (!stored.emplace(previous, string[0]).second) {
          result.error = "code " + std::to_string(size) + " stores a string that is in the table";
          return result;
        }
        std::vector<int> entry = table[previous];
        entry.push_back(string[0]);
        table.push_back(entry);
        if (static_cast<int>(table.size()) == (1 << width) && width < 12) ++width;
      }
    }
    for (int pixel : string) result.pixels.push_back(static_cast<uint8_t>(pixel));
    previous = code;
  }
  result.error = "no end code";
  return result;
}

TEST(LzwEncoderTest, WritesTheWorkedExamplesByteForByte) {
  struct Case {
    const char* name;
    Pixels pixels;
    Bytes expected;
  };
  const Case cases[] = {
      // Codes 256, 0, 257 at 9 bits.
      {"one pixel", {0}, {0x04, 0x00, 0x01, 0x04, 0x04}},
      // Codes 256, 0, 258, 0, 257 at 9 bits.
      {"four pixels", {0, 0, 0, 0}, {0x06, 0x00, 0x01, 0x08, 0x04, 0x10, 0x10}},
      // Codes 256, 257 at 9 bits, worked by hand: a valid empty stream.
      {"no pixels", {}, {0x03, 0x00, 0x03, 0x02}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.pixels), c.expected);
  }
}

// After every clear code, 255 data codes of 9 bits, 512 of 10, 1024 of 11
// and 2048 of 12; the 3839th finds the table full and is followed by a
// clear code still 12 bits wide.
int expectedWidth(int dataCodesSinceClear) {
  if (dataCodesSinceClear < 255) return 9;
  if (dataCodesSinceClear < 255 + 512) return 10;
  if (dataCodesSinceClear < 255 + 512 + 1024) return 11;
  return 12;
}
constexpr int kDataCodesPerTable = 255 + 512 + 1024 + 2048;

TEST(LzwEncoderTest, CodeWidthsClimbToTwelveAndFallBackAfterEachReset) {
  const NamedPixels cases[] = {
      {"random bytes: nearly every pair is a new string", randomPixels(30000, 256, 1)},
      {"four values: long strings", randomPixels(300000, 4, 2)},
  };
  for (const NamedPixels& c : cases) {
    SCOPED_TRACE(c.name);
    const SubBlocks blocks = splitSubBlocks(encode(c.pixels));
    ASSERT_TRUE(blocks.complete);
    const Decoded decoded = decodeLzw(blocks.data, 8);
    ASSERT_EQ(decoded.error, "");
    ASSERT_TRUE(decoded.ended);
    EXPECT_EQ(decoded.pixels, c.pixels);

    ASSERT_GE(decoded.codes.size(), 2u);
    EXPECT_EQ(decoded.codes.front().value, 256);
    EXPECT_EQ(decoded.codes.front().width, 9);
    int resets = 0;
    int sinceClear = 0;
    for (size_t i = 1; i + 1 < decoded.codes.size(); ++i) {
      const Code& code = decoded.codes[i];
      SCOPED_TRACE("code " + std::to_string(i) + ", data code " + std::to_string(sinceClear) + " since a clear");
      if (sinceClear == kDataCodesPerTable) {
        ASSERT_EQ(code.value, 256) << "the full table is reset";
        EXPECT_EQ(code.width, 12);
        ++resets;
        sinceClear = 0;
        continue;
      }
      ASSERT_NE(code.value, 256) << "a clear code before the table is full";
      ASSERT_EQ(code.width, expectedWidth(sinceClear));
      ++sinceClear;
    }
    EXPECT_EQ(decoded.codes.back().value, 257);
    EXPECT_GE(resets, 2);
  }
}

TEST(LzwEncoderTest, CutsTheDataIntoSubBlocksOf254Bytes) {
  // Pixels 0, 1, 2, ... make every pair a new string, so n pixels give
  // n + 2 codes of 9 bits: 223 pixels need 2025 bits (254 bytes), 224
  // pixels 2034 bits (255 bytes).
  auto ascending = [](int count) {
    Pixels pixels(count);
    for (int i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>(i % 256);
    return pixels;
  };
  struct Case {
    const char* name;
    Pixels pixels;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {"exactly 254 bytes: one full sub-block, no empty one", ascending(223), {254}},
      {"255 bytes", ascending(224), {254, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SubBlocks blocks = splitSubBlocks(encode(c.pixels));
    ASSERT_TRUE(blocks.complete);
    EXPECT_EQ(blocks.sizes, c.sizes);
    const Decoded decoded = decodeLzw(blocks.data, 8);
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.pixels, c.pixels);
  }

  const SubBlocks large = splitSubBlocks(encode(randomPixels(50000, 256, 3)));
  ASSERT_TRUE(large.complete);
  ASSERT_GE(large.sizes.size(), 3u);
  for (size_t i = 0; i + 1 < large.sizes.size(); ++i) ASSERT_EQ(large.sizes[i], 254) << "sub-block " << i;
  EXPECT_GE(large.sizes.back(), 1);
  EXPECT_LE(large.sizes.back(), 254);
}

// Handed over one pixel at a time, the encoder asks for each pixel after
// it has dealt with the one before: the order a pixel source per pixel
// sees. Runs of any length give the same stream, and at every ask the
// same bytes have reached the sink as at the ask for the same pixel one at
// a time, so a key abort between rows leaves the same file.
TEST(LzwEncoderTest, RunsOfAnyLengthGiveTheSameBytesAtTheSameMoments) {
  const NamedPixels cases[] = {
      {"random bytes: a reset every few thousand pixels", randomPixels(40000, 256, 5)},
      {"four values: long strings across the ends of runs", randomPixels(200000, 4, 6)},
  };
  for (const NamedPixels& c : cases) {
    SCOPED_TRACE(c.name);
    const Encoded onePerAsk = encodeInRuns(c.pixels, 1);
    ASSERT_EQ(onePerAsk.bytesAtAsk.size(), c.pixels.size() + 1) << "every pixel, then the end";
    for (size_t runLength : {2u, 7u, 254u, 1500u, 200000u}) {
      SCOPED_TRACE("runs of " + std::to_string(runLength));
      const Encoded inRuns = encodeInRuns(c.pixels, runLength);
      EXPECT_EQ(inRuns.stream, onePerAsk.stream);
      for (const auto& [pixelsSoFar, bytesSoFar] : inRuns.bytesAtAsk) {
        ASSERT_EQ(bytesSoFar, onePerAsk.bytesAtAsk[pixelsSoFar].second) << "after " << pixelsSoFar << " pixels";
      }
    }
    // Sub-blocks go out as soon as they are full, not only at the end.
    EXPECT_GT(onePerAsk.bytesAtAsk[c.pixels.size() / 2].second, 0u);

    // Pixel by pixel, the same bytes at the same moments.
    LzwEncoder encoder;
    Bytes stream;
    auto sink = [&stream](std::span<const uint8_t> bytes) { stream.insert(stream.end(), bytes.begin(), bytes.end()); };
    const ByteSink byteSink = sink;
    encoder.startImage(9, byteSink);
    for (size_t i = 0; i < c.pixels.size(); ++i) {
      ASSERT_EQ(stream.size(), onePerAsk.bytesAtAsk[i].second) << "before pixel " << i;
      LzwState image = encoder.imageState();
      encodePixel(image, c.pixels[i]);
      encoder.imageState() = image;
    }
    encoder.finishImage();
    EXPECT_EQ(stream, onePerAsk.stream);
  }
}

TEST(LzwEncoderTest, PixelByPixelAnImageWithoutPixelsIsAClearAndAnEndCode) {
  for (int16_t width : {3, 9}) {
    Bytes stream;
    auto sink = [&stream](std::span<const uint8_t> bytes) { stream.insert(stream.end(), bytes.begin(), bytes.end()); };
    const ByteSink byteSink = sink;
    LzwEncoder encoder;
    encoder.startImage(width, byteSink);
    encoder.finishImage();
    EXPECT_EQ(stream, encode({}, width)) << "width " << width;
  }
}

TEST(LzwEncoderTest, NarrowPixelsStartAtTheirOwnWidth) {
  // Two-colour pictures: minimum code size 2, clear code 4, first width 3.
  const Pixels pixels = randomPixels(20000, 2, 4);
  const SubBlocks blocks = splitSubBlocks(encode(pixels, 3));
  ASSERT_TRUE(blocks.complete);
  const Decoded decoded = decodeLzw(blocks.data, 2);
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.codes.front().value, 4);
  EXPECT_EQ(decoded.codes.front().width, 3);
  EXPECT_EQ(decoded.pixels, pixels);
}

TEST(LzwEncoderTest, WithoutRoomForItsTableItSaysSoBeforeAskingForPixels) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  // In a child that may map no more memory and has used up its heap in
  // small blocks, each holding the address of the one before; the last few
  // go back, room for the message but not for the table.
  constexpr size_t kHeapBlockBytes = 4096;
  constexpr int kBlocksGivenBack = 4;
  static_assert(kBlocksGivenBack * kHeapBlockBytes < kStringTableBytes);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{0, 0};
    setrlimit(RLIMIT_AS, &limit);
    void* last = testing::takeEveryBlock(kHeapBlockBytes);
    for (int i = 0; i < kBlocksGivenBack && last != nullptr; ++i) {
      void* before = *static_cast<void**>(last);
      std::free(last);
      last = before;
    }
    bool written = false, asked = false;
    try {
      LzwEncoder encoder;
      encoder.lzwEncode(
          9, [&written](std::span<const uint8_t>) { written = true; },
          [&asked]() -> std::span<const uint8_t> {
            asked = true;
            return {};
          });
    } catch (const Termination& ending) {
      _exit(ending.message != "Not enough memory." ? 2 : written || asked ? 3 : 0);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it encoded, 2: another message, 3: bytes or a pixel asked for first";
#endif
}

}  // namespace
}  // namespace verix
