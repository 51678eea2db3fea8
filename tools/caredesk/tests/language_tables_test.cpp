// The program's string tables in its ten UI languages, as compiled into the module: every
// language holds exactly the strings of the English table, and every translated text keeps the
// English text's printf-style conversions in the same order, so that no formatted call can read
// the wrong argument (or a missing one) in any language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosthelpers/hostenv.h"
#include "platform/loader.h"

namespace caredesk {
namespace {

constexpr LANGID kLanguages[] = {1031, 1033, 1036, 1040, 1041, 1042, 1049, 1055, 2052, 3082};

// The conversions of a printf-style text in order: '%', flags, width, precision, length
// modifier and conversion letter ("%%" included, as it changes what the text prints).
std::vector<std::u16string> Conversions(const std::u16string& text) {
  auto in = [](char16_t c, const char* set) {
    for (; *set; ++set)
      if (c == static_cast<char16_t>(*set)) return true;
    return false;
  };
  std::vector<std::u16string> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == u'%') {
      out.push_back(u"%%");
      i = j;
      continue;
    }
    while (j < text.size() && in(text[j], "-+ #0")) ++j;
    while (j < text.size() && in(text[j], "0123456789*")) ++j;
    if (j < text.size() && text[j] == u'.') {
      ++j;
      while (j < text.size() && in(text[j], "0123456789*")) ++j;
    }
    while (j < text.size() && in(text[j], "hlLqjztwI3264")) ++j;
    // A '%' that no conversion letter ends still is one for the formatter: keep it as it stands.
    if (j < text.size() && in(text[j], "diouxXeEfFgGaAcCsSpn")) ++j;
    out.push_back(text.substr(i, j - i));
    i = j - 1;
  }
  return out;
}

TEST(CaredeskLanguageTables, ConversionsAreReadInOrder) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> expected;
  } cases[] = {
      {u"No conversion here.", {}},
      {u"%s (%d)", {u"%s", u"%d"}},
      {u"(%d) %s", {u"%d", u"%s"}},
      {u"%02d:%02d", {u"%02d", u"%02d"}},
      {u"100%% done, %-8.3f left", {u"%%", u"%-8.3f"}},
      {u"%ls / %I64u / %lld / %*d", {u"%ls", u"%I64u", u"%lld", u"%*d"}},
      {u"%01x.%02x.%04x", {u"%01x", u"%02x", u"%04x"}},
      {u"trailing %", {u"%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(Conversions(c.text), c.expected);
  }
}

// Every string id of every block of the module, in English and in each other language.
TEST(CaredeskLanguageTables, EveryLanguageHasTheEnglishIdsAndConversions) {
  HMODULE self = hosthelpers::OwnModule();
  unsigned englishStrings = 0;
  for (LANGID lang : kLanguages) {
    SCOPED_TRACE(testing::Message() << "language " << lang);
    std::vector<std::string> faults;
    for (unsigned block = 1; block <= 4096; ++block) {
      auto name = MAKEINTRESOURCEW(static_cast<std::uintptr_t>(block));
      if (!FindResourceExW(self, RT_STRING, name, 1033) && !FindResourceExW(self, RT_STRING, name, lang)) continue;
      for (unsigned id = (block - 1) * 16; id < block * 16; ++id) {
        WCHAR english[hosthelpers::kLangStringUnits];
        WCHAR text[hosthelpers::kLangStringUnits];
        const bool hasEnglish = hosthelpers::LoadLangString(id, 1033, english) == 0;
        const bool hasText = hosthelpers::LoadLangString(id, lang, text) == 0;
        if (lang == 1033 && hasEnglish) ++englishStrings;
        if (hasEnglish != hasText) {
          faults.push_back("string " + std::to_string(id) + (hasEnglish ? " is missing" : " is not in English"));
        } else if (hasText && Conversions(english) != Conversions(text)) {
          faults.push_back("string " + std::to_string(id) + " changes its conversions");
        }
      }
    }
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
  }
  // The walk saw the program's table (the About box and caption strings are in it).
  EXPECT_GT(englishStrings, 250u);
}

}  // namespace
}  // namespace caredesk
