// One run of the vorlan-host program as a person starts it, in a child
// process, with what it printed captured in files.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/read_file.h"

// What one run of the program printed and how it ended.
struct HostProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out;  // stdout
  std::string err;  // stderr
};

// Runs the program at `program` with `args`, its stdout and stderr written
// to files beside `capture` (which are removed after they are read).
inline HostProgramRun RunHostProgram(const char* program, const std::vector<std::string>& args,
                                     const std::filesystem::path& capture) {
  const std::filesystem::path out = capture.string() + ".out", err = capture.string() + ".err";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
      ::_exit(126);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  HostProgramRun run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}
