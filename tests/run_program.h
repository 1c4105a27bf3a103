// Runs a built program the way a user's shell would: standard input from a
// file or a pseudo-terminal, standard output to a pipe or that terminal, and
// collects what it printed and its exit status.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/pseudo_terminal.h"

namespace verix::testing {

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal
  std::string output;
  // The program was still running when given up on (see RunningProgram).
  bool hung = false;
};

// Where a program's standard streams go, and what else it is given.
struct Streams {
  // Standard input from this file, unless `terminalInput`.
  std::string standardInput = "/dev/null";
  // Standard input from a pseudo-terminal, with `typed` already typed at it.
  bool terminalInput = false;
  std::string typed;
  // Standard output to the pseudo-terminal too (the output is then what the
  // terminal showed, line ends as "\r\n").
  bool terminalOutput = false;
  // Standard output to this file, when named; else to a pipe the test
  // reads (which the program then still holds, so its end is seen).
  std::string standardOutput;
  // Standard error to this file, when named; else where the test's goes.
  std::string standardError;
  // Standard error into standard output's pipe, as a shell's 2>&1 does.
  bool errorToOutput = false;
  // The folder the program starts in, when named; else this one.
  std::string workingDirectory;
  // Keep DISPLAY and WAYLAND_DISPLAY. Without, nobody would look at a window
  // the run opened, so none is named.
  bool display = false;
  // Variables to set, or to unset (nullopt).
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Resource limits (RLIMIT_AS, RLIMIT_NPROC, ...) set before the program starts.
  std::vector<std::pair<int, rlim_t>> limits;
  // Run as this user and group, given up for good before the program
  // starts (only root may); else as the test's.
  std::optional<uid_t> user;
};

// A program started with `streams`. It is given up on (ended, `hung`) when it
// has printed nothing for long after any run of the tests ends: then it
// waits for something that does not come. That is well inside every test's
// time limit (tests/test_properties.cmake.in), so the test says which run hung.
class RunningProgram {
 public:
  static constexpr int kGiveUpAfterMs = 60 * 1000;

  RunningProgram(const std::string& program, const std::vector<std::string>& arguments, const Streams& streams) {
    bool terminal = streams.terminalInput || streams.terminalOutput;
    if (terminal) {
      terminal_.emplace();
      if (terminal_->fd() < 0 || !terminal_->type(streams.typed)) return;
    }
    int out[2];
    if (pipe(out) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      if (terminal) {
        setsid();  // a session of its own, with the terminal as a person's
        ioctl(terminal_->fd(), TIOCSCTTY, 0);
      }
      int in = streams.terminalInput ? terminal_->fd() : open(streams.standardInput.c_str(), O_RDONLY);
      if (in >= 0) dup2(in, STDIN_FILENO);
      dup2(streams.terminalOutput ? terminal_->fd() : out[1], STDOUT_FILENO);
      close(out[0]);
      // With standard output in a file, the pipe stays open in the program
      // beside its streams, as the first descriptor after them.
      constexpr int kHeldPipe = 3;
      const bool pipeHeld = !streams.standardOutput.empty();
      if (pipeHeld) {
        int file = open(streams.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file >= 0) {
          dup2(file, STDOUT_FILENO);
          if (file != STDOUT_FILENO) close(file);
        }
        if (out[1] != kHeldPipe) dup2(out[1], kHeldPipe);
      }
      if (!pipeHeld || out[1] != kHeldPipe) close(out[1]);
      if (!streams.workingDirectory.empty() && chdir(streams.workingDirectory.c_str()) != 0) _exit(127);
      if (!streams.standardError.empty()) {
        int error = open(streams.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (error >= 0) dup2(error, STDERR_FILENO);
      } else if (streams.errorToOutput) {
        dup2(STDOUT_FILENO, STDERR_FILENO);
      }
      if (!streams.display) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
      }
      for (const auto& [name, value] : streams.environment) {
        if (value) {
          setenv(name.c_str(), value->c_str(), 1);
        } else {
          unsetenv(name.c_str());
        }
      }
      if (streams.user) {
        if (setgroups(0, nullptr) != 0 || setgid(*streams.user) != 0 || setuid(*streams.user) != 0) _exit(127);
      }
      for (const auto& [resource, limit] : streams.limits) {
        const rlimit both{limit, limit};
        if (setrlimit(resource, &both) != 0) _exit(127);
      }
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    output_ = out[0];
    if (streams.terminalOutput) {
      close(output_);
      output_ = terminal_->personFd();
    }
    // The program holds the terminal now; it ends with the program.
    if (terminal_) terminal_->closeTerminal();
  }
  ~RunningProgram() {
    if (child_ > 0 && !finished_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (output_ >= 0 && (!terminal_ || output_ != terminal_->personFd())) close(output_);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return child_; }
  // Types at the program's terminal (with `terminalInput`).
  bool type(const std::string& keys) { return terminal_ && terminal_->type(keys); }

  // Waits until the program stops itself (SIGSTOP) or ends: true when it
  // stopped, false when it ended or was given up on (finish() then tells how).
  bool awaitStop() {
    for (int waitedMs = 0; child_ > 0 && !ended_ && waitedMs < kGiveUpAfterMs; waitedMs += kStopSliceMs) {
      int wait = 0;
      const pid_t seen = waitpid(child_, &wait, WUNTRACED | WNOHANG);
      if (seen == child_ && WIFSTOPPED(wait)) return true;
      if (seen == child_) {
        ended_ = wait;
        return false;
      }
      usleep(kStopSliceMs * 1000);
    }
    return false;
  }

  // Everything the program prints until it ends, and how it ended.
  ProgramResult finish() {
    ProgramResult result;
    if (child_ <= 0 || output_ < 0) return result;
    int waitedMs = 0;
    constexpr int kSliceMs = 200;
    for (;;) {
      pollfd p{output_, POLLIN, 0};
      int ready = poll(&p, 1, kSliceMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        waitedMs += kSliceMs;
        if (waitedMs < kGiveUpAfterMs) continue;
        result.hung = true;
        kill(child_, SIGKILL);
        break;
      }
      char buffer[4096];
      ssize_t got = read(output_, buffer, sizeof buffer);
      if (got <= 0) break;  // end of the pipe; EIO once the terminal is gone
      result.output.append(buffer, static_cast<size_t>(got));
    }
    int wait = 0;
    if (ended_) {
      wait = *ended_;
    } else {
      waitpid(child_, &wait, 0);
    }
    finished_ = true;
    result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    return result;
  }

 private:
  std::optional<PseudoTerminal> terminal_;
  static constexpr int kStopSliceMs = 5;
  pid_t child_ = -1;
  int output_ = -1;
  bool finished_ = false;
  // How it ended, once awaitStop() saw it.
  std::optional<int> ended_;
};

inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const Streams& streams) {
  return RunningProgram(program, arguments, streams).finish();
}

inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& standardInput = "/dev/null") {
  Streams streams;
  streams.standardInput = standardInput;
  return runProgram(program, arguments, streams);
}

// The banner every fatal error prints around its message.
inline std::string fatalBanner(const std::string& message) {
  return "\nAbnormal program termination:\n" + message + "\n\n";
}

}  // namespace verix::testing
