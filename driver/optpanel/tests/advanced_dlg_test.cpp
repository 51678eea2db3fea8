// The advanced-settings dialog through the library's export, on the window system: its strings
// in the caller's language, the hover help over its controls, the ways it ends and the drawing
// of its colour list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "optpanel/optpanel.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/color_list.h"
#include "testkit/hostroot.h"
#include "testkit/layout.h"

namespace {

namespace ut = kq::ui::test;

constexpr char16_t kCaption[] = u"Veltrin KQV-6 Polytint PLVM Advanced menu";

class AdvancedDialog : public ::testing::Test {
 protected:
  AdvancedDialog() {
    record_.whiteUsed = 1;
    record_.colorUsed = 1;
    record_.notBlackBackground = 1;
    record_.fullResolution = 1;
    record_.transparentOn = 1;
    record_.toleranceCode = 31;
    record_.saturation = record_.brightness = record_.contrast = 5;
  }
  void TearDown() override {
    if (ui_.joinable()) {
      if (IsWindow(dialog_)) ut::PressEscape(dialog_);
      ui_.join();
    }
  }
  void Open(LANGID language) {
    ui_ = kq::kernel::StartThread([this, language] { result_ = AdvancedDlg(&record_, language); });
    dialog_ = ut::FindWindowByCaption(kCaption);
    ASSERT_NE(dialog_, nullptr);
  }
  int32_t Close() {
    ui_.join();
    return result_;
  }
  // Moves the mouse to the middle of a control.
  void HoverOver(int id) {
    HWND control = GetDlgItem(dialog_, id);
    ASSERT_NE(control, nullptr);
    RECT r{};
    GetClientRect(control, &r);
    ASSERT_TRUE(ut::MouseMove(control, POINT{r.right / 2, r.bottom / 2}));
    ut::Settle();
  }

