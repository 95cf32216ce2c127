// The Qt floor's hand-over: M is Qt's main thread, and W calls QLineEdit::setText there through
// Qt::BlockingQueuedConnection, the least a Qt program pays to run work on its main thread and
// wait for it. The main thread must be running Qt's event loop while W runs.
#pragma once

#include <memory>

#include "floors/hand_over.h"

class QLineEdit;

namespace ketra::bench {

// `edit` lives on the main thread and must outlive the hand-over.
std::unique_ptr<HandOver> MakeQtBlockingHandOver(QLineEdit* edit);

}  // namespace ketra::bench
