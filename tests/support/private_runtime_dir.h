// A fresh runtime folder (mkdtemp: private to the user, 0700), removed with everything in it
// when the object goes. Two uses:
//  - one test's folder, handed to its children through environment();
//  - the whole program's, made in main (or before the first test) and handed to this process's
//    runtime with UseForThisProcess(), since the runtime reads KETRA_RUNTIME_DIR once per process.
// Either way tests never see each other's windows nor the user's real ones. Only the process
// that made the folder removes it: a forked child leaving with exit(), which runs the
// destructors of statics, leaves it to its parent.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <exception>
#include <map>
#include <string>

namespace ketra::test {

class PrivateRuntimeDir {
 public:
  // Throws std::runtime_error if the folder cannot be made.
  PrivateRuntimeDir();
  ~PrivateRuntimeDir();
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

  const std::string& path() const { return path_; }
  // {"KETRA_RUNTIME_DIR": path()}, to hand to a child.
  std::map<std::string, std::string> environment() const { return {{"KETRA_RUNTIME_DIR", path_}}; }
  // Sets KETRA_RUNTIME_DIR to path() in this process (whose children then inherit it). Call it
  // before anything in this process uses the runtime; throws std::runtime_error if it cannot.
  void UseForThisProcess() const;

 private:
  std::string path_;
  pid_t maker_;
};

// For a test program's main, after InitGoogleTest: runs every test with the whole program in a
// private runtime folder of its own, kept in this frame (a forked child leaving with exit()
// never unwinds to it). Returns RUN_ALL_TESTS's code, or 1 if the folder cannot be had.
// Defined inline so that this header's library needs no GoogleTest.
template <class RunAllTests>
int RunInAPrivateRuntimeDir(RunAllTests runAllTests) {
  try {
    const PrivateRuntimeDir folder;
    folder.UseForThisProcess();
    return runAllTests();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace ketra::test
