// The firmware updater's application object: the start decisions (demonstration mode, UI
// language), the single-instance mutex and the one modal wizard. UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/afx.h"

namespace flashkit {

inline constexpr const WCHAR* kInstanceMutexName = u"KQV6PTUPDATE";
inline constexpr const WCHAR* kSheetCaption = u"KQV-6 Update";
// The caption of the updater's message boxes and the title of its pages.
inline constexpr const WCHAR* kCaption = u"KQV-6 Polytint PLVM Firmware Update";
inline constexpr DWORD kModulePathUnits = 520;

// Demonstration mode and UI language from the command line's arguments (the text after the
// program's name) and the program's own file path; both demo tests ignore case.
struct StartChoice {
  std::int32_t demoMode = 0;
  LANGID language = 1033;
};
StartChoice ChooseStart(std::u16string_view arguments, std::u16string_view modulePath);

// The updater's warning box: the string alone for code 0, else "%s (%d)"; warning icon, the
// updater's caption, owned by the thread's main window (the wizard while it runs) or by none.
// 0, or -100 (nothing shown) for a missing string.
int ShowWarningBox(UINT id, int code);

}  // namespace flashkit

class CKQFirmUpApp : public CWinApp {
 public:
  // The whole run: start decisions, the mutex, the wizard as the main window. Returns FALSE when
  // the wizard has closed (or at once for a second copy): the program then ends. The mutex is
  // held until the application object goes, with the process.
  BOOL InitInstance() override;
  ~CKQFirmUpApp() override;

  std::int32_t DemoMode = 0;
  LANGID Language = 1033;

 private:
  HANDLE mutex_ = nullptr;
};
