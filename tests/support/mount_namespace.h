// Full and read-only disks for a test: a child process takes a mount
// namespace of its own, so what it mounts is gone with it and the parent's
// view never changes. Only root (or a container that allows it) may; the
// tests skip where the system refuses.
#pragma once
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

// Gives this process a private mount namespace; false where refused.
inline bool EnterPrivateMountNamespace() {
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In a private mount namespace, a small file system of its own at `folder`
// (made when missing): a tmpfs mounted with `flags` and the tmpfs option
// `size` ("size=64k"). False where the system does not allow it.
inline bool MountSmallFolder(const std::filesystem::path& folder, unsigned long flags,
                             const char* size) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return EnterPrivateMountNamespace() &&
         ::mount("tmpfs", folder.c_str(), "tmpfs", flags, size) == 0;
}

// True when a child process may mount a small folder at `probe`.
inline bool CanMountSmallFolder(const std::filesystem::path& probe) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(MountSmallFolder(probe, 0, "size=64k") ? 0 : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}
