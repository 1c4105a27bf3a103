#include "support/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace verix {

namespace {

// --- Names -----------------------------------------------------------------

// The folder of `path` and the name in it: "a/b.gif" is "a" and "b.gif".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether `folder` is a process's view of its own open files (/proc/self/fd,
// /dev/fd): a name there is a file the process already has open.
bool isProcessFolder(const std::string& folder) {
#ifdef __linux__
  struct statfs info {};
  return ::statfs(folder.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
#else
  (void)folder;
  return false;
#endif
}

// The name of the file `path` reaches when symbolic links of its last part
// are followed; none when a link is one to an open file of the process,
// which has no folder a replacement could go in.
std::optional<std::string> linkTarget(std::string path) {
  constexpr int kMaxLinks = 40;  // what the system follows before ELOOP
  for (int link = 0; link < kMaxLinks; ++link) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    const std::string folder = folderOf(path);
    if (isProcessFolder(folder)) return std::nullopt;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) break;
    const std::string next(target, static_cast<size_t>(length));
    path = next.front() == '/' ? next : folder + "/" + next;
  }
  return path;
}

// A hidden name beside `name` that a user can tell for what it is, with six
// characters that differ from run to run and from try to try.
std::string hiddenNameFor(const std::string& name) {
  static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kCharacterCount = sizeof kCharacters - 1;
  constexpr size_t kRandomLength = 6;
  constexpr std::string_view kMark = ".verix-";
  // Room for the dot in front, the mark and the random part within NAME_MAX.
  constexpr size_t kNameRoom = NAME_MAX - 1 - kMark.size() - kRandomLength;
  static uint64_t tries = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // splitmix64 over the time, the process and the number of the try.
  uint64_t mixed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                   (static_cast<uint64_t>(::getpid()) << 20) ^ (++tries * 0x9E3779B97F4A7C15ull);
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
  mixed ^= mixed >> 31;
  std::string hidden = ".";
  hidden.append(name, 0, kNameRoom).append(kMark);
  for (size_t i = 0; i < kRandomLength; ++i, mixed /= kCharacterCount) hidden += kCharacters[mixed % kCharacterCount];
  return hidden;
}

// A folder to make, rename and remove names in.
FileHandle openFolder(const std::string& folder) {
#ifdef O_PATH
  return FileHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
#else
  return FileHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#endif
}

// How often a hidden name is drawn again when one of that name exists.
constexpr int kHiddenNameTries = 100;

// --- A name that a signal must not leave behind ----------------------------

// The signals whose default ends the program, the crashes' included.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// A signal handler can reach only what is static: the folder and the name
// to remove, and the way each signal went before. A created file's name is
// removed only while it reaches that file (device and inode) and the file
// is empty: once the GIF began, the file keeps what reached it.
struct NameToRemove {
  volatile sig_atomic_t armed = 0;
  int folder = -1;
  char name[NAME_MAX + 1] = {};
  bool onlyIfEmpty = false;
  dev_t device = 0;
  ino_t inode = 0;
  struct sigaction previous[kSignalCount] {};
  bool handled[kSignalCount] = {};
};
NameToRemove toRemove;

// Whether the name still reaches the created file, empty (fstatat and
// unlinkat may be called from a signal handler).
bool namesEmptyFile(int folder, const char* name, dev_t device, ino_t inode) {
  struct stat info {};
  return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == device && info.st_ino == inode &&
         info.st_size == 0;
}

void removeAndPassOn(int signal) {
  const int savedErrno = errno;
  if (toRemove.armed &&
      (!toRemove.onlyIfEmpty || namesEmptyFile(toRemove.folder, toRemove.name, toRemove.device, toRemove.inode)))
    (void)::unlinkat(toRemove.folder, toRemove.name, 0);
  // The signal goes the way it went before once this handler returns: it
  // stays blocked until then.
  for (int i = 0; i < kSignalCount; ++i)
    if (kEndingSignals[i] == signal) sigaction(signal, &toRemove.previous[i], nullptr);
  raise(signal);
  errno = savedErrno;
}