  kq::testkit::TempHostRoot root_;
  AdvancedExchangeRecord record_{};
  std::thread ui_;
  HWND dialog_ = nullptr;
  int32_t result_ = 0;
};

// The list file beside the module the dialog lives in (here the test program).
void WriteColorListBesideTheModule() {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string folder = path;
  folder.resize(folder.rfind(u'\\'));
  const std::filesystem::path host = kq::host::MapPath(folder);
  std::filesystem::create_directories(host);
  kq::testkit::WriteColorList(host);
}

TEST_F(AdvancedDialog, SpeaksTheCallersLanguageAndHelpsOverItsControls) {
  Open(1031);
  EXPECT_EQ(ut::Text(GetDlgItem(dialog_, 1004)), u"Eigene...");
  EXPECT_EQ(ut::Text(GetDlgItem(dialog_, 1088)), u"Unidirektionaler Druck");
  HoverOver(1004);
  EXPECT_EQ(ut::Text(GetDlgItem(dialog_, 1089)), u"Eigene: eine eigene Transparenzfarbe wählen.");
  HoverOver(1003);
  EXPECT_EQ(ut::Text(GetDlgItem(dialog_, 1089)), u"Transparenzfarbe: Pixel dieser Farbe werden nicht gedruckt.");
  HoverOver(1088);
  EXPECT_EQ(ut::Text(GetDlgItem(dialog_, 1089)),
            u"Unidirektionaler Druck: druckt nur in eine Richtung für feinste Ergebnisse.");
  ASSERT_TRUE(ut::PressEscape(dialog_));
  EXPECT_EQ(Close(), 2);
}

TEST_F(AdvancedDialog, EveryLanguageKeepsItsTextsInsideTheirControls) {
  // As the driver is installed: its transparent colours beside the dialog's module.
  WriteColorListBesideTheModule();
  for (LANGID language : kq::testkit::kUiLanguages) {
    SCOPED_TRACE(language);
    Open(language);
    for (const std::string& fault : kq::testkit::ShownProblems(dialog_, "optpanel", language, "advanced"))
      ADD_FAILURE() << fault;
    // The help line under the controls says what each one does.
    for (HWND c = GetWindow(dialog_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!ut::Visible(c)) continue;
      HoverOver(GetDlgCtrlID(c));
      for (const std::string& fault : kq::testkit::LayoutProblems(dialog_))
        ADD_FAILURE() << "advanced " << kq::testkit::LanguageTag(language) << ": " << fault;
    }
    ASSERT_TRUE(ut::PressEscape(dialog_));
    Close();
  }
}

TEST_F(AdvancedDialog, OnlyOkWritesTheRecordBack) {
  struct Row {
    const char* name;
    bool (*end)(HWND dialog);
    int32_t result;
    int32_t saturation;
  };
  const Row rows[] = {
      {"OK", [](HWND d) { return ut::Click(d, 1091); }, 1, 12},
      {"Cancel", [](HWND d) { return ut::Click(d, 1092); }, 2, 5},
      {"Escape", [](HWND d) { return ut::PressEscape(d); }, 2, 5},
      {"the close box", [](HWND d) { return ut::Close(d); }, 2, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    record_.saturation = 5;
    Open(1033);
    ASSERT_TRUE(ut::SetSliderPos(GetDlgItem(dialog_, 1049), 12));
    ASSERT_TRUE(ut::PressEnter(dialog_));
    EXPECT_TRUE(IsWindow(dialog_)) << "Enter does not close the dialog";
    ASSERT_TRUE(row.end(dialog_));
    EXPECT_EQ(Close(), row.result);
    EXPECT_EQ(record_.saturation, row.saturation);
  }
  EXPECT_EQ(AdvancedDlg(nullptr, 1033), -1);
}

COLORREF PixelOf(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

// The colours along the middle row of the colour list's selection field, from its swatch's
// middle outwards: the swatch's fill, its frame on the left, the text's colour on the right.
struct FieldColours {
  COLORREF swatch = CLR_INVALID, frame = CLR_INVALID;
  bool text = false;  // a pixel right of the swatch has the expected text colour (or nearly: glyphs are anti-aliased)
};
FieldColours ReadField(HWND list, COLORREF textColour) {
  RECT r{};
  GetClientRect(list, &r);
  const int y = r.bottom / 2, x = r.right / 14;  // the middle of the left seventh
  FieldColours seen;
  seen.swatch = PixelOf(list, x, y);
  for (int i = x; i >= 0 && seen.frame == CLR_INVALID; --i) {
    const COLORREF c = PixelOf(list, i, y);
    if (c != seen.swatch) seen.frame = c;
  }
  for (int i = r.right / 7; i < r.right && !seen.text; ++i)
    for (int j = r.bottom / 4; j < r.bottom * 3 / 4 && !seen.text; ++j) {
      const COLORREF c = PixelOf(list, i, j);
      auto near = [](int a, int b) { return a - b < 0x30 && b - a < 0x30; };
      seen.text = near(GetRValue(c), GetRValue(textColour)) && near(GetGValue(c), GetGValue(textColour)) &&
                  near(GetBValue(c), GetBValue(textColour));
    }
  return seen;
}

TEST_F(AdvancedDialog, TheColourListDrawsEachItemAsASwatchOfItsColourAndItsText) {
  WriteColorListBesideTheModule();
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall&) {
    kq::ui::ChooserAnswer answer;
    answer.ok = true;
    answer.color = RGB(10, 20, 30);
    return answer;
  });
  record_.transparentIndex = 2;  // "Red (255,0,0)"
  Open(1033);
  HWND list = GetDlgItem(dialog_, 1003);
  ASSERT_EQ(ut::Items(list).size(), 5u);
  // The dialog measured the items: a line of the dialog's 9-point font (14 px: ascent 11 and
  // descent 3 of the user-interface face) and the swatch's margins.
  EXPECT_EQ(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0), 18);

  const COLORREF frame = RGB(0x5A, 0x5A, 0x5A);
  struct Step {
    const char* name;
    int click;  // 0: none
    COLORREF swatch, text;
  };
  const Step steps[] = {
      {"the chosen entry", 0, RGB(255, 0, 0), GetSysColor(COLOR_WINDOWTEXT)},
      {"a custom colour", 1004, RGB(10, 20, 30), GetSysColor(COLOR_WINDOWTEXT)},
      {"disabled with the transparent colour off", 1002, GetSysColor(COLOR_INACTIVECAPTIONTEXT),
       GetSysColor(COLOR_INACTIVECAPTIONTEXT)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.click) {
      ASSERT_TRUE(ut::Click(dialog_, step.click));
    }
    const FieldColours seen = ReadField(list, step.text);
    EXPECT_EQ(seen.swatch, step.swatch);
    EXPECT_EQ(seen.frame, frame);
    EXPECT_TRUE(seen.text);
  }
  kq::ui::SetChooserAnswerer(nullptr);
  ASSERT_TRUE(ut::Click(dialog_, 1091));
  EXPECT_EQ(Close(), 1);
  EXPECT_EQ(record_.transparentColor, 0x1E140A);
}

}  // namespace
