// notifier, the resident messenger: it waits on the messenger's named objects, shows each
// message of the rendering plug-in in a system-modal error box and, for a type-2 message,
// offers to save a print file through the print-data viewer and a Save As dialog.
//
// Everything runs on the program's one thread; RunMessageLoop blocks in its waits and inside
// the boxes and dialogs it shows, so the sender stays blocked until the user has closed them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hosthelpers/messenger.h"
#include "platform/win.h"

namespace notifier {

using hosthelpers::messenger::MessageRecord;

inline constexpr char kBoxCaption[] = "KQ Printer Driver";
inline constexpr char kDataErrorText[] = "Vista Data Error";

// Fills the caller's record from the message file (the rest zero); 0 when the file opened,
// -1 when it did not (missing, or held open elsewhere).
int ReadMessageFile(MessageRecord& record);

// What the receiver does with each record it reads, on the receiver's thread; the return
// event is set after each call, so the sender waits until it has returned.
struct MessageHandlers {
  std::function<void()> dataError;                        // unreadable file, or a type of neither kind
  std::function<void(const std::string& text)> showText;  // type 1: the text up to its terminator
  std::function<void(const char* text)> savePrintFile;    // type 2: the record's 2,020-byte text field
};

// The receiver's named objects, held while it is resident: the residency mutex, the
// communication mutex and the terminal, message and return events.
class Receiver {
 public:
  Receiver() = default;
  ~Receiver();  // closes the objects, the residency mutex last
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Makes the objects. False when another messenger runs (the residency mutex existed) or an
  // object cannot be made; nothing is held then.
  bool Open();
  // The loop, on the calling thread: until the terminal event was seen, after the pass that
  // saw it. Only after Open succeeded.
  void Run(const MessageHandlers& handlers);

 private:
  HANDLE residency_ = nullptr;
  HANDLE communication_ = nullptr;
  HANDLE terminal_ = nullptr;
  HANDLE message_ = nullptr;
  HANDLE return_ = nullptr;
};

// The receiver's loop with notifier's own handlers (the error boxes and the save flow).
// Returns at once when another messenger runs (the residency mutex existed), else when the
// terminal event was seen, after the pass that saw it.
void RunMessageLoop();

// Handles a type-2 record: its argument is the record's text field (2,020 bytes). Always 0.
int SavePrintFile(const char* text);

// The viewer library, by its file name (standard search order).
inline constexpr char kViewerLibrary[] = "jobpeeklib.dll";
// SavePrintFile with the viewer taken from another library file (tests use a stand-in).
int SavePrintFileWith(const char* text, const char* viewerLibrary);

// ---- The save flow's decisions ---------------------------------------------------------------

// What the viewer's end code asks for: save or not, and which extension and filter.
struct SaveChoice {
  bool save = false;
  bool extended = false;  // ".qdv6e" with filter 1, else ".qdv6" with filter 2
  const char* extension() const { return extended ? ".qdv6e" : ".qdv6"; }
  int filterIndex() const { return extended ? 1 : 2; }
};
SaveChoice ChoiceOfViewerResult(std::int64_t result);

// The proposed file name: the file-name part of the document name (without drive, folder and
// extension; at most 255 characters), cut to 250 characters for ".qdv6e" or 251 for ".qdv6",
// followed by the extension.
std::string ProposedFileName(std::string_view documentName, const SaveChoice& choice);

// The name the file is saved as, from the name chosen in the Save As dialog: without a leading
// "\\?\", without the extension of its file-name part, cut to 253 characters (".qdv6e") or 254
// (".qdv6"), followed by the extension of the choice whatever the user typed or filtered.
std::string ForcedSaveName(std::string_view chosen, const SaveChoice& choice);

// True when the Windows directory's path, compared without regard to case, is a prefix of the
// folder's.
bool StartsWithFolder(std::string_view folder, std::string_view windowsDirectory);

}  // namespace notifier
