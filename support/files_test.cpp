#include "support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/test_files.h"

namespace verix {
namespace {

TEST(FilesTest, OnlyFilesThatCanBeReadWithSeeksOpenForInput) {
  testing::TempDir dir;
  testing::writeFile(dir.file("a.tga"), {1, 2, 3});
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  const std::pair<std::string, bool> paths[] = {
      {dir.file("a.tga"), true}, {dir.path().string(), false}, {dir.file("pipe"), false},
      {"/dev/null", false},      {dir.file("missing"), false}, {"", false},
  };
  for (const auto& [path, opens] : paths) {
    SCOPED_TRACE(path);
    int handle = openInput(path.c_str());
    EXPECT_EQ(handle >= 0, opens);
    closeFile(handle);
  }
}

TEST(FilesTest, OutputIsCreatedReadWriteAndKeepsItsBytesWhenOpened) {
  testing::TempDir dir;
  const std::string path = dir.file("out.gif");
  testing::writeFile(path, {9, 9, 9, 9});
  int handle = openOutput(path.c_str());
  ASSERT_GE(handle, 0);
  closeFile(handle);
  EXPECT_EQ(testing::readFile(path), (std::vector<uint8_t>{9, 9, 9, 9}));
  std::filesystem::remove(path);
  handle = openOutput(path.c_str());
  ASSERT_GE(handle, 0);
  closeFile(handle);
  auto permissions = std::filesystem::status(path).permissions();
  EXPECT_NE(permissions & std::filesystem::perms::owner_write, std::filesystem::perms::none);
  EXPECT_NE(permissions & std::filesystem::perms::owner_read, std::filesystem::perms::none);
  EXPECT_EQ(openOutput(dir.file("no/such/folder.gif").c_str()), -1);
}

TEST(FilesTest, SameFileMeansSameDeviceAndInode) {
  testing::TempDir dir;
  const std::string input = dir.file("a.tga");
  testing::writeFile(input, {1});
  testing::writeFile(dir.file("b.tga"), {1});
  std::filesystem::create_symlink(input, dir.file("soft"));
  std::filesystem::create_hard_link(input, dir.file("hard"));
  int handle = openInput(input.c_str());
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(isSameFile(handle, input.c_str()));
  EXPECT_TRUE(isSameFile(handle, dir.file("soft").c_str()));
  EXPECT_TRUE(isSameFile(handle, dir.file("hard").c_str()));
  EXPECT_TRUE(isSameFile(handle, (dir.path() / "." / "a.tga").c_str()));
  EXPECT_FALSE(isSameFile(handle, dir.file("b.tga").c_str()));  // same bytes, another file
  EXPECT_FALSE(isSameFile(handle, dir.file("new.gif").c_str()));
  closeFile(handle);
  // Inode numbers repeat across file systems: another device's file of the
  // same number is another file.
  struct stat file {};
  ASSERT_EQ(stat(input.c_str(), &file), 0);
  struct stat elsewhere = file;
  elsewhere.st_dev = file.st_dev + 1;
  struct stat sibling = file;
  sibling.st_ino = file.st_ino + 1;
  EXPECT_TRUE(isSameFile(file, file));
  EXPECT_FALSE(isSameFile(file, elsewhere));
  EXPECT_FALSE(isSameFile(file, sibling));
}

bool isOpenDescriptor(int handle) { return fcntl(handle, F_GETFD) != -1; }

TEST(FilesTest, FileHandleClosesWhatItOwnsExactlyOnce) {
  testing::TempDir dir;
  testing::writeFile(dir.file("a"), {1});
  testing::writeFile(dir.file("b"), {2});
  const int a = openInput(dir.file("a").c_str());
  const int b = openInput(dir.file("b").c_str());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  {
    FileHandle first(a);
    FileHandle moved(std::move(first));
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(moved.get(), a);
    first = FileHandle(b);  // held nothing: closes nothing
    EXPECT_TRUE(isOpenDescriptor(a));
    moved = std::move(first);  // lets a go, takes b
    EXPECT_FALSE(isOpenDescriptor(a));
    EXPECT_EQ(moved.get(), b);
    EXPECT_TRUE(isOpenDescriptor(b));
  }
  EXPECT_FALSE(isOpenDescriptor(b)) << "closed when its owner went";

  FileHandle output(openOutput(dir.file("c").c_str()));
  const int c = output.get();
  ASSERT_TRUE(output.isOpen());
  output.close();
  EXPECT_FALSE(output.isOpen());
  EXPECT_FALSE(isOpenDescriptor(c));
  output.close();  // a second close is harmless
  EXPECT_FALSE(FileHandle(openInput(dir.file("missing").c_str())).isOpen());
}

TEST(FilesTest, BufferedOutputReportsAFailedWrite) {
  testing::TempDir dir;
  int handle = openOutput(dir.file("out").c_str());
  ASSERT_GE(handle, 0);
  {
    BufferedOutput output(handle);
    for (int i = 0; i < 100000; ++i) ASSERT_TRUE(output.put(static_cast<uint8_t>(i)));
    EXPECT_TRUE(output.flush());
  }
  closeFile(handle);
  std::vector<uint8_t> bytes = testing::readFile(dir.file("out"));
  ASSERT_EQ(bytes.size(), 100000u);
  EXPECT_EQ(bytes[99999], static_cast<uint8_t>(99999));

  int full = openOutput("/dev/full");
  ASSERT_GE(full, 0);
  BufferedOutput output(full);
  EXPECT_TRUE(output.put(1));  // only buffered so far
  EXPECT_FALSE(output.flush());
  closeFile(full);
}

}  // namespace
}  // namespace verix
