#include "support/overwritten_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace verix {

namespace {
// The signals whose default ends the program and that a user, a pipe or
// the system may send while a picture is written.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGXFSZ};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// A signal handler can reach only what is static: the file to cut, its old
// length, and the way each signal went before.
struct WrittenOver {
  volatile sig_atomic_t handle = -1;
  int64_t oldLength = 0;  // set before handle
  struct sigaction previous[kSignalCount] {};
  bool handled[kSignalCount] {};
};
WrittenOver writtenOver;

// The file position is what has been written, each write having started
// where the one before ended.
bool cutAtPosition(int handle, int64_t oldLength) {
  off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0) return false;
  return at >= oldLength || ::ftruncate(handle, at) == 0;
}

void cutAndPassOn(int signal) {
  const int savedErrno = errno;
  const int handle = writtenOver.handle;
  if (handle >= 0) (void)cutAtPosition(handle, writtenOver.oldLength);
  // The signal goes the way it went before once this handler returns:
  // it stays blocked until then.
  for (int i = 0; i < kSignalCount; ++i)
    if (kEndingSignals[i] == signal) sigaction(signal, &writtenOver.previous[i], nullptr);
  raise(signal);
  errno = savedErrno;
}

bool isIgnored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}
}  // namespace

OverwrittenOutput::OverwrittenOutput(int handle) : handle_(handle), oldLength_(0) {
  struct stat info {};
  if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return;
  oldLength_ = info.st_size;
  writtenOver.oldLength = oldLength_;
  writtenOver.handle = handle;
  struct sigaction action {};
  action.sa_handler = cutAndPassOn;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kEndingSignals[i], nullptr, &writtenOver.previous[i]);
    // A signal the program was started to ignore stays ignored.
    writtenOver.handled[i] = !isIgnored(writtenOver.previous[i]);
    if (writtenOver.handled[i]) sigaction(kEndingSignals[i], &action, nullptr);
  }
  armed_ = true;
}

OverwrittenOutput::~OverwrittenOutput() { (void)cut(); }

bool OverwrittenOutput::cut() {
  if (!armed_) return true;
  const bool cutBack = cutAtPosition(handle_, oldLength_);
  const int savedErrno = errno;
  armed_ = false;
  writtenOver.handle = -1;
  for (int i = 0; i < kSignalCount; ++i)
    if (writtenOver.handled[i]) sigaction(kEndingSignals[i], &writtenOver.previous[i], nullptr);
  errno = savedErrno;
  return cutBack;
}

}  // namespace verix
