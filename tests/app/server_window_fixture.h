// A fresh server window for each test, as at program start: a new SForm1, counts at 0, no
// worker held. Whatever worker a test leaves held is stopped and freed afterwards, the way
// Free Msg Thread does it, before the window goes away.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "SUnit1.h"
#include "SUnit2.h"
#include "classes/object.h"
#include "client_run.h"

namespace ketra::test {

class ServerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Clicks the button with the mouse, as a user would.
  static void Click(forms::TButton* button);
  // Create Msg Thread, waiting for the worker's window however long it takes (within the
  // generous bound); returns the handle Edit3 shows, after checking it is a plain number.
  static rt::HWND CreateMsgThread();
  static void FreeMsgThread();

  // ketra-send with a message to `hwnd` (send unless post), run to its end.
  static ClientResult Message(rt::HWND hwnd, rt::UINT msg, std::uint32_t wParam,
                              std::int32_t lParam = 0, bool post = false);

  static std::string Edit1Text();
  static std::string Edit2Text();
  static std::string Edit3Text();

 private:
  classes::TOwned<TSForm1> form_;
};

}  // namespace ketra::test
