/*
 * Moves the circulation schedule between page boxes, collected texts and the numeric entries to
 * send. CollectTimes gathers the boxes, CheckCirculationTimes judges the result, and
 * BuildCirculationEntries and BoxesFromTimes expect a collection that passed. BoxesFromSchedule
 * goes the other way, from numeric entries to boxes. No state is kept between calls.
 */
#include "procedures/circulation_rules.h"

#include <algorithm>
#include <optional>

#include "procedures/time_text.h"

namespace caredesk::procedures {
namespace {

bool AllDigits(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// A time of day as a fraction of a day, as the system's date parser reads a time-only text:
// "h:mm" or "h:mm:ss" with hour 0-23, minutes and seconds 0-59.
std::optional<double> DayFraction(std::u16string_view text) {
  unsigned parts[3] = {0, 0, 0};
  std::size_t count = 0;
  std::size_t digits = 0;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      if (++digits > 2) return std::nullopt;
      parts[count] = parts[count] * 10 + static_cast<unsigned>(c - u'0');
    } else if (c == u':') {
      // Refusing a third colon keeps count at 2 or below, inside parts.
      if (digits == 0 || count == 2) return std::nullopt;
      ++count;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  // Catches an empty text, a trailing colon and a bare number such as "12"; "7:5" passes as 7:05.
  if (digits == 0 || count == 0) return std::nullopt;
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return (parts[0] * 3600.0 + parts[1] * 60.0 + parts[2]) / 86400.0;
}

}  // namespace

CollectedTimes CollectTimes(const CirculationBoxes& boxes) {
  CollectedTimes out;
  out.enhanced = std::u16string(kNoEnhanced);
  for (std::size_t i = 0; i < kCirculationBoxes; ++i) {
    if (!boxes.texts[i].empty()) out.times.push_back(boxes.texts[i]);
    // A ticked but empty box replaces "*" with an empty text, which lets CheckCirculationTimes
    // tell "no radio" from "radio on an empty box".
    if (boxes.enhanced[i]) out.enhanced = boxes.texts[i];
  }
  // std::unique removes adjacent repeats only, so the sort must come first. The order is textual
  // and matches the time order only for two-digit hours: "9:00" sorts after "10:00".
  std::sort(out.times.begin(), out.times.end());
  out.times.erase(std::unique(out.times.begin(), out.times.end()), out.times.end());
  return out;
}

bool IsCirculationGapValid(std::u16string_view first, std::u16string_view second) {
  const auto a = DayFraction(first);
  const auto b = DayFraction(second);
  if (!a || !b) return false;
  double later = *b;
  // From 22:00 to 01:00 the second time becomes 25/24 of a day, a gap of 3 hours. Equal times keep
  // a gap of 0 and fail.
  if (later < *a) later += 1.0;
  const double gap = later - *a;
  constexpr double kTolerance = 5.787037037037037e-6;  // half a second
  return gap >= 1.0 / 24.0 - kTolerance && gap <= 1.0 / 4.0 + kTolerance;
}

unsigned CheckCirculationTimes(int lastBoxValid, const CollectedTimes& collected) {
  const auto& t = collected.times;
  const bool enough = t.size() >= kCirculationMinimum;
  bool gaps = enough;
  // The modulo pairs the last time with the first, so the gap past midnight is checked too: 20:00
  // back to 00:00 counts as 4 hours.
  for (std::size_t i = 0; gaps && i < t.size(); ++i) gaps = IsCirculationGapValid(t[i], t[(i + 1) % t.size()]);
  // An invalid last box shares this branch, so the warning depends on the count alone: 501 with
  // six or more times, 505 with fewer.
  if (lastBoxValid == 0 || !enough || !gaps) return enough ? kStringCirculationGap : kStringCirculationTooFew;
  if (collected.enhanced == kNoEnhanced) return kStringCirculationNoEnhanced;
  if (collected.enhanced.empty()) return kStringCirculationEnhancedEmpty;
  return 0;
}

CirculationEntries BuildCirculationEntries(const CollectedTimes& collected) {
  CirculationEntries out;
  for (const auto& text : collected.times) {
    if (out.count == kCirculationBoxes) break;
    out.times[out.count] = static_cast<std::uint32_t>(ParseTimeText(text));
    out.longFlags[out.count] = text == collected.enhanced ? 1 : 0;
    ++out.count;
  }
  return out;
}

CirculationBoxes BoxesFromTimes(const CollectedTimes& collected) {
  CirculationBoxes out;
  for (std::size_t j = 0; j < collected.times.size() && j < kCirculationBoxes; ++j) {
    out.texts[j] = collected.times[j];
    out.enhanced[j] = collected.times[j] == collected.enhanced;
  }
  return out;
}

CirculationBoxes BoxesFromSchedule(std::uint32_t count, const std::uint32_t* times, const std::uint32_t* longFlags) {
  CirculationBoxes out;
  for (std::uint32_t i = 0; i < count && i < static_cast<std::uint32_t>(kCirculationBoxes); ++i) {
    // Skipping leaves box i empty and keeps later entries at their own index.
    if (times[i] == kCirculationEmptySlot) continue;
    out.texts[i] = FormatTimeValue(times[i]);
    out.enhanced[i] = longFlags[i] != 0;
  }
  return out;
}

bool NormaliseCirculationBoxWhileTyping(std::u16string_view text) {
  // Digits are not range-checked here, so "9999" also returns true.
  if (text.size() == 4 && AllDigits(text)) return true;
  return text.size() == 5 && ParseTimeText(text) >= 0;
}

}  // namespace caredesk::procedures
