// The counts on screen: Edit1 takes each new count at once (Text, OnChange), while its pixels
// follow at the display's pace. After a burst from a real client the shown window's pixels
// must show the exact count, and nothing may stay scheduled once they do.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include "support/event_wait.h"
#include "forms/button.h"
#include "forms/edit.h"
#include "server_window_fixture.h"

namespace ketra::test {
namespace {

// Counts the widget's paint events and keeps the text each one painted.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QLineEdit* edit) : edit_(edit) { edit_->installEventFilter(this); }
  ~PaintWatch() override { edit_->removeEventFilter(this); }

  int paints = 0;
  QString lastPainted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == edit_ && event->type() == QEvent::Paint) {
      ++paints;
      lastPainted = edit_->text();
    }
    return false;
  }

 private:
  QLineEdit* edit_;
};

// What the platform holds on screen for the widget's area: the window's backing store, which
// the offscreen platform gives out as the window's grab.
QImage OnScreen(QWidget* widget) {
  QWidget* window = widget->window();
  const QPoint at = widget->mapTo(window, QPoint(0, 0));
  return window->screen()
      ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

using EditDisplay = ServerWindowTest;

TEST_F(EditDisplay, AfterABurstTheShownPixelsShowTheExactCountAndNothingStaysScheduled) {
  QWidget* window = SForm1->Window();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto* edit1 = static_cast<QLineEdit*>(SForm1->Edit1->Widget());
  const rt::HWND hwnd = CreateMsgThread();
  SForm1->Button2->SetFocus();  // no text cursor blinking in Edit1's picture
  const PaintWatch watch(edit1);

  constexpr int kBurst = 3000;
  const ClientResult run = RunClient({Handle(hwnd), QStringLiteral("--msg"), QString::number(WM_CLIENT_MSG),
                                      QStringLiteral("--wparam"), QStringLiteral("1"), QStringLiteral("--count"),
                                      QString::number(kBurst), QStringLiteral("--post")});
  ASSERT_TRUE(run.ended);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QString expected = QString::number(kBurst);
  ASSERT_TRUE(WaitUntil([&] { return MsgCount1 == kBurst; })) << MsgCount1;
  EXPECT_EQ(SForm1->Edit1->Text(), expected.toStdString());  // at once, whatever is painted
  ASSERT_TRUE(WaitUntil([&] { return watch.lastPainted == expected; })) << watch.lastPainted.toStdString();

  EXPECT_FALSE(SForm1->Edit1->DisplayPending()) << "an update is still scheduled with nothing left to show";
  // One layout and paint per display frame, not per message.
  EXPECT_LT(watch.paints, kBurst / 10) << watch.paints << " paints for " << kBurst << " messages";
  const QImage shown = OnScreen(edit1);
  const QImage fresh = edit1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), fresh.size());
  EXPECT_TRUE(shown == fresh) << "the screen shows other pixels than a fresh paint of " << expected.toStdString();
}

TEST_F(EditDisplay, SetTextIsSeenAtOnceAndTypingStillReportsChanges) {
  forms::TEdit* edit = SForm1->Edit2;
  auto* widget = static_cast<QLineEdit*>(edit->Widget());
  int changes = 0;
  edit->OnChange = [&](classes::TObject*) { ++changes; };

  edit->SetText("41");
  edit->SetText("42");
  edit->SetText("42");  // no change, no event
  EXPECT_EQ(edit->Text(), "42");
  EXPECT_EQ(changes, 2);
  ASSERT_TRUE(WaitUntil([&] { return widget->text() == QStringLiteral("42"); }));
  EXPECT_FALSE(edit->DisplayPending());

  // The user types over what the widget shows; a text it had yet to show is dropped for it.
  edit->SetText("43");
  widget->setFocus();
  widget->end(false);
  QTest::keyClicks(widget, QStringLiteral("7"));
  EXPECT_EQ(edit->Text(), "427");
  EXPECT_EQ(changes, 4);
  EXPECT_FALSE(edit->DisplayPending());
  edit->OnChange = nullptr;
}

}  // namespace
}  // namespace ketra::test
