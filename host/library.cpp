/*
 * Owns one dlopen handle; opening again closes the earlier library first, and pointers obtained
 * from Symbol must not be used after Close.
 */
#include "host/library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace vorlan::host {

std::string LibraryDirectory() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("VORLAN_LIB_DIR"); dir && *dir) return dir;
  return VORLAN_LIB_DIR;
}

Library::~Library() { Close(); }

bool Library::Open(const std::string& name) {
  Close();
  const std::string path = LibraryDirectory() + "/lib" + name + ".so";
  // RTLD_NOW makes an unresolved function fail here instead of at its first call.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    error_ = why ? why : ("cannot open " + path);
    return false;
  }
  error_.clear();
  return true;
}

void Library::Close() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

void* Library::Symbol(const char* symbol) const {
  return handle_ ? ::dlsym(handle_, symbol) : nullptr;
}

}  // namespace vorlan::host
