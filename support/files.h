// Host files, opened as the program's DOS file services opened them:
// binary, input read-only, output created for writing.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace verix {

// A handle, or -1 when the file cannot be opened, with errno saying why.
// Anything that cannot be read with seeks (a directory, a pipe, a device)
// is refused as well: EISDIR or ESPIPE.
int openInput(const char* path);
// Opens `path` for writing, creating it (read and write permission) when it
// does not exist. An existing file keeps its bytes until they are written
// over, so a run that fails before its GIF begins leaves it as it was. A
// handle, or -1.
int openOutput(const char* path);
void closeFile(int handle);

// An open file that closes itself when its owner goes. Move-only: exactly
// one owner closes a descriptor. -1 when none is open.
class FileHandle {
 public:
  FileHandle() = default;
  // Takes over `handle`, as openInput or openOutput gave it (-1 included).
  explicit FileHandle(int handle) : handle_(handle) {}
  ~FileHandle() { close(); }
  FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // The descriptor, still owned here; -1 when none is open.
  int get() const { return handle_; }
  bool isOpen() const { return handle_ >= 0; }
  // Closes the file now; nothing when none is open.
  void close() { closeFile(std::exchange(handle_, -1)); }

 private:
  int handle_ = -1;
};

// Whether two files, as stat saw them, are one: the same device and the
// same inode (an inode number alone repeats from one file system to the next).
bool isSameFile(const struct stat& one, const struct stat& other);
// Whether `path` names the very file open on `handle`, through whatever
// link or spelling.
bool isSameFile(int handle, const char* path);
// Whether `path` names the file open as the standard output (/dev/stdout,
// or the file or pipe that descriptor 1 is).
bool isStandardOutput(const char* path);

// Seeks to an absolute offset. The result is not examined by the program.
void seekTo(int handle, int32_t offset);
// Reads up to `count` bytes; returns the number read (short at the end).
int32_t readBytes(int handle, void* buffer, int32_t count);
// The same from `offset`, leaving the file position alone, so that several
// threads can read one file at once.
int32_t readBytesAt(int handle, void* buffer, int32_t count, int64_t offset);
// The length of the file open on `handle`; -1 when it cannot be told.
int64_t fileSize(int handle);

// The byte sink's buffer: bytes are collected and written in large pieces.
// A write has not happened until flush() succeeded.
class BufferedOutput {
 public:
  // The buffer is taken whole at once: grown a piece at a time, it would be
  // copied a dozen times on its way to full.
  explicit BufferedOutput(int handle);
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // False once any write has failed; the bytes are then not in the file.
  [[nodiscard]] bool put(uint8_t byte) {
    buffer_.push_back(byte);
    return buffer_.size() < kCapacity || flush();
  }
  // The same for many bytes at once.
  [[nodiscard]] bool write(std::span<const uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return buffer_.size() < kCapacity || flush();
  }
  [[nodiscard]] bool flush();
  // Why the failed write failed (an errno); 0 while none has.
  int errorNumber() const { return errorNumber_; }

 private:
  static constexpr size_t kCapacity = 64 * 1024;
  // The pieces that go past kCapacity before a flush are small.
  static constexpr size_t kPieceRoom = 4 * 1024;
  int handle_;
  bool failed_ = false;
  int errorNumber_ = 0;
  std::vector<uint8_t> buffer_;
  // For the tests that end a run while it writes: with the variable
  // kStopBeforeWriteVariable set to N, the process stops itself (SIGSTOP)
  // just before its N-th write, a point it reaches for certain, however busy
  // the machine. 0: never.
  long writesBeforeStop_ = 0;
};

constexpr const char* kStopBeforeWriteVariable = "VERIX_TEST_STOP_BEFORE_WRITE";

}  // namespace verix
