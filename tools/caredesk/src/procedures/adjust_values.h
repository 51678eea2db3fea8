// The values of the adjustment wizards: the items of their drop-down lists, the numbers that a
// chosen item stands for, what is sent for them, the check pattern each head or pair prints and
// which head or pair a selection page offers first.
//
// Heads are numbered by HeadIndex: 0 Color Head A, 1 Color Head B, 2 White Head A,
// 3 White Head B, 4 PL/VM Head A, 5 PL/VM Head B; a pair is named by its A head (0, 2, 4).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace caredesk::procedures {

constexpr int kHeads = 6;
using DoneFlags = std::array<std::int32_t, kHeads>;

// The numbers from `first` to `last` (either direction) as list texts, "+" before positive
// numbers when `plusSign`.
std::vector<std::u16string> NumberListItems(int first, int last, bool plusSign);

// The number a list text shows, read as a decimal ("+4" is 4, "-3" is -3; anything unreadable 0).
int ListTextValue(std::u16string_view text);

// ---- Firing timing (lists "1" to "9", neutral "5") ----
constexpr int kFiringNeutralPosition = 4;
// 5 minus the chosen number: "1" gives 4, "5" 0, "9" -4.
int FiringValue(int position);
// The four values sent for the lists 1029, 1030, 1031, 1032 (positions in that order), in the
// order the update takes them: 1031, 1032, 1030, 1029 (the template's C, M, Y and K rows).
std::array<int, 4> FiringAdjustmentValues(const std::array<int, 4>& positions1029to1032);
// The row label of the visible list by head kind.
std::u16string_view FiringRowLabel(int head);
constexpr int FiringPattern(int head) { return 167 + head; }

// ---- Colour head adjustment (lists "-4" to "+4", neutral "0") ----
constexpr int kColorNeutralPosition = 4;
// The V-rating adjustment pair for the chosen position: v and -v, v = position - 4.
std::array<int, 2> ColorAdjustmentValues(int position);
constexpr int ColorPattern(int pair) { return pair < 2 ? 515 : 516; }

// ---- White and colour alignment (lists "6" to "-6", neutral "0") ----
constexpr int kAlignNeutralPosition = 6;
struct AlignOffsets {
  int y = 0;  // sent with its sign inverted: list position - 6
  int x = 0;  // the number shown: 6 - list position
};
AlignOffsets AlignmentOffsets(int positionX1092, int positionY1091);
// The printer's current X offset plus the new one must stay within -64..63.
bool AlignXInRange(int currentX, int x);
// 520 + 2 for the white/PL/VM pair + 1 on black paper (background 1).
constexpr int AlignPattern(int pair, int background) { return 520 + (pair == 4 ? 2 : 0) + (background == 1 ? 1 : 0); }

// ---- Same-colour heads (list "+8" to "-8", neutral "0") ----
constexpr int kSameNeutralPosition = 8;
constexpr int SameValue(int position) { return 8 - position; }
constexpr int SamePattern(int pair) { return pair < 2 ? 179 : (pair < 4 ? 180 : 181); }

// ---- Platen rolling (lists "+10" to "-10", neutral "0") ----
constexpr int kPlatenNeutralPosition = 10;
constexpr int PlatenValue(int position) { return 10 - position; }
constexpr int kFeedingPattern1 = 175;
constexpr int kFeedingPattern2 = 176;

// ---- Head selection ----
// The first head below `headCount` whose flag is 0, else head 0.
int FirstHeadNotDone(const DoneFlags& done, int headCount);
// The colour and alignment pair pages: the PL/VM pair (4) when the printer has PL/VM heads, the
// first pair is done and the PL/VM pair is not; the first pair (0) otherwise.
int PreselectPairOfTwo(const DoneFlags& done, bool hasSpecialHeads);
// The same-colour pair page: the first of the pairs 0, 2 (and 4 with PL/VM heads) not done, else 0.
int PreselectSamePair(const DoneFlags& done, bool hasSpecialHeads);

constexpr int HeadKind(int head) { return head / 2; }  // 0 colour, 1 white, 2 PL/VM
constexpr bool IsWhiteHead(int head) { return head == 2 || head == 3; }

// String ids shared by the wizards.
constexpr unsigned kStringDone = 239;
constexpr unsigned kStringNotDone = 240;
constexpr unsigned kStringHeadName = 252;  // + HeadIndex

}  // namespace caredesk::procedures
