// Create Msg Thread and Free Msg Thread, clicked as a user clicks them, with real ketra-send
// processes as the clients that reach (or no longer reach) the worker's window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "classes/thread.h"
#include "forms/application.h"
#include "forms/button.h"
#include "forms/edit.h"
#include "runtime/window_messages.h"
#include "server_window_fixture.h"
#include "support/bounded_wait.h"
#include "support/generous_bound.h"

namespace ketra::test {
namespace {

using ServerWindow = ServerWindowTest;

constexpr int kExitNoWindow = 3;
constexpr rt::UINT kNoHandler = 0x0401;

TEST_F(ServerWindow, StartsWithTheLayoutTextsAndNoWorker) {
  EXPECT_EQ(Edit1Text(), "Edit1");
  EXPECT_EQ(Edit2Text(), "Edit2");
  EXPECT_EQ(Edit3Text(), "");
  EXPECT_EQ(WMThread, nullptr);
}

TEST_F(ServerWindow, CreateShowsAHandleThatAClientReaches) {
  const rt::HWND hwnd = CreateMsgThread();
  ASSERT_NE(WMThread, nullptr);
  EXPECT_EQ(WMThread->Wnd(), hwnd);
  const ClientResult reply = Message(hwnd, kNoHandler, 0);
  ASSERT_TRUE(reply.ended);
  EXPECT_EQ(reply.exitCode, 0) << reply.err;
  EXPECT_EQ(reply.out, "result 0\n");
}

TEST_F(ServerWindow, FreeEndsTheWorkerAndItsHandleIsDeadAfterwards) {
  const rt::HWND hwnd = CreateMsgThread();
  FreeMsgThread();
  EXPECT_EQ(WMThread, nullptr);
  EXPECT_EQ(Edit3Text(), std::to_string(hwnd));  // the old number stays
  EXPECT_FALSE(rt::IsWindow(hwnd));
  const ClientResult reply = Message(hwnd, kNoHandler, 0);
  ASSERT_TRUE(reply.ended);
  EXPECT_EQ(reply.exitCode, kExitNoWindow) << reply.err;
}

TEST_F(ServerWindow, CreateAfterFreeShowsANewHandle) {
  const rt::HWND first = CreateMsgThread();
  FreeMsgThread();
  const rt::HWND second = CreateMsgThread();
  EXPECT_NE(first, second);
  EXPECT_EQ(Message(second, kNoHandler, 0).exitCode, 0);
}

TEST_F(ServerWindow, FreeWithNoWorkerHeldDoesNothing) {
  FreeMsgThread();  // before the first Create
  EXPECT_EQ(WMThread, nullptr);
  CreateMsgThread();
  FreeMsgThread();
  FreeMsgThread();  // again after a Free
  EXPECT_EQ(WMThread, nullptr);
  EXPECT_EQ(Edit1Text(), "Edit1");
}

// WM_CLOSE from a client, sent or posted, or with other bits above the low 16: the worker ends by
// itself, and a later Free Msg Thread still completes (its post finds no window).
TEST_F(ServerWindow, ClientCloseEndsTheWorkerAndALaterFreeCompletes) {
  struct Case {
    const char* name;
    rt::UINT msg;
    bool post;
  };
  for (const Case c : {Case{"sent", rt::WM_CLOSE, false}, Case{"posted", rt::WM_CLOSE, true},
                       Case{"high bits set", 0x00010010u, false}}) {
    SCOPED_TRACE(c.name);
    const rt::HWND hwnd = CreateMsgThread();
    const ClientResult reply = Message(hwnd, c.msg, 0, 0, c.post);
    ASSERT_TRUE(reply.ended);
    EXPECT_EQ(reply.exitCode, 0) << reply.err;
    if (!c.post) {
      EXPECT_EQ(reply.out, "result 0\n");
    }
    FreeMsgThread();
    EXPECT_EQ(WMThread, nullptr);
    EXPECT_FALSE(rt::IsWindow(hwnd));
  }
}

TEST_F(ServerWindow, KetraSendCloseEndsTheWorker) {
  const rt::HWND hwnd = CreateMsgThread();
  const ClientResult reply = RunClient({QStringLiteral("--close"), Handle(hwnd)});
  ASSERT_TRUE(reply.ended);
  EXPECT_EQ(reply.exitCode, 0) << reply.err;
  FreeMsgThread();
  EXPECT_EQ(Message(hwnd, kNoHandler, 0).exitCode, kExitNoWindow);
}

// The window can no longer stop the first worker, which goes on answering its own handle.
TEST_F(ServerWindow, SecondCreateLeavesTheFirstWorkerAnswering) {
  const rt::HWND first = CreateMsgThread();
  TWMThread* firstThread = WMThread;
  const rt::HWND second = CreateMsgThread();
  EXPECT_NE(first, second);
  EXPECT_NE(WMThread, firstThread);
  EXPECT_EQ(Edit3Text(), std::to_string(second));

  FreeMsgThread();  // frees the second only
  EXPECT_FALSE(rt::IsWindow(second));
  const ClientResult reply = Message(first, WM_CLIENT_MSG, 1);
  ASSERT_TRUE(reply.ended);
  EXPECT_EQ(reply.exitCode, 0) << reply.err;
  EXPECT_EQ(Edit1Text(), "1");

  // Clean-up the window cannot do any more.
  firstThread->PostClose();
  WaitForEnd(*firstThread, "the first worker's end");
  firstThread->Free();
}

// Accepts the first message box that is shown, once its own loop runs, keeping its text.
// The box is shown before its loop starts, and an answer given before then would be lost.
class MessageBoxAnswerer : public QObject {
 public:
  MessageBoxAnswerer() { QApplication::instance()->installEventFilter(this); }
  ~MessageBoxAnswerer() override { QApplication::instance()->removeEventFilter(this); }

