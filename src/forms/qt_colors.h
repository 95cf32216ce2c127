// TColor to Qt (private to the forms layer), and the classic palette every form is drawn with.
#pragma once

#include <QColor>
#include <QPalette>

#include "forms/system_colors.h"

namespace ketra::forms {

inline QColor ToQColor(TColor color) { return QColor(color.Red, color.Green, color.Blue); }

// Window and button surfaces in clBtnFace, bevels in the classic highlight and shadows, white
// edit boxes, black text, navy selection.
QPalette ClassicPalette();

}  // namespace ketra::forms
