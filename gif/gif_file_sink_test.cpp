/*
 * Checks the sink against real files: on /dev/full a failed write must surface as a Termination
 * with the right status and message, and on an ordinary file the bytes read back must equal those
 * handed over, whatever the piece sizes and with or without finish. Both tests feed a predictable
 * byte pattern through handOver and close the handle themselves, after the sink is gone.
 */
#include "gif/gif_file_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/termination.h"
#include "tests/test_files.h"

namespace verix {
namespace {

// Hands `bytes` to the sink in pieces of the given sizes, taken in turn.
void handOver(GifFileSink& sink, const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieceSizes) {
  size_t at = 0;
  for (size_t piece = 0; at < bytes.size(); ++piece) {
    // The sizes repeat, so the list must not be empty, and the last piece is cut to what is left:
    // 799 bytes at 255 go as 255, 255, 255 and 34.
    const size_t size = std::min(pieceSizes[piece % pieceSizes.size()], bytes.size() - at);
    sink.byteSink(std::span<const uint8_t>(bytes.data() + at, size));
    at += size;
  }
}

std::vector<uint8_t> countingBytes(int count) {
  std::vector<uint8_t> bytes(count);
  // 31 is odd, so any 256 bytes in a row all differ, and a lost or swapped piece shows up; i = 9
  // gives 279, stored as 23.
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 31);
  return bytes;
}

TEST(GifFileSinkTest, FailedWriteEndsTheRunNamingTheFile) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  struct Case {
    const char* name;
    int bytes;
  };
  const Case cases[] = {
      {"a small file fails when it is finished", 799},
      {"a large file fails while it is written", 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int handle = openOutput("/dev/full");
    ASSERT_GE(handle, 0);
    try {
      // Declared inside the try, so the sink is destroyed during unwinding, while the handle is
      // still open; its flush must not throw a second time.
      GifFileSink sink(handle, "/dev/full");
      handOver(sink, countingBytes(c.bytes), {255});
      sink.finish();
      ADD_FAILURE() << "the failed write went unnoticed";
    } catch (const Termination& ending) {
      EXPECT_EQ(ending.status, 1);
      EXPECT_TRUE(ending.fatal);
      EXPECT_EQ(ending.message, "Can't write /dev/full!");
    }
    closeFile(handle);
  }
}

TEST(GifFileSinkTest, BytesHandedOverReachTheFileEvenWithoutFinish) {
  testing::TempDir dir;
  const std::string path = dir.file("out.gif");
  const std::vector<uint8_t> expected = countingBytes(300000);
  struct Case {
    const char* name;
    std::vector<size_t> pieceSizes;
    bool finished;
  };
  const Case cases[] = {
      {"sub-blocks, finished", {255}, true},
      {"sub-blocks, ended early as by a key abort", {255}, false},
      {"pieces smaller and larger than the buffer", {1, 792, 70000, 2, 255}, true},
      {"one piece larger than the buffer, ended early", {300000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int handle = openOutput(path.c_str());
    ASSERT_GE(handle, 0);
    {
      // The block ends the sink's life before closeFile; in the unfinished cases only its
      // destructor writes the rest.
      GifFileSink sink(handle, path);
      handOver(sink, expected, c.pieceSizes);
      if (c.finished) sink.finish();
    }
    closeFile(handle);
    EXPECT_EQ(testing::readFile(path), expected);
  }
}

}  // namespace
}  // namespace verix
