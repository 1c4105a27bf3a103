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

// A program started and not yet collected: its process and the read end of
// its standard output. pid -1 when it could not be started.
struct StartedProgram {
  pid_t pid = -1;
  int output = -1;
};

// Starts `program` in `workingDirectory` (empty: this one). Several may run
// at once; each is collected with finishProgram.
inline StartedProgram startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& standardInput = "/dev/null",
                                   const std::string& workingDirectory = "") {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(127);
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
  if (child < 0) {
    close(out[0]);
    return {};
  }
  return {child, out[0]};
}

// Reads the program's output to its end and waits for it.
inline ProgramResult finishProgram(const StartedProgram& started) {
  ProgramResult result;
  if (started.pid < 0) return result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(started.output, buffer, sizeof buffer)) > 0)
    result.output.append(buffer, static_cast<size_t>(got));
  close(started.output);
  int wait = 0;
  waitpid(started.pid, &wait, 0);
  result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  return result;
}

inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& standardInput = "/dev/null") {
  return finishProgram(startProgram(program, arguments, standardInput));
}

// The banner every fatal error prints around its message.
inline std::string fatalBanner(const std::string& message) {
  return "\nAbnormal program termination:\n" + message + "\n\n";
}

}  // namespace verix::testing
