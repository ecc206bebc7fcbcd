// One run of the program in a child process. A library once loaded stays in
// its process (it holds a unique symbol of the C++ library, so unloading it
// does not reset its state), and each library starts once per process; a
// test that needs a fresh library or several runs runs each in a child.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// The exit status of a child that cannot make what its test needs (a mount
// namespace, an ordinary user): the test is skipped, not failed.
inline constexpr int kChildCannotRun = 77;

// How a run in a child process ended.
enum class ChildRun { kPassed, kFailed, kCannotRun };

// Runs `body` in a child process that exits with the outcome of its
// assertions (or ends itself with kChildCannotRun) and waits for it. Output
// is flushed first, so the child does not repeat the parent's.
template <typename Body>
[[nodiscard]] ChildRun RunChild(Body body) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) return ChildRun::kFailed;
  if (pid == 0) {
    body();
    std::fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return ChildRun::kFailed;
  if (WEXITSTATUS(status) == kChildCannotRun) return ChildRun::kCannotRun;
  return WEXITSTATUS(status) == 0 ? ChildRun::kPassed : ChildRun::kFailed;
}

// Runs `body` in a child process; the test fails when the child failed.
template <typename Body>
void RunInChild(Body body) {
  EXPECT_EQ(RunChild(body), ChildRun::kPassed) << "see the run's failures above";
}
