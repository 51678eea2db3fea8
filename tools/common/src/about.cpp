/*
 * Enlarges a dialog's picture in place, working from the size it has at the time, so a dialog
 * should be given to it once.
 */
#include "toolscommon/about.h"

namespace toolscommon {

void ScalePictureForDpi(HWND dialog, int pictureId) {
  HWND picture = GetDlgItem(dialog, pictureId);
  if (!picture) return;
  RECT r{};
  GetWindowRect(picture, &r);
  POINT corner{r.left, r.top};
  // SetWindowPos takes a child's position in its parent's client coordinates, while GetWindowRect
  // gave screen coordinates.
  ScreenToClient(dialog, &corner);
  HDC dc = GetDC(dialog);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(dialog, dc);
  SetWindowPos(picture, nullptr, corner.x, corner.y, ScaleForDpi(r.right - r.left, dpi),
               ScaleForDpi(r.bottom - r.top, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace toolscommon
