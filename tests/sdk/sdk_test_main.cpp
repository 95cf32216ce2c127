// The SDK tests' main: the whole run uses a private runtime folder of its own, made here before
// the library is first called and removed at the end, so that no test sees the user's windows.
#include <ftw.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string folder = "/tmp/ketra-sdk-test-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr || setenv("KETRA_RUNTIME_DIR", folder.c_str(), 1) != 0) {
    std::perror("cannot make a private runtime folder");
    return 1;
  }
  const int code = RUN_ALL_TESTS();
  nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  return code;
}
