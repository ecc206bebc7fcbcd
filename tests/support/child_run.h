// One run of the program in a child process. A library once loaded stays in
// its process (it holds a unique symbol of the C++ library, so unloading it
// does not reset its state), and each library starts once per process; a
// test that needs a fresh library or several runs runs each in a child.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Runs `body` in a child process that exits with the outcome of its
// assertions; the parent waits and fails when the child failed. Output is
// flushed first, so the child does not repeat the parent's.
template <typename Body>
void RunInChild(Body body) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    std::fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the run's failures above";
}
