#include "support/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include "tests/test_files.h"

namespace verix {
namespace {

using Replacement = OutputFile::Replacement;

std::vector<uint8_t> newBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

void writeAll(int handle, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(::write(handle, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(OutputFileTest, ANewNameIsCreatedAtOnceAndHoldsWhatWasWrittenHoweverTheWritingEnds) {
  testing::TempDir dir;
  const std::string path = dir.file("new.gif");
  const std::vector<uint8_t> written = newBytes(100);
  for (bool putInPlace : {true, false}) {
    SCOPED_TRACE(putInPlace ? "put in place" : "closed, as by a fatal error");
    std::filesystem::remove(path);
    OutputFile output;
    ASSERT_TRUE(output.open(path));
    EXPECT_EQ(testing::readFile(path), std::vector<uint8_t>{});
    writeAll(output.handle(), written);
    if (putInPlace) {
      EXPECT_TRUE(output.putInPlace());
    } else {
      output.close();
    }
    EXPECT_EQ(testing::readFile(path), written);
    EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"new.gif"});
  }
}

// A run that ends before its GIF began (a refusal, a key in the census)
// leaves no file where none stood, however the writing is ended.
TEST(OutputFileTest, ANewNameNothingWasWrittenToIsTakenAwayAgain) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.file("pictures"));
  std::filesystem::create_symlink("pictures/made.gif", dir.file("dangling.gif"));
  enum class End { kPutInPlace, kClose, kDestroy };
  struct Case {
    const char* name;
    End end;
  };
  const Case cases[] = {
      {"put in place, as after a key", End::kPutInPlace},
      {"closed, as after a fatal error", End::kClose},
      {"thrown away with the object", End::kDestroy},
  };
  // The name itself, and the target a link to no file names.
  struct Name {
    std::string opened;
    std::string created;
  };
  const Name names[] = {{dir.file("new.gif"), dir.file("new.gif")},
                        {dir.file("dangling.gif"), dir.file("pictures/made.gif")}};
  for (const Name& name : names) {
    for (const Case& c : cases) {
      SCOPED_TRACE(name.opened + ", " + c.name);
      {
        OutputFile output;
        ASSERT_TRUE(output.open(name.opened));
        EXPECT_TRUE(std::filesystem::exists(name.created)) << "the name is checked by the open";
        if (c.end == End::kPutInPlace) {
          EXPECT_TRUE(output.putInPlace());
        } else if (c.end == End::kClose) {
          output.close();
        }
        if (c.end != End::kDestroy) {
          EXPECT_FALSE(std::filesystem::exists(name.created));
        }
      }
      EXPECT_FALSE(std::filesystem::exists(name.created));
      EXPECT_EQ(testing::namesIn(dir.path()), (std::set<std::string>{"pictures", "dangling.gif"}));
      EXPECT_EQ(testing::namesIn(dir.file("pictures")), std::set<std::string>{});
    }
  }
}

// The name is taken away only while it still reaches the file this open
// created: another run may have put a file of its own there, empty or not.
TEST(OutputFileTest, ANewNameThatNowReachesAnotherFileIsLeftAlone) {
  testing::TempDir dir;
  const std::string path = dir.file("new.gif");
  const std::string other = dir.file("other.gif");
  struct Case {
    const char* name;
    bool renamedOver;  // else removed and made again
  };
  const Case cases[] = {
      {"another file renamed over it", true},
      {"removed and made again", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    OutputFile output;
    ASSERT_TRUE(output.open(path));
    // Empty, as the open's own file is: only the inode tells them apart.
    if (c.renamedOver) {
      testing::writeFile(other, {});
      std::filesystem::rename(other, path);
    } else {
      std::filesystem::remove(path);
      testing::writeFile(path, {});
    }
    const ino_t inode = statOf(path).st_ino;
    output.close();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(statOf(path).st_ino, inode);
  }
}

TEST(OutputFileTest, AnExistingFileStaysWholeUntilItsReplacementIsPutInPlace) {
  testing::TempDir dir;
  const std::string path = dir.file("old.gif");
  const std::vector<uint8_t> written = newBytes(100);
  struct Case {
    const char* name;
    size_t oldLength;
    bool writes;
    bool putInPlace;
    bool replaced;
  };
  const Case cases[] = {
      {"longer old file, finished", 5000, true, true, true},
      {"shorter old file, finished", 10, true, true, true},
      {"empty old file, finished", 0, true, true, true},
      {"old file, a fatal error after the GIF began", 5000, true, false, false},
      {"old file, nothing written before the end", 5000, false, true, false},
  };
  for (Replacement replacement : {Replacement::kUnnamedWherePossible, Replacement::kHiddenName}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) +
                   (replacement == Replacement::kHiddenName ? ", hidden name" : ", unnamed where possible"));
      const std::vector<uint8_t> old(c.oldLength, 0xA5);
      testing::writeFile(path, old);
      const ino_t oldInode = statOf(path).st_ino;
      {
        OutputFile output(replacement);
        ASSERT_TRUE(output.open(path));
        EXPECT_TRUE(output.replacesExisting());
        if (c.writes) writeAll(output.handle(), written);
        EXPECT_EQ(testing::readFile(path), old) << "the old file while the new one is written";
        EXPECT_EQ(statOf(path).st_ino, oldInode);
        if (c.putInPlace) {
          EXPECT_TRUE(output.putInPlace());
        }
      }
      EXPECT_EQ(testing::readFile(path), c.replaced ? written : old);
      EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"old.gif"}) << "nothing left beside it";
    }
  }
}

