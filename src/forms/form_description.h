// A form described as data: the window's own settings, then its controls in creation order,
// each with its bounds, its caption or text, its place in the tab order and the name of the
// form's handler for its OnClick. TForm builds the widgets from such a table; the form class
// then binds its fields and handlers to the controls by name.
//
// Bounds are pixels at 96 pixels per inch. The window's Left and Top are screen coordinates and
// its Width and Height its outer size, frame included; a control's bounds are relative to the
// window's client area.
#pragma once

#include <span>
#include <string_view>

#include "forms/system_colors.h"

namespace ketra::forms {

enum class TControlKind { Label, Edit, Button };

// Controls that take no keyboard focus (labels) have no place in the tab order.
inline constexpr int kNoTabOrder = -1;

struct TFontDescription {
  std::string_view Name;
  int PixelHeight;  // character height without internal leading: 11 is 8 points at 96 dpi
  TColor Color;
};

struct TControlDescription {
  TControlKind Kind;
  std::string_view Name;
  int Left;
  int Top;
  int Width;
  int Height;
  std::string_view Text;  // a label's or button's caption, an edit box's text
  int TabOrder;           // kNoTabOrder, or 0, 1, ... among the focusable controls
  std::string_view OnClick;  // the form's handler for clicks; empty for none
};

struct TFormDescription {
  std::string_view Name;
  int Left;
  int Top;
  int Width;
  int Height;
  std::string_view Caption;
  TColor Color;
  TFontDescription Font;
  std::span<const TControlDescription> Controls;
};

}  // namespace ketra::forms
