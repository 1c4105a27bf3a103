#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace verix {

int openInput(const char* path) {
  int handle = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0) return -1;
  struct stat info {};
  if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(handle);
    // What the system would say of reading it with seeks.
    errno = S_ISDIR(info.st_mode) ? EISDIR : ESPIPE;
    return -1;
  }
  // O_NONBLOCK only kept the open of a FIFO from waiting for a writer.
  fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
  return handle;
}

int openOutput(const char* path) {
  int handle = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  return handle < 0 ? -1 : handle;
}

void closeFile(int handle) {
  if (handle >= 0) ::close(handle);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

bool isSameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool isSameFile(int handle, const char* path) {
  struct stat open {
  }, named{};
  return fstat(handle, &open) == 0 && ::stat(path, &named) == 0 && isSameFile(open, named);
}

bool isStandardOutput(const char* path) { return isSameFile(STDOUT_FILENO, path); }

void seekTo(int handle, int32_t offset) { (void)::lseek(handle, offset, SEEK_SET); }

int32_t readBytes(int handle, void* buffer, int32_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  int32_t total = 0;
  while (total < count) {
    ssize_t got = ::read(handle, bytes + total, static_cast<size_t>(count - total));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<int32_t>(got);
  }
  return total;
}

int32_t readBytesAt(int handle, void* buffer, int32_t count, int64_t offset) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  int32_t total = 0;
  while (total < count) {
    ssize_t got =
        ::pread(handle, bytes + total, static_cast<size_t>(count - total), static_cast<off_t>(offset + total));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<int32_t>(got);
  }
  return total;
}

int64_t fileSize(int handle) {
  struct stat info {};
  return fstat(handle, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

BufferedOutput::BufferedOutput(int handle) : handle_(handle) {
  buffer_.reserve(kCapacity + kPieceRoom);
  if (const char* stop = std::getenv(kStopBeforeWriteVariable)) writesBeforeStop_ = std::strtol(stop, nullptr, 10);
}

bool BufferedOutput::flush() {
  if (writesBeforeStop_ > 0 && !buffer_.empty() && --writesBeforeStop_ == 0) ::raise(SIGSTOP);
  size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    ssize_t put = ::write(handle_, buffer_.data() + done, buffer_.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      // A write that takes nothing is a full device.
      errorNumber_ = put < 0 ? errno : ENOSPC;
    } else
      done += static_cast<size_t>(put);
  }
  buffer_.clear();
  return !failed_;
}

}  // namespace verix