TEST(OutputFileTest, TheReplacementHasAHiddenNameAUserCanTellWhereItNeedsOne) {
  testing::TempDir dir;
  // A name as long as a name can be still has room for its hidden one.
  for (const std::string& name : {std::string("out.gif"), std::string(NAME_MAX, 'n')}) {
    SCOPED_TRACE(name.size());
    const std::string path = dir.file(name);
    testing::writeFile(path, {1, 2, 3});
    OutputFile output(Replacement::kHiddenName);
    ASSERT_TRUE(output.open(path));
    std::set<std::string> names = testing::namesIn(dir.path());
    names.erase(name);
    ASSERT_EQ(names.size(), 1u);
    const std::string hidden = *names.begin();
    // The name, cut to leave room for the dot, ".verix-" and six more.
    std::string start = ".";
    start.append(name, 0, NAME_MAX - 14).append(".verix-");
    EXPECT_EQ(hidden.substr(0, start.size()), start);
    EXPECT_EQ(hidden.size(), start.size() + 6);
    writeAll(output.handle(), newBytes(10));
    EXPECT_TRUE(output.putInPlace());
    EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{name});
    EXPECT_EQ(testing::readFile(path), newBytes(10));
    std::filesystem::remove(path);
  }
}

TEST(OutputFileTest, TheReplacementKeepsTheOldFilesPermissionBitsAndOwner) {
  testing::TempDir dir;
  const std::string path = dir.file("old.gif");
  const bool mayGiveFiles = ::geteuid() == 0;
  for (mode_t bits : {0640, 0604, 0600, 0666, 0755}) {
    SCOPED_TRACE(::testing::Message() << std::oct << bits);
    testing::writeFile(path, {1, 2, 3});
    ASSERT_EQ(::chmod(path.c_str(), bits), 0);
    if (mayGiveFiles) {
      ASSERT_EQ(::chown(path.c_str(), 1234, 4321), 0);
    }
    OutputFile output;
    ASSERT_TRUE(output.open(path));
    writeAll(output.handle(), newBytes(10));
    ASSERT_TRUE(output.putInPlace());
    const struct stat info = statOf(path);
    EXPECT_EQ(info.st_mode & 07777, bits);
    if (mayGiveFiles) {
      EXPECT_EQ(info.st_uid, 1234u);
      EXPECT_EQ(info.st_gid, 4321u);
    }
    EXPECT_EQ(testing::readFile(path), newBytes(10));
  }
}

