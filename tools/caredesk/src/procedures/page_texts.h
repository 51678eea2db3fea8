// The fixed texts of every procedure page and print-example dialog: which string of the string
// table each control shows, and which control is the page's title (the bold "Step n:" text).
// Texts that depend on the head, pair, background or path are set by the pages themselves.
#pragma once

#include <vector>

namespace caredesk::procedures {

struct ControlText {
  int control;
  unsigned string;
};

struct DialogTexts {
  int dialog;  // the template id
  int title;   // the control that gets the bold font, 0 for none
  std::vector<ControlText> texts;
  std::vector<int> bold;       // further controls in the bold font
  std::vector<int> largeBold;  // controls in the large bold font (drawn in red)
};

// The texts of a dialog template id; null for an id that is not a procedure page or dialog.
const DialogTexts* FindDialogTexts(int dialog);

}  // namespace caredesk::procedures
