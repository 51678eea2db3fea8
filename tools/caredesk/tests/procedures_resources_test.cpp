// The procedure pages' resources as the program carries them: every dialog template, every
// string a page or dialog sets, in each of the ten UI languages, every picture and every
// check-pattern job.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "hosthelpers/hostenv.h"
#include "platform/loader.h"
#include "procedures/page_texts.h"

namespace {

using caredesk::procedures::FindDialogTexts;

constexpr int kDialogs[] = {103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 122,
                            123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 134, 135, 136, 144, 145, 146, 147, 148,
                            149, 150, 151, 152, 153, 154, 155, 156, 157, 159, 160, 161, 162, 163, 164, 165, 512, 517};

// Strings the pages set beside their fixed texts: by head, pair, background or path, and their
// messages.
constexpr unsigned kVariableStrings[] = {239, 240, 300, 302, 303, 309, 310, 311, 312, 313, 314, 321, 322, 323,
                                         332, 354, 356, 357, 363, 364, 368, 372, 395, 396, 397, 399, 401, 410,
                                         443, 448, 449, 468, 472, 474, 478, 483, 488, 501, 502, 503, 505, 506,
                                         507, 508, 513, 514, 518, 519, 526, 527, 530, 228, 229, 252, 257};

TEST(ProcedureResources, EveryTemplateAndString) {
  HMODULE self = hosthelpers::OwnModule();
  std::set<unsigned> strings(std::begin(kVariableStrings), std::end(kVariableStrings));
  for (int dialog : kDialogs) {
    SCOPED_TRACE(dialog);
    EXPECT_NE(FindResourceExW(self, RT_DIALOG, MAKEINTRESOURCEW(static_cast<std::uintptr_t>(dialog)), 0), nullptr);
    const auto* texts = FindDialogTexts(dialog);
    ASSERT_NE(texts, nullptr);
    for (const auto& t : texts->texts) strings.insert(t.string);
  }
  for (LANGID lang : {1031, 1033, 1036, 1040, 1041, 1042, 1049, 1055, 2052, 3082}) {
    for (unsigned id : strings) {
      SCOPED_TRACE(testing::Message() << "language " << lang << " string " << id);
      WCHAR text[hosthelpers::kLangStringUnits];
      EXPECT_EQ(hosthelpers::LoadLangString(id, lang, text), 0);
    }
  }
}

TEST(ProcedureResources, PicturesAndCheckPatterns) {
  HMODULE self = hosthelpers::OwnModule();
  for (int bitmap = 182; bitmap <= 212; ++bitmap) {
    if (bitmap == 193 || bitmap == 204) continue;  // 204 is the About picture; 193 is not used
    SCOPED_TRACE(bitmap);
    EXPECT_NE(FindResourceExW(self, RT_BITMAP, MAKEINTRESOURCEW(static_cast<std::uintptr_t>(bitmap)), 0), nullptr);
  }
  for (int id : {167, 168, 169, 170, 171, 172, 175, 176, 179, 180, 181, 515, 516, 520, 521, 522, 523}) {
    SCOPED_TRACE(id);
    EXPECT_NE(FindResourceExW(self, u"QDP", MAKEINTRESOURCEW(static_cast<std::uintptr_t>(id)), 0), nullptr);
  }
}

}  // namespace
