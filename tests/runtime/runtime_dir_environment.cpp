// One private runtime folder for the whole test program, set before any test touches the runtime
// (which reads KETRA_RUNTIME_DIR once per process); children inherit it.
#include <gtest/gtest.h>

#include <memory>

#include "support/private_runtime_dir.h"

namespace {

class RuntimeDirEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<ketra::test::PrivateRuntimeDir>();
    dir_->UseForThisProcess();
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<ketra::test::PrivateRuntimeDir> dir_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new RuntimeDirEnvironment);

}  // namespace