  bool Answered() const { return answered_; }
  const std::string& Text() const { return text_; }
  const std::string& Title() const { return title_; }
  QMessageBox::Icon Icon() const { return icon_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box != nullptr && event->type() == QEvent::Show && !answered_) {
      answered_ = true;
      text_ = box->text().toStdString();
      title_ = box->windowTitle().toStdString();
      icon_ = box->icon();
      AcceptInItsLoop(box, QThread::currentThread()->loopLevel());
    }
    return false;
  }

 private:
  static void AcceptInItsLoop(QMessageBox* box, int levelBeforeIt) {
    QTimer::singleShot(0, box, [box, levelBeforeIt] {
      if (QThread::currentThread()->loopLevel() > levelBeforeIt) {
        box->accept();
      } else {
        AcceptInItsLoop(box, levelBeforeIt);
      }
    });
  }

  bool answered_ = false;
  std::string text_;
  std::string title_;
  QMessageBox::Icon icon_ = QMessageBox::NoIcon;
};

// The system refuses a new thread: "Thread creation error: ..." reaches the user, and the window
// keeps the worker and the number it had.
class ThreadCreationError : public ServerWindowTest {
 protected:
  void TearDown() override {
    classes::TThread::SetDefaultStackSize(0);
    forms::Application->OnException = nullptr;
    ServerWindowTest::TearDown();
  }
  // A stack no system can give makes pthread_create fail for real.
  static void RefuseNewThreads() { classes::TThread::SetDefaultStackSize(std::size_t{1} << 62); }
};

TEST_F(ThreadCreationError, IsReportedAndLeavesWorkerAndHandleAsTheyWere) {
  for (const bool workerBefore : {false, true}) {
    SCOPED_TRACE(workerBefore ? "with a worker held" : "with no worker");
    const rt::HWND before = workerBefore ? CreateMsgThread() : 0;
    TWMThread* const held = WMThread;
    const std::string shown = Edit3Text();

    std::vector<std::string> reported;
    forms::Application->OnException = [&](classes::TObject* Sender, const std::exception& E) {
      EXPECT_EQ(Sender, SForm1->Button1);
      reported.push_back(E.what());
    };
    RefuseNewThreads();
    Click(SForm1->Button1);
    classes::TThread::SetDefaultStackSize(0);

    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].rfind("Thread creation error: ", 0), 0u) << reported[0];
    EXPECT_GT(reported[0].size(), std::string("Thread creation error: ").size());
    EXPECT_EQ(WMThread, held);
    EXPECT_EQ(Edit3Text(), shown);
    if (workerBefore) {
      EXPECT_EQ(Message(before, kNoHandler, 0).exitCode, 0);
    }
    forms::Application->OnException = nullptr;
    FreeMsgThread();
  }
}

