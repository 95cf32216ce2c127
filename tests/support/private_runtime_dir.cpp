#include "support/private_runtime_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ketra::test {

PrivateRuntimeDir::PrivateRuntimeDir() : maker_(::getpid()) {
  const std::string base = std::filesystem::temp_directory_path() / "ketra-test-XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error(std::string("cannot make a private runtime folder: mkdtemp: ") + std::strerror(errno));
  }
  path_ = name.data();
}

PrivateRuntimeDir::~PrivateRuntimeDir() {
  if (::getpid() != maker_) return;  // a forked child's exit: the folder is its parent's
  std::error_code ignored;  // a leftover folder in /tmp must not fail the test that made it
  std::filesystem::remove_all(path_, ignored);
}

void PrivateRuntimeDir::UseForThisProcess() const {
  if (::setenv("KETRA_RUNTIME_DIR", path_.c_str(), 1) != 0) {
    throw std::runtime_error(std::string("cannot set KETRA_RUNTIME_DIR: ") + std::strerror(errno));
  }
}

}  // namespace ketra::test
