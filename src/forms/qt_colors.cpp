/*
 * Builds the palette by giving the same surface, bevel and selection colours to the active,
 * inactive and disabled groups, so a window keeps its look when it loses focus. Only the text
 * roles at the end of the loop depend on the group.
 */
#include "forms/qt_colors.h"

namespace ketra::forms {

QPalette ClassicPalette() {
  QPalette p;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive,
                                           QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, ToQColor(clBtnFace));
    p.setColor(group, QPalette::Button, ToQColor(clBtnFace));
    p.setColor(group, QPalette::Base, ToQColor(clWindow));
    p.setColor(group, QPalette::AlternateBase, ToQColor(clBtnFace));
    p.setColor(group, QPalette::Light, ToQColor(clBtnHighlight));
    p.setColor(group, QPalette::Midlight, ToQColor(cl3DLight));
    p.setColor(group, QPalette::Mid, ToQColor(clBtnShadow));
    p.setColor(group, QPalette::Dark, ToQColor(clBtnShadow));
    p.setColor(group, QPalette::Shadow, ToQColor(cl3DDkShadow));
    p.setColor(group, QPalette::Highlight, ToQColor(clHighlight));
    p.setColor(group, QPalette::HighlightedText, ToQColor(clHighlightText));
    // Covers labels and edit boxes: Disabled gives 128,128,128, the other two groups 0,0,0. Button
    // text is chosen separately because its enabled colour is clBtnText.
    const TColor text = group == QPalette::Disabled ? clGrayText : clWindowText;
    p.setColor(group, QPalette::WindowText, ToQColor(text));
    p.setColor(group, QPalette::Text, ToQColor(text));
    p.setColor(group, QPalette::ButtonText, ToQColor(group == QPalette::Disabled ? clGrayText
                                                                                 : clBtnText));
  }
  return p;
}

}  // namespace ketra::forms
