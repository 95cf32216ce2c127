/*
 * Posts each request as a call to the line edit's thread and blocks W until it has returned, so
 * count_ needs no lock. Calling Run on that same thread would deadlock.
 */
#include "floors/qt_hand_over.h"

#include <QLineEdit>
#include <QMetaObject>

namespace ketra::bench {

namespace {

class QtBlocking final : public HandOver {
 public:
  explicit QtBlocking(QLineEdit* edit) : edit_(edit) {}

  void Run() override {
    QMetaObject::invokeMethod(
        edit_, [this] { edit_->setText(QString::number(++count_)); }, Qt::BlockingQueuedConnection);
  }
  std::uint64_t Count() const override { return count_; }

 private:
  QLineEdit* edit_;          // lives on the main thread
  std::uint64_t count_ = 0;  // main thread
};

}  // namespace

std::unique_ptr<HandOver> MakeQtBlockingHandOver(QLineEdit* edit) { return std::make_unique<QtBlocking>(edit); }

}  // namespace ketra::bench
