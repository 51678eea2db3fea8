// The texts of the system's own buttons (message boxes, property sheets and wizards, the colour
// dialog), of the universal driver's page of a printer's property sheet and of a window's system
// menu, in the machine's UI language.
#pragma once

#include "platform/win.h"

namespace kq::ui::detail {

enum class SystemText {
  Ok,
  Cancel,
  Apply,
  Back,
  Next,
  Finish,
  Help,
  Yes,
  No,
  Abort,
  Retry,
  Ignore,
  // The universal driver's page: its tab, the labels of its items and its quality settings.
  PaperQuality,
  MediaType,
  PrintQuality,
  Draft,
  Normal,
  Best,
  About,
  // The items the system puts in a window's system menu.
  Restore,
  Move,
  Size,
  Minimize,
  Maximize,
  Close
};

// The text in the machine's UI language (kq::host::GetUserDefaultUILanguage), English for a
// language the package does not carry; '&' marks the mnemonic. Any thread.
const char16_t* SystemTextOf(SystemText text);
// The text in that language.
const char16_t* SystemTextOf(SystemText text, LANGID language);

}  // namespace kq::ui::detail
