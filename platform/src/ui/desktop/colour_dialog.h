// The colour dialog on the desktop (colour_dialog.cpp).
#pragma once

#include "platform/ui.h"

namespace kq::ui::detail {

// Hue, saturation and luminosity on the scales the colour dialog shows: hue 0 to 239,
// saturation and luminosity 0 to 240.
struct Hls {
  int hue = 0;
  int saturation = 0;
  int luminosity = 0;
};
Hls HlsOf(COLORREF colour);
COLORREF ColourOf(const Hls& hls);

// Shows the modal colour dialog owned by owner, on the calling thread: the basic colours, the
// custom colours (custom: 16 entries, read and written back when the user adds to them; may be
// null), and with the full dialog (at once with CC_FULLOPEN, never with CC_PREVENTFULLOPEN)
// the spectrum, the luminosity bar and the value fields. colour is the colour first chosen
// (with CC_RGBINIT) and the chosen one after OK. Returns true on OK, false on Cancel.
bool DesktopColourDialog(HWND owner, DWORD flags, COLORREF& colour, COLORREF* custom);

}  // namespace kq::ui::detail