bool isIgnored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// The handler that removes the name goes in front of each signal's own,
// unless it is there already. A signal the program was started to ignore
// stays ignored.
void removeFirst() {
  struct sigaction action {};
  action.sa_handler = removeAndPassOn;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    sigaction(kEndingSignals[i], nullptr, &current);
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == removeAndPassOn) continue;
    toRemove.previous[i] = current;
    toRemove.handled[i] = !isIgnored(current);
    if (toRemove.handled[i]) sigaction(kEndingSignals[i], &action, nullptr);
  }
}

// From now on a signal that ends the program first removes `name` from
// `folder`; with `created`, only while it names that file, empty. One name
// at a time.
void removeOnSignal(int folder, const std::string& name, const struct stat* created = nullptr) {
  const bool handling = toRemove.armed;
  toRemove.armed = 0;
  toRemove.folder = folder;
  std::strncpy(toRemove.name, name.c_str(), sizeof toRemove.name - 1);
  toRemove.onlyIfEmpty = created != nullptr;
  toRemove.device = created ? created->st_dev : 0;
  toRemove.inode = created ? created->st_ino : 0;
  // The handler sees the name whole once it is armed.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  toRemove.armed = 1;
  if (!handling) removeFirst();
}

// Handlers set since removeOnSignal go behind the one that removes the name.
void removeOnSignalFirst() {
  if (toRemove.armed) removeFirst();
}

void keepOnSignal() {
  if (!toRemove.armed) return;
  toRemove.armed = 0;
  for (int i = 0; i < kSignalCount; ++i)
    if (toRemove.handled[i]) sigaction(kEndingSignals[i], &toRemove.previous[i], nullptr);
}

// The file position is what has been written, each write having started
// where the one before ended. A file nothing was written to keeps its bytes.
void cutAfterWritten(int handle) {
  struct stat info {};
  const off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at > 0 && ::fstat(handle, &info) == 0 && info.st_size > at) (void)!::ftruncate(handle, at);
}

}  // namespace

bool OutputFile::failed(int errorNumber, std::string name) {
  close();
  errorNumber_ = errorNumber;
  failedName_ = std::move(name);
  return false;
}

bool OutputFile::open(const std::string& path) {
  close();
  // A new name is created now and written in place.
  if (createNew(path)) return true;
  if (errno != EEXIST) return failed(errno, path);
  // A dangling link is a name that did not exist: its target is created.
  struct stat before {};
  const bool existed = ::stat(path.c_str(), &before) == 0;
  const std::optional<std::string> target = linkTarget(path);
  if (!existed && target && createNew(*target)) return true;
  // An existing file is opened as the run always opened it: one it may not
  // write is refused, and a FIFO waits for its reader.
  const int handle = openOutput(path.c_str());
  if (handle < 0) return failed(errno, path);
  struct stat old {};
  if (!existed || ::fstat(handle, &old) != 0 || !S_ISREG(old.st_mode) || !target) {
    handle_ = FileHandle(handle);
    return true;
  }
  closeFile(handle);
  return openReplacement(old, *target);
}

bool OutputFile::createNew(const std::string& path) {
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (handle < 0) return false;
  handle_ = FileHandle(handle);
  // Without its folder the name cannot be taken away again: the file then
  // stays, as a name written in place always did.
  struct stat made {};
  folder_ = openFolder(folderOf(path));
  if (!folder_.isOpen() || ::fstat(handle, &made) != 0) {
    folder_.close();
    return true;
  }
  name_ = nameOf(path);
  created_ = true;
  createdDevice_ = made.st_dev;
  createdInode_ = made.st_ino;
  removeOnSignal(folder_.get(), name_, &made);
  return true;
}

