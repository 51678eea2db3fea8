/*
 * Checks how LCMapStringW changes case and character width, and how it reports sizes and errors.
 * Map wraps the call for the table of conversions, where the output is as long as the input. The
 * second test calls the function directly, since it needs the terminator, short buffers and bad
 * flags.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/nls.h"

namespace {

// Passes an explicit length, so no terminator is counted or written.
std::u16string Map(DWORD flags, const std::u16string& in) {
  std::u16string out(in.size(), u'\0');
  const int n = LCMapStringW(LOCALE_USER_DEFAULT, flags, in.data(), static_cast<int>(in.size()), out.data(),
                             static_cast<int>(out.size()));
  EXPECT_EQ(n, static_cast<int>(in.size()));
  return out;
}

TEST(LCMapString, CaseAndWidth) {
  struct Case {
    DWORD flags;
    std::u16string in, out;
  } cases[] = {
      {LCMAP_UPPERCASE | LCMAP_HALFWIDTH, u"6ca1234", u"6CA1234"},
      {LCMAP_UPPERCASE | LCMAP_HALFWIDTH, u"\xFF16\xFF43\xFF41\xFF11\xFF12\xFF13\xFF14",
       u"6CA1234"},  // full-width 6ca1234
      {LCMAP_UPPERCASE | LCMAP_HALFWIDTH,
       u"\x3000"
       u"a\x00e9\x0101",
       u" A\x00c9\x0100"},
      {LCMAP_UPPERCASE, u"\xFF41", u"\xFF21"},  // full-width a stays full-width
      {LCMAP_LOWERCASE, u"AbC\x00c0\x0178", u"abc\x00e0\x00ff"},
      {LCMAP_FULLWIDTH, u"A 1", u"\xFF21\x3000\xFF11"},
      {LCMAP_UPPERCASE, u"\x00f7\x00df\x4e00", u"\x00f7\x00df\x4e00"},  // no case: unchanged
  };
  for (const auto& c : cases) {
    // Each character is narrowed to a byte, so labels outside ASCII are unreadable; the comparison
    // does not use them.
    SCOPED_TRACE(std::string(c.out.begin(), c.out.end()));
    EXPECT_EQ(Map(c.flags, c.in), c.out);
  }
}

TEST(LCMapString, SizesAndErrors) {
  const char16_t text[] = u"abc";
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, text, -1, nullptr, 0), 4);  // with the terminator
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, text, -1, out, 4), 4);
  EXPECT_EQ(std::u16string(out), u"ABC");

  SetLastError(0);
  // Three places for three letters and the terminator.
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, text, -1, out, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // No flag at all, two pairs that contradict each other, and a lone bit that asks for no mapping.
  for (DWORD bad : {DWORD{0}, LCMAP_UPPERCASE | LCMAP_LOWERCASE, LCMAP_HALFWIDTH | LCMAP_FULLWIDTH, DWORD{0x1}}) {
    SetLastError(0);
    EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, bad, text, -1, out, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, nullptr, -1, out, 4), 0);
}

}  // namespace
