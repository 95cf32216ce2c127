// A one-line edit box. OnChange runs whenever its text changes, whether the user typed or the
// program set it, inside the application's error handling.
//
// SetText takes effect at once: Text() returns the new text and OnChange has run when SetText
// returns. The widget follows at the display's pace: it lays out and paints the latest text at
// most once per display frame (FramePacer), so a count that changes thousands of times a second
// costs the screen no more than one that changes sixty times.
#pragma once

#include <string>

#include "forms/control.h"
#include "forms/frame_pacer.h"

class QLineEdit;

namespace ketra::forms {

class TEdit : public TControl {
 public:
  TEdit(std::string name, QWidget* parent);

  std::string Text() const;
  void SetText(const std::string& text);

  // Whether the widget has yet to show the latest text (it will within one display frame).
  bool DisplayPending() const { return display_.Pending(); }
  // Shows the latest text now, e.g. before the widget is read as a picture.
  void FlushDisplay() { display_.Flush(); }

  classes::TNotifyEvent OnChange;

 private:
  TEdit(std::string name, QLineEdit* edit);
  void ShowText();
  void Changed();

  QLineEdit* edit_;   // owned by the form's window
  std::string text_;  // main thread: the text, which the widget shows up to a frame later
  FramePacer display_;
};

}  // namespace ketra::forms
