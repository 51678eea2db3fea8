// The advanced-settings dialog through the library's export, on the window system: its strings
// in the caller's language, the hover help over its controls and the ways it ends.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "optpanel/optpanel.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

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

TEST_F(AdvancedDialog, SpeaksTheCallersLanguageAndHelpsOverItsControls) {
  Open(1031);
  EXPECT_EQ(ut::Text(GetDlgItem(dialog_, 1004)), u"Eigene...");
  EXPECT_EQ(ut::Text(GetDlgItem(dialog_, 1088)), u"Unidirektionaler Druck");
  HoverOver(1004);
  EXPECT_EQ(ut::Text(GetDlgItem(dialog_, 1089)), u"Eigene: eine eigene Transparenzfarbe wählen.");
  HoverOver(1003);
  EXPECT_EQ(ut::Text(GetDlgItem(dialog_, 1089)), u"Transparenzfarbe: Pixel dieser Farbe werden nicht gedruckt.");
  HoverOver(1088);
  EXPECT_EQ(ut::Text(GetDlgItem(dialog_, 1089)), u"Unidirektionaler Druck: druckt nur in eine Richtung für feinste Ergebnisse.");
  ASSERT_TRUE(ut::PressEscape(dialog_));
  EXPECT_EQ(Close(), 2);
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

}  // namespace
