// A fresh runtime folder for one test (mkdtemp: private to the user, 0700), removed with
// everything in it when the test ends. Children get it through KETRA_RUNTIME_DIR, so tests
// never see each other's windows nor the user's real ones.
#pragma once

#include <string>

#include "support/child_process.h"

namespace ketra::test {

class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir();
  ~PrivateRuntimeDir();
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

  const std::string& path() const { return path_; }
  // {"KETRA_RUNTIME_DIR": path()}, to hand to a child.
  Environment environment() const { return {{"KETRA_RUNTIME_DIR", path_}}; }

 private:
  std::string path_;
};

}  // namespace ketra::test