TEST(OutputFileTest, ASymbolicLinkReachesTheFileThatIsReplacedInItsOwnFolder) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.file("pictures"));
  const std::string real = dir.file("pictures/real.gif");
  // A link beside it, a relative one to that link, and one to a new name.
  std::filesystem::create_symlink("pictures/real.gif", dir.file("link.gif"));
  std::filesystem::create_symlink("link.gif", dir.file("second.gif"));
  std::filesystem::create_symlink("pictures/made.gif", dir.file("dangling.gif"));
  for (const char* link : {"link.gif", "second.gif"}) {
    for (Replacement replacement : {Replacement::kUnnamedWherePossible, Replacement::kHiddenName}) {
      SCOPED_TRACE(link);
      testing::writeFile(real, {9, 9, 9, 9});
      OutputFile output(replacement);
      ASSERT_TRUE(output.open(dir.file(link)));
      writeAll(output.handle(), newBytes(10));
      ASSERT_TRUE(output.putInPlace());
      EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link)));
      EXPECT_EQ(testing::readFile(real), newBytes(10));
      EXPECT_EQ(testing::namesIn(dir.file("pictures")), std::set<std::string>{"real.gif"});
      EXPECT_EQ(testing::namesIn(dir.path()), (std::set<std::string>{"pictures", "link.gif", "second.gif", "dangling.gif"}));
    }
  }
  // A link to no file creates its target, which is then a new name.
  OutputFile output;
  ASSERT_TRUE(output.open(dir.file("dangling.gif")));
  EXPECT_FALSE(output.replacesExisting());
  EXPECT_TRUE(std::filesystem::exists(dir.file("pictures/made.gif")));
}

TEST(OutputFileTest, OutputsThatAreNoRegularFileAreWrittenInPlace) {
  testing::TempDir dir;
  {
    OutputFile output;
    ASSERT_TRUE(output.open("/dev/null"));
    EXPECT_FALSE(output.replacesExisting());
    writeAll(output.handle(), newBytes(10));
    EXPECT_TRUE(output.putInPlace());
  }
  // A FIFO: the open waits for its reader, as it always did.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> read;
  std::thread reader([&] { read = testing::readFile(fifo); });
  {
    OutputFile output;
    ASSERT_TRUE(output.open(fifo));
    EXPECT_FALSE(output.replacesExisting());
    writeAll(output.handle(), newBytes(1000));
    EXPECT_TRUE(output.putInPlace());
  }
  reader.join();
  EXPECT_EQ(read, newBytes(1000));
  // A regular file the process has open (as /dev/stdout is one) is written
  // over in place and cut after the new bytes.
  const std::string file = dir.file("open.gif");
  testing::writeFile(file, std::vector<uint8_t>(5000, 0xA5));
  FileHandle open(::open(file.c_str(), O_RDONLY));
  for (bool putInPlace : {true, false}) {
    testing::writeFile(file, std::vector<uint8_t>(5000, 0xA5));
    OutputFile output;
    ASSERT_TRUE(output.open("/proc/self/fd/" + std::to_string(open.get())));
    EXPECT_FALSE(output.replacesExisting());
    writeAll(output.handle(), newBytes(100));
    if (putInPlace) {
      EXPECT_TRUE(output.putInPlace());
    } else {
      output.close();
    }
    EXPECT_EQ(testing::readFile(file), newBytes(100));
  }
}

