// Choosers answered by the test, dropped files, and the GDI and menu stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

// Fixture for the chooser tests. A test installs an answerer that plays the user, calls the Win32
// chooser, then checks both what the answerer was shown and what the caller got back.
class UiChoosers : public ::testing::Test {
 protected:
  // The answerer and the log are global and outlast a test. Some answerers capture a test's locals
  // by reference, so they must be gone before another test opens a chooser.
  void TearDown() override {
    kq::ui::SetChooserAnswerer(nullptr);
    kq::ui::ClearChooserLog();
  }
  // Builds an answer that accepts the chooser with this path. A filterIndex of 0 is for tests that
  // do not look at the filter.
  static kq::ui::ChooserAnswer Answer(std::u16string path, DWORD filterIndex = 0) {
    kq::ui::ChooserAnswer a;
    a.ok = true;
    a.path = std::move(path);
    a.filterIndex = filterIndex;
    return a;
  }
  kq::testkit::TempHostRoot root_;
};

TEST_F(UiChoosers, UnansweredChoosersAreCancelled) {
  WCHAR file[MAX_PATH] = u"job.qdv6e";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  // FALSE with an extended error of 0 is how the common dialogs report a cancel. A real failure
  // has a nonzero code, as in the buffer test below.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  BROWSEINFOW bi{};
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  EXPECT_FALSE(ChooseColorW(&cc));
  // Cancelled choosers are logged too: one open, one folder and one colour chooser make 3.
  EXPECT_EQ(kq::ui::ChooserLog().size(), 3u);
}

TEST_F(UiChoosers, SaveChooserGivesThePathTheFilterAndTheFolder) {
  kq::ui::ChooserCall seen;
  // The call is copied out so that it can be checked after the chooser has returned.
  kq::ui::SetChooserAnswerer([&](const kq::ui::ChooserCall& c) {
    seen = c;
    return Answer(u"C:\\Users\\Public\\Documents\\shirt", 2);
  });
  // The folder is made under the temporary host root first, because the chooser is expected to
  // make it the current directory.
  std::filesystem::create_directories(kq::host::MapPath(u"C:\\Users\\Public\\Documents"));
  WCHAR file[MAX_PATH] = u"KQ_0001";
  WCHAR title[64];
  // The filter is a list of name and pattern pairs, each string ended by a null and the list by an
  // empty string. These four strings must come out as two filters.
  const WCHAR filter[] = u"KQV6E Print File (*.qdv6e)\0*.qdv6e\0KQV6 Print File (*.qdv6)\0*.qdv6\0\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = 64;
  ofn.lpstrDefExt = u"qdv6";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(seen.kind, kq::ui::ChooserKind::Save);
  EXPECT_EQ(seen.initialName, u"KQ_0001");
  ASSERT_EQ(seen.filters.size(), 2u);
  // The parsed filters count from 0 while nFilterIndex counts from 1, so filters[1] is the one the
  // answer picks with 2.
  EXPECT_EQ(seen.filters[1].second, u"*.qdv6");
  // The answer had no extension, so the default one is added: "shirt" becomes "shirt.qdv6".
  EXPECT_EQ(std::u16string(file), u"C:\\Users\\Public\\Documents\\shirt.qdv6");
  EXPECT_EQ(std::u16string(title), u"shirt.qdv6");
  // "C:\Users\Public\Documents\" is 3 + 6 + 7 + 10 = 26 characters, so the name starts at 26.
  // "shirt." takes 6 more, which puts the extension at 32.
  EXPECT_EQ(ofn.nFileOffset, 26);
  EXPECT_EQ(ofn.nFileExtension, 32);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  // Without OFN_NOCHANGEDIR the chosen folder becomes the current directory.
  WCHAR cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  EXPECT_EQ(std::u16string(cwd), u"C:\\Users\\Public\\Documents");
}

TEST_F(UiChoosers, TooSmallABufferFailsWithTheSizeNeeded) {
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall&) { return Answer(u"C:\\Temp\\a-long-file-name.vwf"); });
  WCHAR file[8] = u"";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 8;
  ofn.Flags = OFN_NOCHANGEDIR;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // On this failure the start of the file buffer holds the needed size as a WORD instead of text,
  // so it is copied out as raw bytes.
  WORD need;
  std::memcpy(&need, file, sizeof need);
  // "C:\Temp\" is 8 characters and "a-long-file-name.vwf" is 20. With the terminating null that
  // makes 29.
  EXPECT_EQ(need, 29);
}

