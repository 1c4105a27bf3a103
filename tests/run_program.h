// Runs a built program the way a user's shell would, with standard input
// from a file, and collects its standard output and exit status.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace verix::testing {

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal
  std::string output;
};

inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& standardInput = "/dev/null") {
  ProgramResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  pid_t child = fork();
  if (child == 0) {
    int in = open(standardInput.c_str(), O_RDONLY);
    if (in >= 0) dup2(in, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // Nobody is looking at a window the run would open, and it would wait for a key.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  int wait = 0;
  waitpid(child, &wait, 0);
  result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  return result;
}

// The banner every fatal error prints around its message.
inline std::string fatalBanner(const std::string& message) {
  return "\nAbnormal program termination:\n" + message + "\n\n";
}

}  // namespace verix::testing
