/*
 * Keeps one memfd reachable both by descriptor and by its /proc/self/fd name; the copying loops
 * use positioned pread and pwrite, so the descriptor's own offset changes here only when fill()
 * sets it back to 0.
 */
#include "fuzz/memory_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace verix::fuzz {

namespace {

[[noreturn]] void cannot(const char* what) {
  std::perror(what);
  std::abort();
}

}  // namespace

MemoryFile::MemoryFile() : handle_(memfd_create("verix-fuzz", MFD_CLOEXEC)) {
  if (handle_ < 0) cannot("memfd_create");
  path_ = "/proc/self/fd/" + std::to_string(handle_);
}

MemoryFile::~MemoryFile() { ::close(handle_); }

void MemoryFile::fill(std::span<const uint8_t> bytes) {
  // Emptying the file first drops the tail of a longer earlier input, which would otherwise remain
  // behind a shorter one.
  if (::ftruncate(handle_, 0) != 0) cannot("ftruncate");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(handle_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (put <= 0) cannot("pwrite");
    done += static_cast<size_t>(put);
  }
  (void)::lseek(handle_, 0, SEEK_SET);
}

std::vector<uint8_t> MemoryFile::contents() const {
  struct stat info {};
  if (::fstat(handle_, &info) != 0) cannot("fstat");
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(handle_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    // A file that shrinks after fstat ends the loop early; the resize below then drops the zeros
    // nothing was read into.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace verix::fuzz
