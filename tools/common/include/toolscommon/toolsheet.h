// CToolSheet: the wizard sheet that both operator programs build theirs on (caredesk's
// CMelvoSheet, flashkit's CFirmUpSheet). A class-library property sheet in wizard mode without a
// Help button that, while it runs, is the thread's main window (the owner of message boxes
// without one, toolscommon/messages.h), offers an About item in its system menu, sets the wizard
// buttons in two steps and keeps the three derived fonts of its pages.
//
// UI thread only: the sheet, its timer and the posted button messages run on the thread that
// calls DoModal.
#pragma once

#include "platform/afx.h"
#include "toolscommon/fontsize.h"

namespace toolscommon {

// The About item's command id in a sheet's system menu.
constexpr UINT kAboutCommand = 16;

class CToolSheet : public CPropertySheet {
 public:
  // The caption, parent and start page; iconId is the program's icon for the sheet (small
  // size), aboutStringId the text of the About item (no item when it is missing or empty in the
  // UI language) and deferMs the delay of the deferred wizard buttons.
  CToolSheet(LPCWSTR caption, CWnd* parent, UINT startPage, int iconId, UINT aboutStringId, UINT deferMs);

  // Enables or disables the sheet's Cancel button.
  void EnableCancelButton(bool enable);

  // Give a window of a page one of the sheet's derived fonts (toolscommon::CFontSize: made once
  // from the first window's font); nothing for a null window.
  void ApplyBoldFont(CWnd* window);
  void ApplyLargeBoldFont(CWnd* window);
  void ApplySmallFont(CWnd* window);
  void ApplyBoldFont(HWND window);
  void ApplyLargeBoldFont(HWND window);
  void ApplySmallFont(HWND window);

  // The pages are made; then the sheet becomes the thread's main window and gets its About item.
  BOOL OnInitDialog() override;

 protected:
  // Posts PSM_SETWIZBUTTONS with `now` at once and starts a timer whose id is `flags`; when it
  // fires, the timer stops and PSM_SETWIZBUTTONS is posted with the flags.
  void DeferWizButtons(DWORD now, DWORD flags);
  // Shows the program's About box modally over the sheet (the About item of the system menu).
  virtual void ShowAbout() = 0;

  void OnSysCommand(UINT id, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

 private:
  UINT aboutStringId_;
  UINT deferMs_;
  CFontSize fonts_;
};

}  // namespace toolscommon
