#include "support/private_runtime_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ketra::test {

PrivateRuntimeDir::PrivateRuntimeDir() {
  const std::string base = std::filesystem::temp_directory_path() / "ketra-test-XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  }
  path_ = name.data();
}

PrivateRuntimeDir::~PrivateRuntimeDir() {
  std::error_code ignored;  // a leftover folder in /tmp must not fail the test that made it
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace ketra::test
