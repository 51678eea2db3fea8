// The save flow's dialogs. The platform's window system has no dialog templates or file
// choosers yet: the message dialog is not shown and the Save As dialog ends as cancelled.
#include "dialogs.h"

namespace notifier {

void ShowMessageDialog(const std::string&) {}

bool RunSaveAsDialog(char*, std::size_t, const SaveChoice&, DWORD* error) {
  if (error) *error = 0;
  return false;
}

}  // namespace notifier