UINT_PTR g_hookSawInit = 0;
// The hook gets a child dialog of the chooser, so the chooser itself is GetParent(dlg). The
// message is tested first because lp points to the OPENFILENAMEA only for WM_INITDIALOG. Returning
// 0 leaves the default handling in place.
UINT_PTR SaveHook(HWND dlg, UINT message, WPARAM, LPARAM lp) {
  if (message == WM_INITDIALOG && GetParent(dlg) && reinterpret_cast<OPENFILENAMEA*>(lp)->lCustData == 99)
    g_hookSawInit = reinterpret_cast<UINT_PTR>(GetParent(dlg));
  return 0;
}

TEST_F(UiChoosers, AnsiSaveChooserRunsItsHookAndConvertsThePath) {
  // Set before the call, since the ANSI chooser converts the name to UTF-16 and the answer back.
  // In code page 1252 the bytes FC and DF are the characters U+00FC and U+00DF.
  kq::host::SetAnsiCodePage(1252);
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall& c) {
    EXPECT_EQ(c.initialName, u"Gr\u00FC\u00DFe.qdv6e");
    return Answer(u"C:\\Temp\\Gr\u00FC\u00DFe.qdv6e");
  });
  // The literal is split because a hex escape takes as many hex digits as follow it, and the "e"
  // would be read as part of \xDF.
  char file[260] =
      "Gr\xFC\xDF"
      "e.qdv6e";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = "All Files\0*.*\0\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = OFN_ENABLEHOOK | OFN_EXPLORER | OFN_NOCHANGEDIR;
  ofn.lpfnHook = SaveHook;
  ofn.lCustData = 99;
  g_hookSawInit = 0;
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_NE(g_hookSawInit, 0u);
  EXPECT_STREQ(file,
               "C:\\Temp\\Gr\xFC\xDF"
               "e.qdv6e");
  EXPECT_EQ(ofn.nFileOffset, 8);
}

int SelectStart(HWND w, UINT message, LPARAM, LPARAM data) {
  // TRUE tells the chooser that data is a path string and not an item list. The string comes from
  // bi.lParam.
  if (message == BFFM_INITIALIZED) SendMessageW(w, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

TEST_F(UiChoosers, FolderChooserSeesTheStartFolderTheCallbackSet) {
  kq::ui::ChooserCall seen;
  kq::ui::SetChooserAnswerer([&](const kq::ui::ChooserCall& c) {
    seen = c;
    return Answer(u"C:\\Users\\Public\\Logs\\");
  });
  WCHAR name[MAX_PATH];
  BROWSEINFOW bi{};
  bi.pszDisplayName = name;
  bi.lpszTitle = u"Select a folder to where you wish for the log data to be saved.";
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  bi.lpfn = SelectStart;
  bi.lParam = reinterpret_cast<LPARAM>(u"C:\\Temp");
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&bi);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(seen.kind, kq::ui::ChooserKind::Folder);
  EXPECT_EQ(seen.initialName, u"C:\\Temp");
  EXPECT_EQ(seen.flags, BIF_RETURNONLYFSDIRS);
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(list, path));
  // The answer ended in a backslash. The path comes back without it, and the display name is the
  // last part alone.
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\Public\\Logs");
  EXPECT_EQ(std::u16string(name), u"Logs");
  // The caller owns the item list that SHBrowseForFolderW returns.
  CoTaskMemFree(list);
}

TEST_F(UiChoosers, ColourChooserReturnsTheAnsweredColour) {
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall& c) {
    kq::ui::ChooserAnswer a;
    // Accepts only if the starting colour arrived, so a lost rgbResult shows up as a cancelled
    // chooser and fails the ASSERT_TRUE below.
    a.ok = c.color == RGB(1, 2, 3);
    a.color = RGB(0x5A, 0x5A, 0x5A);
    return a;
  });
  // The API requires room for 16 custom colours.
  COLORREF custom[16] = {};
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.rgbResult = RGB(1, 2, 3);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT;
  ASSERT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(0x5A, 0x5A, 0x5A));
}

struct Drop {
  std::vector<std::u16string> files;
  POINT point{};
};
// A window procedure cannot capture anything, so the running test lends it its Drop here.
Drop* g_drop = nullptr;