// Without OnException the default error handling shows the message in a message box.
TEST_F(ThreadCreationError, DefaultHandlingShowsTheMessageInAMessageBox) {
  MessageBoxAnswerer answerer;
  RefuseNewThreads();
  Click(SForm1->Button1);
  classes::TThread::SetDefaultStackSize(0);
  ASSERT_TRUE(answerer.Answered()) << "no message box";
  EXPECT_EQ(answerer.Text().rfind("Thread creation error: ", 0), 0u) << answerer.Text();
  EXPECT_EQ(answerer.Icon(), QMessageBox::Critical);
  EXPECT_EQ(answerer.Title(), forms::Application->Title());
  EXPECT_EQ(WMThread, nullptr);
}

// The runtime folder moved aside and a plain file in its place, for as long as this lives: a
// worker then finds nowhere to make its window's sockets (nor can the runtime make the folder
// anew), and its window creation fails for real.
class RuntimeFolderReplacedByAFile {
 public:
  RuntimeFolderReplacedByAFile()
      : path_(std::getenv("KETRA_RUNTIME_DIR")), aside_(path_ + ".aside") {
    EXPECT_EQ(std::rename(path_.c_str(), aside_.c_str()), 0) << std::strerror(errno);
    std::FILE* file = std::fopen(path_.c_str(), "w");
    EXPECT_NE(file, nullptr) << std::strerror(errno);
    if (file != nullptr) std::fclose(file);
  }
  ~RuntimeFolderReplacedByAFile() {
    EXPECT_EQ(std::remove(path_.c_str()), 0) << std::strerror(errno);
    EXPECT_EQ(std::rename(aside_.c_str(), path_.c_str()), 0) << std::strerror(errno);
  }
  RuntimeFolderReplacedByAFile(const RuntimeFolderReplacedByAFile&) = delete;
  RuntimeFolderReplacedByAFile& operator=(const RuntimeFolderReplacedByAFile&) = delete;

 private:
  const std::string path_;
  const std::string aside_;
};

std::string WhatOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// The worker cannot make its window: Edit3 shows 0 as ever, and the reason the worker kept is
// shown in the default error display, word for word.
TEST_F(ServerWindow, FailedWindowCreationShowsZeroAndTheWorkersErrorInAMessageBox) {
  // A first window while the folder is there: the runtime has found its folder before it goes.
  EXPECT_TRUE(rt::IsWindow(CreateMsgThread()));
  FreeMsgThread();
  MessageBoxAnswerer answerer;
  {
    RuntimeFolderReplacedByAFile gone;
    // However long the form would wait, a worker that cannot make its window ends the wait.
    const int usersWait = std::exchange(SForm1->ReadyTimeoutMs, static_cast<int>(kGenerous.count()));
    Click(SForm1->Button1);
    SForm1->ReadyTimeoutMs = usersWait;
  }
  ASSERT_NE(WMThread, nullptr);
  EXPECT_EQ(Edit3Text(), "0");
  ASSERT_TRUE(WMThread->Finished());
  ASSERT_TRUE(WMThread->FatalException());
  ASSERT_TRUE(answerer.Answered()) << "no message box";
  EXPECT_EQ(answerer.Text(), WhatOf(WMThread->FatalException()));
  EXPECT_EQ(answerer.Text().rfind("Cannot create a hidden window: ", 0), 0u) << answerer.Text();
  EXPECT_EQ(answerer.Icon(), QMessageBox::Critical);
  EXPECT_EQ(answerer.Title(), forms::Application->Title());

  // Free Msg Thread frees the failed worker, and the next Create works as ever.
  FreeMsgThread();
  EXPECT_EQ(WMThread, nullptr);
  EXPECT_TRUE(rt::IsWindow(CreateMsgThread()));
}

}  // namespace
}  // namespace ketra::test
