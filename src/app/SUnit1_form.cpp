// The server window as designed: positions and sizes in pixels at 96 pixels per inch, the
// window's bounds outer and on the screen, the controls' within its client area.
#include "SUnit1_form.h"

#include <array>

using ketra::forms::kNoTabOrder;
using ketra::forms::TControlDescription;
using ketra::forms::TControlKind;

namespace {

// In creation order.
constexpr std::array<TControlDescription, 7> kControls{{
    // kind                 name       left top width height  caption or text    tab  OnClick
    {TControlKind::Label, "Label1", 8, 56, 76, 13, "Msg Rec Handle", kNoTabOrder, ""},
    {TControlKind::Label, "Label2", 8, 72, 169, 13, "Copy this handle value to the client",
     kNoTabOrder, ""},
    {TControlKind::Edit, "Edit1", 8, 96, 121, 21, "Edit1", 0, ""},
    {TControlKind::Button, "Button1", 8, 16, 121, 25, "Create Msg Thread", 1, "Button1Click"},
    {TControlKind::Edit, "Edit2", 136, 96, 121, 21, "Edit2", 2, ""},
    {TControlKind::Button, "Button2", 152, 16, 105, 25, "Free Msg Thread", 3, "Button2Click"},
    {TControlKind::Edit, "Edit3", 96, 48, 121, 21, "", 4, ""},
}};

constexpr ketra::forms::TFormDescription kSForm1{
    "SForm1", 306, 312, 274, 158, "Ketra Msg Server", ketra::forms::clBtnFace,
    {"Tahoma", 11, ketra::forms::clWindowText}, kControls};

}  // namespace

const ketra::forms::TFormDescription& SForm1Description() { return kSForm1; }
