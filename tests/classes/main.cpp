// The gtest main thread is the class layer's main thread: Synchronize requests are served here.
#include <gtest/gtest.h>

#include "classes/synchronize.h"

namespace {

class MainThreadEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ketra::classes::SetMainThread(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new MainThreadEnvironment);  // gtest takes ownership
  return RUN_ALL_TESTS();
}
