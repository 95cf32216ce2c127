// The server window as built from its layout table: what a user sees before any click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QWidget>
#include <string>

#include "forms/button.h"
#include "forms/edit.h"
#include "forms/label.h"
#include "server_window_fixture.h"

namespace ketra::test {
namespace {

using FormLayoutTest = ServerWindowTest;

struct ExpectedControl {
  const char* name;
  int left, top, width, height;
  const char* text;
};

// The edit boxes and buttons stand exactly where the layout puts them.
constexpr ExpectedControl kBoxesAndButtons[] = {
    {"Edit1", 8, 96, 121, 21, "Edit1"},
    {"Button1", 8, 16, 121, 25, "Create Msg Thread"},
    {"Edit2", 136, 96, 121, 21, "Edit2"},
    {"Button2", 152, 16, 105, 25, "Free Msg Thread"},
    {"Edit3", 96, 48, 121, 21, ""},
};

std::string TextOf(forms::TControl* control) {
  if (auto* edit = dynamic_cast<forms::TEdit*>(control)) return edit->Text();
  if (auto* button = dynamic_cast<forms::TButton*>(control)) return button->Caption();
  if (auto* label = dynamic_cast<forms::TLabel*>(control)) return label->Caption();
  return "?";
}

TEST_F(FormLayoutTest, BoxesAndButtonsHaveTheirBoundsAndTexts) {
  for (const ExpectedControl& e : kBoxesAndButtons) {
    SCOPED_TRACE(e.name);
    forms::TControl* control = SForm1->FindControl(e.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Widget()->parentWidget(), SForm1->Window());
    EXPECT_EQ(control->Left(), e.left);
    EXPECT_EQ(control->Top(), e.top);
    EXPECT_EQ(control->Width(), e.width);
    EXPECT_EQ(control->Height(), e.height);
    EXPECT_EQ(TextOf(control), e.text);
    EXPECT_TRUE(control->Widget()->isEnabled());
  }
}

// Labels size themselves to their text (here in whatever font stands in for Tahoma), so their
// position is exact and their whole caption shows.
TEST_F(FormLayoutTest, LabelsStandAtTheirPlaceAndShowTheirWholeCaption) {
  const ExpectedControl labels[] = {
      {"Label1", 8, 56, 76, 13, "Msg Rec Handle"},
      {"Label2", 8, 72, 169, 13, "Copy this handle value to the client"},
  };
  for (const ExpectedControl& e : labels) {
    SCOPED_TRACE(e.name);
    auto* label = &SForm1->Control<forms::TLabel>(e.name);
    EXPECT_EQ(label->Left(), e.left);
    EXPECT_EQ(label->Top(), e.top);
    EXPECT_EQ(label->Caption(), e.text);
    const QFontMetrics metrics(label->Widget()->font());
    EXPECT_GE(label->Width(), metrics.horizontalAdvance(QString::fromUtf8(e.text)));
    EXPECT_GE(label->Height(), metrics.height());
    EXPECT_EQ(label->Widget()->focusPolicy(), Qt::NoFocus);
  }
  // Label1 stands left of Edit3 on its line without running into it.
  EXPECT_LE(SForm1->Label1->Left() + SForm1->Label1->Width(), SForm1->Edit3->Left());
}

TEST_F(FormLayoutTest, FieldsAreBoundToTheirControls) {
  const std::pair<forms::TControl*, const char*> fields[] = {
      {SForm1->Edit1, "Edit1"},   {SForm1->Button1, "Button1"}, {SForm1->Edit2, "Edit2"},
      {SForm1->Button2, "Button2"}, {SForm1->Edit3, "Edit3"},   {SForm1->Label1, "Label1"},
      {SForm1->Label2, "Label2"},
  };
  for (const auto& [field, name] : fields) {
    ASSERT_NE(field, nullptr) << name;
    EXPECT_EQ(field->Name(), name);
    EXPECT_EQ(field->Widget()->objectName().toStdString(), name);
  }
  EXPECT_TRUE(SForm1->Button1->OnClick);
  EXPECT_TRUE(SForm1->Button2->OnClick);
}

TEST_F(FormLayoutTest, TabOrderRunsThroughBoxesAndButtonsAsLaidOut) {
  const std::vector<forms::TControl*> expected{SForm1->Edit1, SForm1->Button1, SForm1->Edit2,
                                               SForm1->Button2, SForm1->Edit3};
  EXPECT_EQ(SForm1->TabOrderList(), expected);
  // Qt's focus chain agrees: Tab from each goes to the next.
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
    QWidget* next = expected[i]->Widget()->nextInFocusChain();
    while (next != nullptr && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    EXPECT_EQ(next, expected[i + 1]->Widget()) << expected[i]->Name();
  }
}

TEST_F(FormLayoutTest, ShownWindowHasItsCaptionPlaceSizeAndFocus) {
  SForm1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(SForm1->Window()));
  EXPECT_EQ(SForm1->Caption(), "Ketra Msg Server");
  EXPECT_EQ(SForm1->Left(), 306);
  EXPECT_EQ(SForm1->Top(), 312);
  EXPECT_EQ(SForm1->Width(), 274);
  EXPECT_EQ(SForm1->Height(), 158);
  EXPECT_TRUE(SForm1->Edit1->Focused());
  // Tab moves the focus along the tab order, as the keyboard user expects.
  QTest::keyClick(SForm1->Window(), Qt::Key_Tab);
  EXPECT_TRUE(SForm1->Button1->Focused());
}

TEST_F(FormLayoutTest, ClassicLookFontColourAndIcon) {
  EXPECT_EQ(QApplication::style()->name().toLower(), "windows");
  const QColor face = SForm1->Window()->palette().color(QPalette::Window);
  EXPECT_EQ(face, QColor(212, 208, 200));  // clBtnFace
  EXPECT_EQ(SForm1->Edit1->Widget()->palette().color(QPalette::Base), QColor(255, 255, 255));
  const QFont font = SForm1->Edit1->Widget()->font();
  EXPECT_EQ(font.family(), "Tahoma");  // asked for; the system may draw a stand-in
  EXPECT_EQ(font.pixelSize(), 11);     // 8 points at 96 pixels per inch
  EXPECT_EQ(SForm1->Window()->palette().color(QPalette::WindowText), QColor(0, 0, 0));

  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
  EXPECT_EQ(SForm1->Window()->windowIcon().cacheKey(), icon.cacheKey());
  // 16 colours at most, and a transparent surround.
  const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) colours.insert(image.pixel(x, y));
    }
  }
  EXPECT_LE(colours.size(), 16);
  EXPECT_GE(colours.size(), 2);
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

}  // namespace
}  // namespace ketra::test
