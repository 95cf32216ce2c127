// The library's version is stated once, in <ketra/numbers.h>: the library reports it at run time,
// the build names the library's file and the packages after it, and the C++ header agrees.
#include <dlfcn.h>
#include <ketra/ketra.h>
#include <ketra/ketra.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace ketra::test {
namespace {

std::string Dotted(int number) {
  return std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) + "." +
         std::to_string(number % 1000);
}

TEST(Version, TheRunningLibraryTheHeaderAndTheBuildAgree) {
  const int running = ketra_version();
  EXPECT_EQ(running / 1000000, KETRA_VERSION_MAJOR);
  EXPECT_EQ(running / 1000 % 1000, KETRA_VERSION_MINOR);
  EXPECT_EQ(running % 1000, KETRA_VERSION_PATCH);
  EXPECT_EQ(ketra::version(), running);
  EXPECT_EQ(ketra::header_version, running);
  EXPECT_EQ(Dotted(running), KETRA_BUILD_VERSION) << "the version CMake gives the project and its packages";

  // The file the loader took this function from is named after the same version.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&ketra_version), &info), 0);
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(info.dli_fname, nullptr), &std::free);
  ASSERT_NE(real, nullptr) << info.dli_fname;
  const std::string file(real.get());
  EXPECT_TRUE(file.ends_with("/libketra.so." + Dotted(running))) << file;
}

TEST(Version, LeavesTheLastErrorAlone) {
  ketra_set_last_error(KETRA_ERROR_TIMEOUT);
  EXPECT_GT(ketra_version(), 0);
  EXPECT_EQ(ketra_get_last_error(), static_cast<std::uint32_t>(KETRA_ERROR_TIMEOUT));
}

}  // namespace
}  // namespace ketra::test
