/*
 * Exercises message boxes and basic window calls with nobody at the screen. A box is answered by
 * an installed callback, or by its default button when there is none, and it is noted in a log
 * that the tests can read. The callback and the log live outside the fixture and outlast a test,
 * so TearDown resets both. The tests compare return values, the log, and the file written under
 * the temporary host root.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/host.h"
#include "platform/ui.h"
#include "testkit/hostroot.h"

namespace {

class Ui : public ::testing::Test {
 protected:
  void TearDown() override {
    // The answerer test installs a lambda that captures its locals by reference, so a box raised
    // after that test would write to a dead frame.
    kq::ui::SetMessageBoxAnswerer(nullptr);
    kq::ui::ClearMessageBoxLog();
  }
  kq::testkit::TempHostRoot root_;
};

TEST_F(Ui, UnansweredBoxesTakeTheirDefaultButton) {
  struct Case {
    UINT type;
    int expected;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.type), c.expected);
  }
  // One entry per box, nine here; this holds because the log is empty when the test begins.
  EXPECT_EQ(kq::ui::MessageBoxLog().size(), std::size(cases));
}

TEST_F(Ui, AnswererSeesTheBoxAndChoosesTheButton) {
  kq::ui::MessageBoxCall seen;
  kq::ui::SetMessageBoxAnswerer([&](const kq::ui::MessageBoxCall& box) {
    seen = box;
    return IDNO;
  });
  HWND owner = CreateWindowExW(0, u"#32770", u"Owner", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(MessageBoxW(owner, u"Save the print file?", u"KQV-6", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(seen.owner, owner);
  EXPECT_EQ(seen.text, u"Save the print file?");
  EXPECT_EQ(seen.caption, u"KQV-6");
  EXPECT_EQ(seen.type, MB_YESNO | MB_ICONQUESTION);
  DestroyWindow(owner);

  // The ANSI form reads its text in the machine's code page.
  kq::host::SetAnsiCodePage(1252);
  // The literal is split because a hex escape swallows the hex digits that follow it, and the e
  // would join \xDF. In code page 1252, FC is ü and DF is ß.
  MessageBoxA(nullptr,
              "Gr\xFC\xDF"
              "e",
              "KQ Printer Driver", MB_OK);
  EXPECT_EQ(seen.text, u"Gr\u00FC\u00DFe");
  EXPECT_EQ(seen.caption, u"KQ Printer Driver");

  // Every box is also published for other processes, one JSON line each.
  std::ifstream log(root_.path() / "ui" / "messageboxes.jsonl");
  std::string first, second;
  ASSERT_TRUE(std::getline(log, first));
  ASSERT_TRUE(std::getline(log, second));
  EXPECT_NE(first.find("\"answer\":7"), std::string::npos) << first;
  EXPECT_NE(second.find("\"text\":\"Gr\xC3\xBC\xC3\x9F"
                        "e\""),
            std::string::npos)
      << second;
}

TEST_F(Ui, WindowTextAndChildren) {
  HWND dlg = CreateWindowExW(0, u"#32770", u"Dialog", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND label = CreateWindowExW(0, u"STATIC", u"template", WS_CHILD, 0, 0, 10, 10, dlg, reinterpret_cast<HMENU>(1000),
                               nullptr, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(GetDlgItem(dlg, 1000), label);
  EXPECT_EQ(GetParent(label), dlg);
  EXPECT_TRUE(SetWindowTextW(label, u"Missing KQQuick Dll module."));
  EXPECT_EQ(GetWindowTextLengthW(label), 27);
  WCHAR small[8];
  // Eight units hold seven characters and the NUL, so the text is cut after the first word.
  EXPECT_EQ(GetWindowTextW(label, small, 8), 7);
  EXPECT_EQ(std::u16string(small), u"Missing");

  EXPECT_TRUE(DestroyWindow(dlg));
  EXPECT_FALSE(IsWindow(label));  // children go with their parent
  SetLastError(0);
  EXPECT_FALSE(SetWindowTextW(label, u"x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // The parent is already destroyed, so creating a child under it fails.
  EXPECT_EQ(CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 1, 1, dlg, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
