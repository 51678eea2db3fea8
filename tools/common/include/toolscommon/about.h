// The About boxes of the operator programs (caredesk, flashkit): the picture that grows with the
// screen's dots per inch. UI thread only.
#pragma once

#include "platform/ui.h"

namespace toolscommon {

// An extent of the About picture at the screen's dots per inch (integer arithmetic; 96 keeps it).
constexpr int ScaleForDpi(int extent, int dpi) { return extent * dpi / 96; }
// The dialog's picture control keeps its top-left corner and has its width and height scaled
// for the screen's horizontal dots per inch; nothing without that control.
void ScalePictureForDpi(HWND dialog, int pictureId);

}  // namespace toolscommon
