// The window system: window classes and procedures, messages and per-thread message
// queues, timers on the platform clock, dialogs built from the templates kqrc compiles, the
// standard and common controls, message boxes, and (in the headers included at the end)
// property sheets, the little GDI the programs touch, and the file, folder and colour choosers
// with drag and drop.
//
// Windows keep their texts, styles, rectangles (in pixels; dialog units are converted with the
// dialog font's base units), state and children, paint on pixel surfaces (platform/uigdi.h), and
// messages run their procedures as on Windows. Each window belongs to the thread that created it; SendMessageW from
// another thread runs the procedure on the window's thread while the caller waits (and serves
// messages sent to itself meanwhile); PostMessageW queues on the window's thread. A thread waiting
// for messages is parked, so kq::kernel::WaitUntilIdle sees a UI thread that has nothing to do.
// Timers run on the platform clock: with the manual clock they fire when the test advances it.
// Its windows show on the desktop, or headless for the test driver when the process asks for it
// (platform/uidisplay.h). Tests drive headless windows through platform/uitest.h.
//
// Every message box is recorded (in the process, and as one JSON line in the host root's
// ui/messageboxes.jsonl so that a test can read what another process showed) and answered: by the
// answerer a test installs, else on the desktop by its user, else (headless) with the box's
// default button. A test that drives another
// process can hold that process's boxes open: while the root holds the file ui/messagebox-hold,
// a box without an answerer returns only once the machine-wide event "Global\KqMessageBoxRelease"
// is set (the showing thread is parked meanwhile).
//
// Window handles are valid process-wide and never reused; calls on a destroyed or unknown handle
// fail with ERROR_INVALID_WINDOW_HANDLE.
#pragma once

#include "platform/uicontrols.h"
#include "platform/uidialog.h"
#include "platform/uimessages.h"
#include "platform/uiwindow.h"

#include "platform/uichoosers.h"
#include "platform/uigdi.h"
#include "platform/uisheet.h"
