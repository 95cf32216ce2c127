#include "server_window_fixture.h"

#include <QTest>
#include <QWidget>
#include <utility>

#include "forms/button.h"
#include "forms/edit.h"
#include "support/bounded_wait.h"

namespace ketra::test {

void ServerWindowTest::SetUp() {
  form_ = classes::CreateOwned<TSForm1>();
  SForm1 = form_.get();
  MsgCount1 = 0;
  MsgCount2 = 0;
  WMThread = nullptr;
}

void ServerWindowTest::TearDown() {
  FreeMsgThread();
  SForm1 = nullptr;
  form_.reset();
}

void ServerWindowTest::Click(forms::TButton* button) {
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
}

rt::HWND ServerWindowTest::CreateMsgThread() {
  // The click waits for the worker's window, and shows 0 if it is not there within the form's
  // wait: that wait is made as long as any test waits, so that what the test sees is the window
  // being made, not how busy the machine is.
  const int usersWait = std::exchange(SForm1->ReadyTimeoutMs, static_cast<int>(kGenerous.count()));
  Click(SForm1->Button1);
  SForm1->ReadyTimeoutMs = usersWait;
  const std::string text = Edit3Text();
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
  EXPECT_NE(text.front(), '0') << text;
  const unsigned long long value = std::stoull(text);
  EXPECT_GE(value, 1u);
  EXPECT_LE(value, 4294967295u);
  return static_cast<rt::HWND>(value);
}

// The click waits for the worker's end without a bound of its own.
void ServerWindowTest::FreeMsgThread() {
  WithinBound("Free Msg Thread to end the worker", [] { Click(SForm1->Button2); });
}

ClientResult ServerWindowTest::Message(rt::HWND hwnd, rt::UINT msg, std::uint32_t wParam,
                                       std::int32_t lParam, bool post) {
  QStringList args{Handle(hwnd),
                   QStringLiteral("--msg"), QString::number(msg),
                   QStringLiteral("--wparam"), QString::number(wParam),
                   QStringLiteral("--lparam"), QString::number(lParam)};
  if (post) args << QStringLiteral("--post");
  return RunClient(args);
}

std::string ServerWindowTest::Edit1Text() { return SForm1->Edit1->Text(); }
std::string ServerWindowTest::Edit2Text() { return SForm1->Edit2->Text(); }
std::string ServerWindowTest::Edit3Text() { return SForm1->Edit3->Text(); }

}  // namespace ketra::test
