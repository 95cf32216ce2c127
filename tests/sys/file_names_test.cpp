// Removing names and listing a folder, with the errno of each failure kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sys/system.h"

namespace ketra::sys {
namespace {

namespace fs = std::filesystem;

// A fresh folder of this test's own, removed with what is left in it.
class ScratchFolder {
 public:
  // The process id keeps test processes running at the same time apart. Two of these in one
  // process would share one path, the second wiping the first's files, so a test holds one at a
  // time.
  ScratchFolder() : path_(fs::temp_directory_path() / ("ketra-sys-names-" + std::to_string(::getpid()))) {
    // An earlier process with the same id may have died before its destructor ran.
    // create_directory accepts a folder that is already there, so without this its old entries
    // would show up in the listing.
    fs::remove_all(path_);
    fs::create_directory(path_);
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  std::string Make(const std::string& name) const {
    const std::string file = (path_ / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file exists before its path is returned.
    std::ofstream(file) << "x";
    return file;
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

std::vector<std::string> Listed(const std::string& folder, Result<void>* result) {
  std::vector<std::string> names;
  *result = ListDirectory(folder, [&](std::string_view name) { names.emplace_back(name); });
  // A directory is read in no promised order; sorting lets the caller compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileNames, UnlinkRemovesANameOnceAndThenSaysItIsGone) {
  ScratchFolder folder;
  const std::string file = folder.Make("7");
  EXPECT_TRUE(Unlink(file.c_str()).ok());
  EXPECT_FALSE(fs::exists(file));
  const Result<void> again = Unlink(file.c_str());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code(), ENOENT);
}

TEST(FileNames, AListingGivesEveryEntryOfTheFolder) {
  ScratchFolder folder;
  folder.Make("12");
  folder.Make("12.post");
  Result<void> result;
  const auto names = Listed(folder.path(), &result);
  ASSERT_TRUE(result.ok());
  // In byte order '.' comes before the digits, and "12" before the longer "12.post" that it
  // begins.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "12", "12.post"}));
}

TEST(FileNames, AListingOfWhatIsNoFolderFailsWithItsErrno) {
  ScratchFolder folder;
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {folder.path() + "/missing", ENOENT},
      {folder.Make("a-file"), ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Result<void> result;
    EXPECT_TRUE(Listed(c.path, &result).empty());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), c.error);
  }
}

}  // namespace
}  // namespace ketra::sys
