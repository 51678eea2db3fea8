// Message boxes of the tool and the mapping of error codes to messages, with the program's own
// string table (the test carries the same resources as the program).
#include <gtest/gtest.h>

#include "hosthelpers/hostenv.h"
#include "messages.h"
#include "platform/ui.h"
#include "testkit/hostroot.h"

namespace caredesk {
namespace {

// Maps error codes to string ids, then opens the boxes themselves and reads back what the message
// box log recorded. The fixture puts the language and the log into a known state first, because
// both carry over from one test to the next. The box tests then compare return values, texts,
// captions and types with the strings of the chosen language.
TEST(CaredeskMessages, ErrorCodesPickTheirStrings) {
  struct Case {
    int code;
    std::uint32_t id;
  } cases[] = {{0, 0},      {1, 223},    {14, 223},   {18, 223},   {6, 220},    {7, 221},    {12, 378},
               {13, 379},   {19, 224},   {1001, 217}, {1003, 217}, {1005, 217}, {1006, 217}, {1011, 217},
               {1002, 222}, {1004, 222}, {1007, 222}, {1010, 222}, {1009, 219}, {-223, 225}, {-210, 389},
               {1000, 218}, {1008, 218}, {-1, 218},   {2, 218},    {-6, 218},   {20, 218}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(KqBidiErrorStringId(c.code), c.id);
  }
}

class CaredeskBoxes : public testing::Test {
 protected:
  void SetUp() override {
    hosthelpers::SetAppLanguage(1033);
    kq::ui::ClearMessageBoxLog();
  }
  kq::testkit::TempHostRoot root_;
};

TEST_F(CaredeskBoxes, WarningAndInfoBoxes) {
  EXPECT_EQ(ShowWarningBox(214, 0), 0);
  EXPECT_EQ(ShowWarningBox(220, 6), 0);
  EXPECT_EQ(ShowInfoBox(509), 0);
  // Code 0 maps to string 0 and opens no box, so the five calls here leave four entries in the
  // log.
  ShowKqBidiError(0);
  ShowKqBidiError(1008);
  auto log = kq::ui::MessageBoxLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].text, u"KQV-6 Polytint PLVM Maintenance has already started.");
  EXPECT_EQ(log[0].caption, u"KQV-6 Polytint PLVM Maintenance");
  EXPECT_EQ(log[0].type, MB_ICONWARNING);
  // A second argument other than 0 ends the text as a number in brackets: 6 gives "(6)", while the
  // 0 of the first box adds nothing.
  EXPECT_EQ(
      log[1].text,
      u"The printer has failed to operate.\n\nRestart the printer and try again.\n\nIf that does not work, please "
      u"contact your dealer or us. (6)");
  EXPECT_EQ(log[2].text, u"IP address has been assigned.\nReturn to Main screen.");
  EXPECT_EQ(log[2].type, MB_OK);
  EXPECT_EQ(log[3].text,
            u"Internal Error.\nPlease contact your dealer or Veltrin Customer Service. Please contact a representative "
            u"of the Veltrin support network. (1008)");
}

TEST_F(CaredeskBoxes, EveryLanguageCarriesTheStrings) {
  for (LANGID lang : {1031, 1033, 1036, 1040, 1041, 1042, 1049, 1055, 2052, 3082}) {
    SCOPED_TRACE(lang);
    hosthelpers::SetAppLanguage(lang);
    std::u16string text;
    EXPECT_EQ(hosthelpers::LoadLangCString(258, text), 0);
    EXPECT_EQ(text, u"KQV-6 Polytint PLVM Maintenance");
  }
  // A language the program does not carry shows nothing.
  hosthelpers::SetAppLanguage(1034);
  // The loop above only loads strings, so an empty log here proves that the failed call opened no
  // box.
  EXPECT_EQ(ShowWarningBox(214, 0), -100);
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

}  // namespace
}  // namespace caredesk