bool OutputFile::openReplacement(const struct stat& old, const std::string& target) {
  const std::string folder = folderOf(target);
  folder_ = openFolder(folder);
  if (!folder_.isOpen()) return failed(errno, folder);
  name_ = nameOf(target);
  int handle = -1;
#ifdef O_TMPFILE
  if (replacement_ == Replacement::kUnnamedWherePossible) {
    handle = ::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // Only a file system without unnamed files makes a hidden name needed.
    if (handle < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return failed(errno, folder);
  }
#endif
  for (int i = 0; handle < 0 && i < kHiddenNameTries; ++i) {
    const std::string hidden = hiddenNameFor(name_);
    handle = ::openat(folder_.get(), hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle >= 0) {
      hiddenName_ = hidden;
      removeOnSignal(folder_.get(), hiddenName_);
    } else if (errno != EEXIST) {
      return failed(errno, folder);
    }
  }
  if (handle < 0) return failed(EEXIST, folder);
  handle_ = FileHandle(handle);
  replacing_ = true;
  // The old file's owner where the process may give it, then its bits
  // (a change of owner clears the set-user-ID bits).
  if (::fchown(handle, old.st_uid, old.st_gid) != 0) (void)!::fchown(handle, static_cast<uid_t>(-1), old.st_gid);
  (void)!::fchmod(handle, old.st_mode & 07777);
  return true;
}

bool OutputFile::nameUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(handle_.get());
  for (int i = 0; i < kHiddenNameTries; ++i) {
    // A signal from the link on removes the name again; only a kill
    // between the link and the rename can leave it.
    hiddenName_ = hiddenNameFor(name_);
    removeOnSignal(folder_.get(), hiddenName_);
    bool linked = ::linkat(AT_FDCWD, self.c_str(), folder_.get(), hiddenName_.c_str(), AT_SYMLINK_FOLLOW) == 0;
#ifdef AT_EMPTY_PATH
    // Without /proc, a process that may do so links the file itself.
    if (!linked && errno == ENOENT)
      linked = ::linkat(handle_.get(), "", folder_.get(), hiddenName_.c_str(), AT_EMPTY_PATH) == 0;
#endif
    if (linked) return true;
    const int why = errno;
    hiddenName_.clear();
    keepOnSignal();
    errno = why;
    if (why != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

void OutputFile::claimSignals() { removeOnSignalFirst(); }

void OutputFile::forgetHiddenName() {
  if (!hiddenName_.empty()) (void)::unlinkat(folder_.get(), hiddenName_.c_str(), 0);
  hiddenName_.clear();
  keepOnSignal();
}

void OutputFile::forgetEmptyNewFile() {
  // Another run may have put a file of its own under the name since.
  if (!created_) return;
  if (namesEmptyFile(folder_.get(), name_.c_str(), createdDevice_, createdInode_))
    (void)::unlinkat(folder_.get(), name_.c_str(), 0);
  created_ = false;
  keepOnSignal();
}

bool OutputFile::putInPlace() {
  if (!handle_.isOpen()) return true;
  struct stat info {};
  if (!replacing_ || ::fstat(handle_.get(), &info) != 0 || info.st_size == 0) {
    close();
    return true;
  }
  // A name can replace another only by a rename, so an unnamed file is
  // first given a hidden one.
  if ((hiddenName_.empty() && !nameUnnamed()) ||
      ::renameat(folder_.get(), hiddenName_.c_str(), folder_.get(), name_.c_str()) != 0) {
    const int why = errno;
    close();
    errno = why;
    return false;
  }
  // The rename took the hidden name away; closing gives the signals back.
  hiddenName_.clear();
  close();
  return true;
}

void OutputFile::close() {
  if (handle_.isOpen() && !replacing_) cutAfterWritten(handle_.get());
  forgetEmptyNewFile();
  forgetHiddenName();
  handle_.close();
  folder_.close();
  replacing_ = false;
  name_.clear();
}

}  // namespace verix
