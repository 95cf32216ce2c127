// The window's tests run in one Qt application on the offscreen platform, whose main thread is
// the gtest thread: it serves the workers' Synchronize requests whenever a test waits in the
// event loop. Windows live in a runtime folder of this run's own, which the client processes
// started by the tests inherit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SUnit1.h"
#include "forms/application.h"
#include "main_icon.h"
#include "support/private_runtime_dir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return ketra::test::RunInAPrivateRuntimeDir([&] {
    ketra::forms::TApplication application(argc, argv);
    ketra::forms::Application->Initialize();
    ketra::forms::Application->SetIcon(MainIconXpm());
    return RUN_ALL_TESTS();
  });
}
