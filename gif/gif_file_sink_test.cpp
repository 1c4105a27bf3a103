#include "gif/gif_file_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/termination.h"
#include "tests/test_files.h"

namespace verix {
namespace {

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
      GifFileSink sink(handle, "/dev/full");
      for (int i = 0; i < c.bytes; ++i) sink.byteSink(static_cast<uint8_t>(i));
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
  std::vector<uint8_t> expected;
  for (int i = 0; i < 100000; ++i) expected.push_back(static_cast<uint8_t>(i * 31));

  for (bool finished : {true, false}) {
    SCOPED_TRACE(finished ? "finished" : "ended early, as by a key abort");
    const int handle = openOutput(path.c_str());
    ASSERT_GE(handle, 0);
    {
      GifFileSink sink(handle, path);
      for (uint8_t byte : expected) sink.byteSink(byte);
      if (finished) sink.finish();
    }
    closeFile(handle);
    EXPECT_EQ(testing::readFile(path), expected);
  }
}

TEST(GifFileSinkTest, AnExistingFileIsEmptiedOnlyByTheFirstByte) {
  testing::TempDir dir;
  const std::string path = dir.file("old.gif");
  const std::vector<uint8_t> old(200000, 0xEE);
  for (int bytes : {0, 1, 10}) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes handed over");
    testing::writeFile(path, old);
    FileHandle handle(openOutput(path.c_str()));
    ASSERT_TRUE(handle.isOpen());
    {
      GifFileSink sink(handle.get(), path);
      for (int i = 0; i < bytes; ++i) sink.byteSink(static_cast<uint8_t>(i));
    }
    handle.close();
    std::vector<uint8_t> expected = old;
    if (bytes > 0) {
      expected.clear();
      for (int i = 0; i < bytes; ++i) expected.push_back(static_cast<uint8_t>(i));
    }
    EXPECT_EQ(testing::readFile(path), expected);
  }
}

}  // namespace
}  // namespace verix