TEST(OutputFileTest, WhatCannotBeOpenedSaysWhyAndWhere) {
  testing::TempDir dir;
  struct Case {
    std::string path;
    int errorNumber;
  };
  const Case cases[] = {
      {dir.file("no/such/folder.gif"), ENOENT},
      {dir.path().string(), EISDIR},
      {"", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OutputFile output;
    EXPECT_FALSE(output.open(c.path));
    EXPECT_FALSE(output.isOpen());
    EXPECT_EQ(output.errorNumber(), c.errorNumber);
    EXPECT_EQ(output.failedName(), c.path);
  }
}

// Opens a replacement under a hidden name, writes to it, and ends by
// `signal`, as a user or the system ends a run.
[[noreturn]] void endBySignal(const std::string& path, int signal) {
  OutputFile output(Replacement::kHiddenName);
  if (!output.open(path)) _exit(3);
  writeAll(output.handle(), newBytes(100));
  raise(signal);
  _exit(4);
}

// Creates `path`, writes `count` bytes to it, and ends by `signal`.
[[noreturn]] void endNewFileBySignal(const std::string& path, size_t count, int signal) {
  OutputFile output;
  if (!output.open(path)) _exit(3);
  if (count > 0) writeAll(output.handle(), newBytes(count));
  raise(signal);
  _exit(4);
}

void exitWith42(int) { _exit(42); }

TEST(OutputFileTest, ASignalThatEndsTheProgramLeavesTheOldFileAndNoHiddenName) {
  testing::TempDir dir;
  const std::string path = dir.file("old.gif");
  const std::vector<uint8_t> old(5000, 0xA5);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGXFSZ, SIGUSR1, SIGALRM, SIGSEGV}) {
    SCOPED_TRACE(strsignal(signal));
    testing::writeFile(path, old);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handler comes after ours for SIGSEGV and ends the
    // process its own way (an abort, or an exit status of its own).
    if (signal == SIGSEGV) {
      const auto endedBySanitizer = [](int status) {
        return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 3 && WEXITSTATUS(status) != 4);
      };
      EXPECT_EXIT(endBySignal(path, signal), endedBySanitizer, "");
    } else {
      EXPECT_EXIT(endBySignal(path, signal), ::testing::KilledBySignal(signal), "");
    }
#else
    EXPECT_EXIT(endBySignal(path, signal), ::testing::KilledBySignal(signal), "");
#endif
    EXPECT_EQ(testing::readFile(path), old);
    EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"old.gif"});
  }
  // A handler of the program's own still runs, after the hidden name is gone.
  testing::writeFile(path, old);
  EXPECT_EXIT(
      {
        std::signal(SIGTERM, exitWith42);
        endBySignal(path, SIGTERM);
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"old.gif"});
  // So does one set after the open, once the signals are claimed.
  testing::writeFile(path, old);
  EXPECT_EXIT(
      {
        OutputFile output(Replacement::kHiddenName);
        if (!output.open(path)) _exit(3);
        std::signal(SIGTERM, exitWith42);
        output.claimSignals();
        writeAll(output.handle(), newBytes(100));
        raise(SIGTERM);
        _exit(4);
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"old.gif"});
  // Once the writing has ended, a signal goes the way it went before.
  testing::writeFile(path, old);
  EXPECT_EXIT(
      {
        std::signal(SIGTERM, exitWith42);
        {
          OutputFile output(Replacement::kHiddenName);
          if (!output.open(path)) _exit(3);
          output.close();
        }
        struct sigaction action {};
        sigaction(SIGTERM, nullptr, &action);
        _exit(action.sa_handler == exitWith42 ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

// A signal that ends the run before anything reached a new file leaves no
// file; once bytes reached it, the file keeps them.
TEST(OutputFileTest, ASignalTakesANewNameAwayOnlyWhileItsFileIsEmpty) {
  testing::TempDir dir;
  const std::string path = dir.file("new.gif");
  struct Case {
    int signal;
    size_t written;
  };
  const Case cases[] = {{SIGTERM, 0}, {SIGINT, 0}, {SIGPIPE, 0}, {SIGTERM, 100}, {SIGHUP, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << strsignal(c.signal) << ", " << c.written << " bytes written");
    std::filesystem::remove(path);
    EXPECT_EXIT(endNewFileBySignal(path, c.written, c.signal), ::testing::KilledBySignal(c.signal), "");
    if (c.written == 0) {
      EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{});
    } else {
      EXPECT_EQ(testing::readFile(path), newBytes(c.written));
    }
  }
  // Once the writing has ended, a signal goes the way it went before.
  EXPECT_EXIT(
      {
        std::signal(SIGTERM, exitWith42);
        {
          OutputFile output;
          if (!output.open(dir.file("closed.gif"))) _exit(3);
          output.close();
        }
        struct sigaction action {};
        sigaction(SIGTERM, nullptr, &action);
        _exit(action.sa_handler == exitWith42 ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace verix
