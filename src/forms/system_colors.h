// Colours as the forms layer names them. The system colours are fixed to the classic desktop
// scheme, the one every form here is designed against: a control in clBtnFace with white and
// grey bevels, black text, white edit boxes.
#pragma once

#include <cstdint>

namespace ketra::forms {

struct TColor {
  std::uint8_t Red;
  std::uint8_t Green;
  std::uint8_t Blue;

  friend constexpr bool operator==(const TColor&, const TColor&) = default;
};

inline constexpr TColor clBtnFace{212, 208, 200};     // dialog and button surfaces
inline constexpr TColor clBtnHighlight{255, 255, 255};  // the lit edge of a bevel
inline constexpr TColor cl3DLight{212, 208, 200};     // the inner lit edge
inline constexpr TColor clBtnShadow{128, 128, 128};   // the shaded edge of a bevel
inline constexpr TColor cl3DDkShadow{64, 64, 64};     // the outer shaded edge
inline constexpr TColor clBtnText{0, 0, 0};
inline constexpr TColor clWindow{255, 255, 255};      // the inside of edit boxes
inline constexpr TColor clWindowText{0, 0, 0};
inline constexpr TColor clHighlight{10, 36, 106};     // selected text
inline constexpr TColor clHighlightText{255, 255, 255};
inline constexpr TColor clGrayText{128, 128, 128};    // disabled text

}  // namespace ketra::forms
