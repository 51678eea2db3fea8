// The messenger protocol between the rendering plug-in (the sender, inside the spooler) and the
// resident messenger notifier (the receiver, on the user's desktop): the named kernel objects in
// the Global namespace, the message file in the Windows directory and its one record.
//
// One exchange: the sender writes the record under the communication mutex and sets the message
// event; the receiver resets it, reads the record under the same mutex, shows it and sets the
// return event; the sender waits for that event and resets it. The residency mutex exists while
// a messenger runs. Both sides use these names and this record layout; only HandOver waits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win.h"

namespace hosthelpers::messenger {

// The objects, in the forms of the UTF-16 calls (the sender) and the ANSI calls (the receiver).
inline constexpr char16_t kResidencyMutex[] = u"Global\\KQV-6PT_ZyoTyu_Mutex";
inline constexpr char16_t kCommunicationMutex[] = u"Global\\KQV-6PT_Communication_Mutex";
inline constexpr char16_t kMessageEvent[] = u"Global\\KQV-6PT_MessageEvent";
inline constexpr char16_t kReturnEvent[] = u"Global\\KQV-6PT_RetMessageEvent";
inline constexpr char16_t kTerminalEvent[] = u"Global\\KQV-6PT_TerminalEvent";
inline constexpr char kResidencyMutexA[] = "Global\\KQV-6PT_ZyoTyu_Mutex";
inline constexpr char kCommunicationMutexA[] = "Global\\KQV-6PT_Communication_Mutex";
inline constexpr char kMessageEventA[] = "Global\\KQV-6PT_MessageEvent";
inline constexpr char kReturnEventA[] = "Global\\KQV-6PT_RetMessageEvent";
inline constexpr char kTerminalEventA[] = "Global\\KQV-6PT_TerminalEvent";

// Held by the sender that is handing a message over, so that a second sender neither resets the
// events of the first nor overwrites its message file. A sender waits for its turn as long as
// the messenger runs, looking every kSenderTurnCheckMs whether it still does; only a messenger
// gone drops the message, as it does for a sender that finds none. The receiver never touches it.
inline constexpr char16_t kSenderMutex[] = u"Global\\KQV-6PT_Sender_Mutex";
constexpr DWORD kSenderTurnCheckMs = 1000;

// Set by the messenger when it has saved the print file of a type-2 message where its user chose
// (the Save As dialog's copy, or the viewer's own save of a trans file). The sender of that
// message makes it and resets it with its turn held, and looks at it once the messenger has
// answered: a print file is known to be saved only then. A messenger that does not set it is
// taken as one that saved nothing. The receiver only opens it; no other message touches it.
inline constexpr char16_t kSavedEvent[] = u"Global\\KQV-6PT_SavedEvent";

// The messenger's side of that: sets the event when a sender made it (nothing otherwise).
void TellSenderSaved();

// The message file: the Windows directory, a backslash and this name.
inline constexpr char16_t kMessageFileName[] = u"kqdata.kqd";

// MessageRecord: int32 type (little-endian) at 0, the ANSI text at 4, zero bytes after it.
constexpr std::size_t kRecordBytes = 2024;
constexpr std::size_t kTextBytes = 2020;
constexpr std::int32_t kTypeShowText = 1;       // the text is one message
constexpr std::int32_t kTypeSavePrintFile = 2;  // six strings: offer to save a print file
constexpr std::size_t kSaveStringCount = 6;

struct MessageRecord {
  std::int32_t type = 0;
  char text[kTextBytes] = {};
};
static_assert(sizeof(MessageRecord) == kRecordBytes);
static_assert(offsetof(MessageRecord, text) == 4);

// The 2,024 bytes of a record of that type: the text (ANSI bytes) cut to 2,019 bytes so that a
// terminator always follows it, every byte after it zero.
std::array<std::uint8_t, kRecordBytes> EncodeRecord(std::int32_t type, std::string_view text);

// A record from the bytes read from the file; a short read leaves the rest zero (a file of fewer
// than four bytes reads as type 0).
MessageRecord DecodeRecord(const std::uint8_t* bytes, std::size_t size);

// The record's text up to its terminator, or the whole 2,020 bytes when it has none.
std::string TextOf(const MessageRecord& record);

// The six consecutive NUL-terminated strings of a type-2 record. A string that runs to the end
// of the field ends there, and strings that do not fit in the field are empty.
std::array<std::string, kSaveStringCount> SaveStringsOf(const MessageRecord& record);

// The message file's path: GetWindowsDirectoryW/A, a backslash, the file name.
std::u16string MessageFilePathW();
std::string MessageFilePathA();

// One message handed to the resident messenger, as every sender of the package (the rendering
// plug-in, the file-output port monitor) hands it over: with the sender's turn taken (waiting for
// it while the messenger runs) and the messenger resident, `prepare` fills the record and says whether to send
// it; the record is written to the message file under the communication mutex (with the
// process's own identity where the thread impersonates a user), the message event is set and
// the call waits for the return event (as long as the messenger runs) and resets it. Runs on the caller's thread;
// `prepare` runs with the sender's turn held, so it should not wait for another sender.
enum class HandOverResult {
  kNoMessenger,  // no messenger resident, or it ended before it answered: nothing was handled
  kNotSent,      // `prepare` sent nothing
  kAnswered,     // the messenger handled the message
};
using Record = std::array<std::uint8_t, kRecordBytes>;
HandOverResult HandOver(const std::function<bool(Record&)>& prepare);

}  // namespace hosthelpers::messenger
