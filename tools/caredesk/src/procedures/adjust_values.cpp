/*
 * Converts list positions of the adjustment wizards into numbers to send, and done flags into the
 * head or pair offered first. The functions keep no state, so a page passes in what it holds and
 * uses the result. Positions count from 0 and are not range-checked here; callers must pass a real
 * selection.
 */
#include "procedures/adjust_values.h"

namespace caredesk::procedures {

std::vector<std::u16string> NumberListItems(int first, int last, bool plusSign) {
  std::vector<std::u16string> items;
  const int step = first <= last ? 1 : -1;
  for (int v = first;; v += step) {
    std::u16string text;
    if (v < 0)
      text += u'-';
    else if (v > 0 && plusSign)
      text += u'+';
    const std::string digits = std::to_string(v < 0 ? -v : v);
    text.append(digits.begin(), digits.end());
    items.push_back(std::move(text));
    // Tested after the push, so both ends are listed and equal ends give one item.
    if (v == last) break;
  }
  return items;
}

int ListTextValue(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int v = 0;
  // The bound on v ends the loop long before an int could overflow: "1234567" stops at 123456.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 100000; ++i) v = v * 10 + (text[i] - u'0');
  return negative ? -v : v;
}

int FiringValue(int position) { return 5 - (position + 1); }

std::array<int, 4> FiringAdjustmentValues(const std::array<int, 4>& p) {
  // Positions {0, 1, 2, 3} give {2, 1, 3, 4}.
  return {FiringValue(p[2]), FiringValue(p[3]), FiringValue(p[1]), FiringValue(p[0])};
}

std::u16string_view FiringRowLabel(int head) {
  switch (HeadKind(head)) {
    case 0: return u"CMYK (1 - 9)";
    case 1: return u"W (1 - 9)";
    default: return u"PL/VM (1 - 9)";
  }
}

std::array<int, 2> ColorAdjustmentValues(int position) {
  const int v = position - 4;
  return {v, -v};
}

AlignOffsets AlignmentOffsets(int positionX1092, int positionY1091) {
  return AlignOffsets{positionY1091 - 6, 6 - positionX1092};
}

// The unsigned cast checks both bounds at once: a sum of 63 gives 127 and passes, 64 gives 128 and
// fails, and -65 gives -1, which wraps to a huge value.
bool AlignXInRange(int currentX, int x) { return static_cast<std::uint32_t>(currentX + 64 + x) <= 127u; }

int FirstHeadNotDone(const DoneFlags& done, int headCount) {
  for (int i = 0; i < headCount && i < kHeads; ++i)
    if (done[i] == 0) return i;
  return 0;
}

int PreselectPairOfTwo(const DoneFlags& done, bool hasSpecialHeads) {
  return hasSpecialHeads && done[0] != 0 && done[4] == 0 ? 4 : 0;
}

int PreselectSamePair(const DoneFlags& done, bool hasSpecialHeads) {
  for (int pair : {0, 2, 4}) {
    if (pair == 4 && !hasSpecialHeads) break;
    if (done[pair] == 0) return pair;
  }
  return 0;
}

}  // namespace caredesk::procedures
