// The library's string tables: every text in each of the ten UI languages, picked by SetupLangID.
#include <gtest/gtest.h>

#include "details.h"
#include "hosthelpers/hostenv.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "resource.h"
#include "testkit/hostroot.h"

namespace kq::viewer::testing {
namespace {

// Checks the string tables with English as the reference: an id that loads in English must load in
// the other languages too. The second test goes through the registry value and the application
// language, which LangString reads without being given one, so SetAppLanguage has to come before
// each lookup.
constexpr LANGID kLanguages[] = {1031, 1033, 1036, 1040, 1041, 1042, 1049, 1055, 2052, 3082};

TEST(ViewerStrings, EveryLanguageHasEveryText) {
  WCHAR text[hosthelpers::kLangStringUnits];
  int english = 0;
  for (UINT id = 500; id <= 612; ++id) {
    if (hosthelpers::LoadLangString(id, 1033, text) != 0) continue;
    ++english;
    for (LANGID lang : kLanguages) {
      SCOPED_TRACE(::testing::Message() << "string " << id << ", language " << lang);
      EXPECT_EQ(hosthelpers::LoadLangString(id, lang, text), 0);
    }
  }
  // The loop skips ids that English lacks, so only this count notices a text missing from English
  // itself.
  EXPECT_EQ(english, 104);
}

TEST(ViewerStrings, TheSetupLanguagePicksTheTable) {
  kq::testkit::TempHostRoot root;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // 7 is not among the ids in kLanguages, where German is 1031, so the lookup also depends on the
  // mapping between them.
  const DWORD german = 7;
  ASSERT_EQ(RegSetValueExW(key, u"SetupLangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&german), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  hosthelpers::SetAppLanguage(hosthelpers::ReadUiLanguage());
  EXPECT_EQ(kq::host::WideToUtf8(LangString(IDS_SEND)), "An Drucker senden");
  hosthelpers::SetAppLanguage(1033);
  EXPECT_EQ(kq::host::WideToUtf8(LangString(IDS_SEND)), "Send to Printer");
}

}  // namespace
}  // namespace kq::viewer::testing
