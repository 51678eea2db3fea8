// The program's string table: every string the updater shows exists in each of its ten
// languages (a missing one would leave a box unshown or a text unchanged), and the version
// format keeps its three conversions everywhere.
#include <gtest/gtest.h>

#include <string>

#include "hosthelpers/hostenv.h"
#include "resource.h"

namespace {

TEST(StringTable, EveryStringInEveryLanguage) {
  const UINT ids[] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 112, 113, 114, 115, 118,
                      119, 130, 133, 134, 136, 137, 139, 140, 141, 142, 143, 144, 145, 146, 147,
                      148, 149, 150, 151, 152, 153, 154, 155, 156, 158, 159, 160, 161};
  const LANGID languages[] = {1031, 1033, 1036, 1040, 1041, 1042, 1049, 1055, 2052, 3082};
  for (LANGID lang : languages) {
    SCOPED_TRACE(lang);
    for (UINT id : ids) {
      SCOPED_TRACE(id);
      WCHAR text[hosthelpers::kLangStringUnits];
      ASSERT_EQ(hosthelpers::LoadLangString(id, lang, text), 0);
      if (id == IDS_FIRST_VERSION) {
        EXPECT_NE(std::u16string(text).find(u"%01x.%02x.%04x"), std::u16string::npos);
      }
    }
  }
}

TEST(StringTable, EnglishTextsAsTheUpdaterShowsThem) {
  struct Row {
    UINT id;
    const char16_t* text;
  } rows[] = {
      {IDS_NOT_VWF, u"Select the KQV-6 Polytint PLVM VWF file."},
      {IDS_ALREADY_STARTED, u"KQV-6 Polytint PLVM Firmware Update has already started."},
      {IDS_PRINTER_OPERATING, u"The printer is operating.\nAfter the operation stops, press \"Next\"."},
      {IDS_PRINTER_NONE,
       u"If no Printer is listed below, confirm the connection and click \"Re-search Printer\" button. "},
      {IDS_PART_TEST_PRINT, u"Test print data"},
      {IDS_CONFIRM, u"Confirm"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    WCHAR text[hosthelpers::kLangStringUnits];
    ASSERT_EQ(hosthelpers::LoadLangString(row.id, 1033, text), 0);
    EXPECT_EQ(std::u16string(text), row.text);
  }
}

}  // namespace
