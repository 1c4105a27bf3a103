#include "support/overwritten_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "support/files.h"
#include "tests/test_files.h"

namespace verix {
namespace {

std::vector<uint8_t> newBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

void writeAll(int handle, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(::write(handle, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(OverwrittenOutputTest, TheFileHoldsWhatWasWrittenAndNothingOfTheOld) {
  testing::TempDir dir;
  const std::string path = dir.file("out.gif");
  const std::vector<uint8_t> written = newBytes(100);
  // No old file, and old files shorter, as long and longer, ended by cut()
  // and by the destructor (a run that fails or is stopped).
  for (int oldLength : {-1, 0, 10, 100, 5000}) {
    for (bool byDestructor : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "old " << oldLength << (byDestructor ? ", destructor" : ", cut()"));
      std::filesystem::remove(path);
      if (oldLength >= 0) testing::writeFile(path, std::vector<uint8_t>(oldLength, 0xA5));
      FileHandle handle(openOutput(path.c_str()));
      ASSERT_TRUE(handle.isOpen());
      {
        OverwrittenOutput output(handle.get());
        writeAll(handle.get(), written);
        if (!byDestructor) {
          EXPECT_TRUE(output.cut());
        }
      }
      handle.close();
      EXPECT_EQ(testing::readFile(path), written);
    }
  }
  FileHandle device(openOutput("/dev/null"));
  OverwrittenOutput output(device.get());
  writeAll(device.get(), written);
  EXPECT_TRUE(output.cut()) << "a device has nothing to cut";
}

// The program is ended by a signal while the first bytes are written over a
// longer file, with each signal going the way it went before.
void endBySignal(const std::string& path, int signal, void (*before)(int)) {
  if (before) std::signal(signal, before);
  int handle = openOutput(path.c_str());
  OverwrittenOutput output(handle);
  (void)!::write(handle, "GIF87a", 6);
  raise(signal);
  _exit(99);  // the signal did not end the program
}

void exitWith42(int) { _exit(42); }

auto handlerOf(int signal) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

TEST(OverwrittenOutputTest, ASignalThatEndsTheProgramCutsTheFileFirst) {
  testing::TempDir dir;
  const std::string path = dir.file("out.gif");
  const std::vector<uint8_t> gifHead = {'G', 'I', 'F', '8', '7', 'a'};
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(signal));
    testing::writeFile(path, std::vector<uint8_t>(5000, 0xA5));
    EXPECT_EXIT(endBySignal(path, signal, nullptr), ::testing::KilledBySignal(signal), "");
    EXPECT_EQ(testing::readFile(path), gifHead);
  }
  // A handler the program had, such as the terminal's, still runs after.
  testing::writeFile(path, std::vector<uint8_t>(5000, 0xA5));
  EXPECT_EXIT(endBySignal(path, SIGINT, exitWith42), ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(testing::readFile(path), gifHead);
  // A signal the program ignores stays ignored, and cut() puts back the
  // handler there was.
  testing::writeFile(path, std::vector<uint8_t>(5000, 0xA5));
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGINT, exitWith42);
        int handle = openOutput(path.c_str());
        OverwrittenOutput output(handle);
        raise(SIGPIPE);
        if (handlerOf(SIGINT) == exitWith42) _exit(1);
        if (!output.cut()) _exit(2);
        _exit(handlerOf(SIGINT) == exitWith42 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(testing::readFile(path).empty());
}

}  // namespace
}  // namespace verix
