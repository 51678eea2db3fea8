// The file and folder choosers on the desktop (chooser.cpp): modal dialogs of the window system
// that the user answers, for the choosers no test answers.
#pragma once

#include <functional>

#include "platform/ui.h"

namespace kq::ui::detail {

// The Open or Save As chooser for call (its kind, owner, title, first name and folder, filters,
// default extension and OFN_ flags), on the calling thread, modal over call.owner. made runs
// once the chooser's window is there, before it shows (a hook's child dialog goes into it).
// The answer: ok with the chosen Windows path and the filter it was chosen under; not ok when
// the user cancelled or the chooser could not be shown.
ChooserAnswer DesktopFileChooser(const ChooserCall& call, const std::function<void(HWND chooser)>& made);

// The folder chooser: call.title above the folders, starting in call.initialName (or the current
// folder). made runs once the chooser's window is there (the caller's callback then gets
// BFFM_INITIALIZED and may send BFFM_SETSELECTIONW, BFFM_ENABLEOK to the window).
ChooserAnswer DesktopFolderChooser(const ChooserCall& call, const std::function<void(HWND chooser)>& made);

}  // namespace kq::ui::detail