LRESULT DropTarget(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DROPFILES) {
    auto drop = reinterpret_cast<HDROP>(wp);
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT n = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      // Without a buffer the call returns the length without the null. "C:\Temp\a.png" gives 13,
      // so 14 characters are allocated and the string is cut back to 13 afterwards.
      UINT len = DragQueryFileW(drop, i, nullptr, 0);
      std::u16string f(len + 1, u'\0');
      DragQueryFileW(drop, i, f.data(), len + 1);
      f.resize(len);
      g_drop->files.push_back(f);
    }
    DragQueryPoint(drop, &g_drop->point);
    // Frees the drop handle, so the names and the point have to be read before it.
    DragFinish(drop);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(UiChoosers, FilesDroppedOnAChildReachTheWindowThatAcceptsThem) {
  Drop drop;
  g_drop = &drop;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DropTarget;
  wc.lpszClassName = u"KqDropTarget";
  RegisterClassExW(&wc);
  HWND target = nullptr;
  std::thread ui = kq::kernel::StartThread([&] {
    target = CreateWindowExW(0, u"KqDropTarget", u"Veltrin KQ Transparency", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    CreateWindowExW(0, u"Static", u"Drop the image file.", WS_CHILD | WS_VISIBLE, 10, 20, 100, 20, target,
                    reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    // The loop serves the driver's calls until WM_QUIT makes GetMessageW return 0. The window is
    // then destroyed here because only its own thread may do so.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    DestroyWindow(target);
  });
  HWND top = ut::FindWindowByCaption(u"Veltrin KQ Transparency");
  ASSERT_EQ(top, target);
  HWND label = ut::Control(top, 1001);
  EXPECT_FALSE(ut::DropFiles(label, {u"C:\\Temp\\a.png"}));  // nobody accepts files yet
  ut::RunOnWindowThread(top, [&] { DragAcceptFiles(top, TRUE); });
  EXPECT_TRUE(ut::DropFiles(label, {u"C:\\Temp\\a.png", u"C:\\Temp\\b.jpg"}, POINT{5, 5}));
  EXPECT_EQ(drop.files, (std::vector<std::u16string>{u"C:\\Temp\\a.png", u"C:\\Temp\\b.jpg"}));
  // The drop at (5, 5) in the label, which sits at (10, 20) in the borderless popup, is (15, 25)
  // in the popup.
  EXPECT_EQ(drop.point.x, 15);  // in the accepting window's client coordinates
  EXPECT_EQ(drop.point.y, 25);
  PostThreadMessageW(GetWindowThreadProcessId(top, nullptr), WM_QUIT, 0, 0);
  // The thread must have destroyed its windows before the class can be unregistered, and must be
  // done with g_drop before that is cleared.
  ui.join();
  UnregisterClassW(u"KqDropTarget", nullptr);
  g_drop = nullptr;
}

TEST(UiGdi, FontsBrushesAndDeviceContextsKeepWhatTheyAreGiven) {
  LOGFONTW lf{};
  // GetObjectW returns the number of bytes it copied, so the full structure size means success.
  ASSERT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -11);
  lf.lfWeight = FW_SEMIBOLD;
  HFONT bold = CreateFontIndirectW(&lf);
  LOGFONTW back{};
  GetObjectW(bold, sizeof back, &back);
  EXPECT_EQ(back.lfWeight, FW_SEMIBOLD);
  EXPECT_TRUE(DeleteObject(bold));
  // The first call ended the handle, so a second delete must fail.
  EXPECT_FALSE(DeleteObject(bold));
  EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)));  // stock objects stay
  EXPECT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf), static_cast<int>(sizeof lf));

  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  LOGBRUSH lb{};
  GetObjectW(red, sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, RGB(255, 0, 0));
  DeleteObject(red);

  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  SetTextColor(dc, RGB(1, 2, 3));
  // The setters return the previous value, which lets the test read back what it set. A new device
  // context starts with an OPAQUE background.
  EXPECT_EQ(SetTextColor(dc, 0), RGB(1, 2, 3));
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  ReleaseDC(nullptr, dc);
  kq::ui::SetScreen(1920, 1080, 144);
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 144);
  // The screen is global, and other tests count on 96 dpi for their font heights.
  kq::ui::SetScreen(1920, 1080, 96);
}

TEST(UiGdi, SystemMenusGrowAndChoosingAnItemSendsItsCommand) {
  HWND w = CreateWindowExW(0, u"#32770", u"Menu", WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  HMENU m = GetSystemMenu(w, FALSE);
  ASSERT_NE(m, nullptr);
  // FALSE asks for the window's own modifiable menu, so a second call must give the same handle
  // and keep the added items.
  EXPECT_EQ(GetSystemMenu(w, FALSE), m);
  int before = GetMenuItemCount(m);
  EXPECT_TRUE(AppendMenuW(m, MF_SEPARATOR, 0, nullptr));
  EXPECT_TRUE(AppendMenuW(m, MF_STRING, 16, u"About KQV-6 Polytint PLVM File Viewer..."));
  EXPECT_EQ(GetMenuItemCount(m), before + 2);
  WCHAR text[64];
  // The return value is the length of the text without its null, 40 characters here.
  EXPECT_EQ(GetMenuStringW(m, 16, text, 64, MF_BYCOMMAND), 40);
  // No item has the id 17, so there is nothing to choose.
  EXPECT_FALSE(ut::ChooseSystemMenu(w, 17));
  // The icon of a window is only a handle, of any id.
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(166));
  ASSERT_NE(icon, nullptr);
  SendMessageW(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  EXPECT_EQ(ut::Icon(w, false), icon);
  DestroyWindow(w);
}

}  // namespace
