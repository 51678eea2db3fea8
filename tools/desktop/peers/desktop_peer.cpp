// A small program of the window system for the tests on screen: one captioned window that shows
// red until the desktop moves it (WM_MOVE), then green; the desktop's close request
// (WM_SYSCOMMAND SC_CLOSE) ends it with exit code 7. With "--box TYPE" (a number) it shows one
// message box of that type instead and ends with the user's answer; with "--owned-box TYPE" the
// window shows, and a click on it shows that box owned by it and ends with the answer.
#include <cstdlib>
#include <cstring>

#include "platform/ui.h"
#include "platform/uidisplay.h"
#include "platform/uigdi.h"

namespace {

COLORREF g_fill = RGB(255, 0, 0);
bool g_boxOnClick = false;  // a click shows a box of g_ownedBox's type
UINT g_ownedBox = 0;

LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT all;
      GetClientRect(window, &all);
      HBRUSH brush = CreateSolidBrush(g_fill);
      FillRect(dc, &all, brush);
      DeleteObject(brush);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (g_boxOnClick) {
        g_boxOnClick = false;
        PostQuitMessage(MessageBoxW(window, u"The head cleaning did not finish.", u"Desktop peer box", g_ownedBox));
        return 0;
      }
      break;
    case WM_MOVE:
      g_fill = RGB(0, 255, 0);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        PostQuitMessage(7);
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  kq::ui::RequireDisplay();
  if (argc == 3 && std::strcmp(argv[1], "--box") == 0) {
    const auto type = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
    return MessageBoxW(nullptr, u"The head cleaning did not finish.\nTry it again?", u"Desktop peer box", type);
  }
  if (argc == 3 && std::strcmp(argv[1], "--owned-box") == 0) {
    g_boxOnClick = true;
    g_ownedBox = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = u"KqDesktopPeer";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"KqDesktopPeer", u"Desktop peer", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100, 320,
                                200, nullptr, nullptr, nullptr, nullptr);
  if (!window) return 2;
  ShowWindow(window, SW_SHOW);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return static_cast<int>(m.wParam);
}
