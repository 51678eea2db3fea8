// The white-ink circulation schedule as the operator edits it: eight start-time boxes, each
// with a radio button for the enhanced ("long") circulation, checked and turned into the
// schedule that the sheet sends (hour x 256 + minute per start, a long flag per start).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sheet_core.h"

namespace caredesk::procedures {

constexpr std::size_t kCirculationBoxes = kCirculationSlots;
constexpr std::size_t kCirculationMinimum = 6;
constexpr std::uint32_t kCirculationEmptySlot = 0xFFFF;

// What the page shows: the eight box texts and the eight radio buttons.
struct CirculationBoxes {
  std::array<std::u16string, kCirculationBoxes> texts;
  std::array<bool, kCirculationBoxes> enhanced{};
};

// The boxes collected: the non-empty texts sorted as text without repeats, and the text of the
// box whose radio button is ticked (the last ticked one in box order; empty when that box is
// empty; "*" when no radio button is ticked).
struct CollectedTimes {
  std::vector<std::u16string> times;
  std::u16string enhanced;
};
constexpr std::u16string_view kNoEnhanced = u"*";

CollectedTimes CollectTimes(const CirculationBoxes& boxes);

// A gap between two neighbouring start times (texts "hh:mm", converted as times of day) is
// valid from 1 hour to 6 hours, both included, with half a second of tolerance at each bound;
// a second time earlier than the first counts on the next day. A text that is not a time of
// day makes the gap invalid.
bool IsCirculationGapValid(std::u16string_view first, std::u16string_view second);

// The checks of Next: 0 when the collected times may be sent, else the warning to show:
// 505 fewer than 6 times (also when the last non-empty box was invalid, `lastBoxValid` 0),
// 501 a gap (the wrap past midnight included) outside 1-6 hours, 506 no radio ticked, 507 the
// ticked radio's box empty.
unsigned CheckCirculationTimes(int lastBoxValid, const CollectedTimes& collected);

// The schedule to send, from checked times: each entry's time value and its long flag (1 for
// the entry equal to the enhanced text).
struct CirculationEntries {
  std::uint32_t count = 0;
  std::array<std::uint32_t, kCirculationBoxes> times{};
  std::array<std::uint32_t, kCirculationBoxes> longFlags{};
};
CirculationEntries BuildCirculationEntries(const CollectedTimes& collected);

// The boxes rewritten after Next: entry j in box j, the others empty, radio j ticked exactly
// when entry j is the enhanced text.
CirculationBoxes BoxesFromTimes(const CollectedTimes& collected);

// The boxes filled from the sheet's copy of the printer's schedule (first visit only): entry i
// that is not an empty slot becomes "%02d:%02d" in box i, its radio ticked when it is long.
CirculationBoxes BoxesFromSchedule(std::uint32_t count, const std::uint32_t* times, const std::uint32_t* longFlags);

// Whether a box is normalised while typing: exactly four digits, or five characters that
// ParseTimeText accepts.
bool NormaliseCirculationBoxWhileTyping(std::u16string_view text);

// Warnings of the procedure.
constexpr unsigned kStringCirculationGap = 501;
constexpr unsigned kStringCirculationTooFew = 505;
constexpr unsigned kStringCirculationNoEnhanced = 506;
constexpr unsigned kStringCirculationEnhancedEmpty = 507;

}  // namespace caredesk::procedures
