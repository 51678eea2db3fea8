// Mouse moves over a dialog's child controls reach the dialog as its own WM_MOUSEMOVE (the
// point in the dialog's client coordinates), so that hover help also works over the controls.
#pragma once

#include "platform/ui.h"

namespace kq::driver {

// A thread mouse hook on the calling thread (the dialog's) for `dialog`: a mouse move over a
// direct child of the dialog with hit test HTCLIENT is posted to the dialog. One hook serves
// every dialog of the thread; RemoveHoverHook, called on the same thread before the dialog
// goes, ends the dialog's share and the hook with the last one.
void InstallHoverHook(HWND dialog);
void RemoveHoverHook(HWND dialog);

}  // namespace kq::driver
