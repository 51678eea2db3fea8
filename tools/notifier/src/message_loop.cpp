// The receiver's side of the messenger protocol.
#include <cstring>

#include "notifier.h"
#include "platform/kernel.h"
#include "platform/ui.h"

namespace notifier {

namespace msg = hosthelpers::messenger;

int ReadMessageFile(MessageRecord& record) {
  const std::string path = msg::MessageFilePathA();
  record = MessageRecord{};
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !file) return -1;
  std::uint8_t bytes[msg::kRecordBytes] = {};
  DWORD read = 0;
  ReadFile(file, bytes, sizeof bytes, &read, nullptr);
  CloseHandle(file);
  record = msg::DecodeRecord(bytes, read);
  return 0;
}

namespace {

bool Owned(DWORD wait) { return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED; }

// A wait of 0 only polls. The events are manual-reset, so looking at one does not clear it.
bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

void ShowError(const char* text) { MessageBoxA(nullptr, text, kBoxCaption, MB_SYSTEMMODAL | MB_ICONERROR); }

HANDLE ResetEventAfterCreate(const char* name) {
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, name);
  // CreateEventA opens an event that already exists under the name and ignores the initial state,
  // so one left signalled is cleared here.
  if (h) ResetEvent(h);
  return h;
}

}  // namespace

Receiver::~Receiver() {
  // The residency mutex goes last, so that a new messenger can pass Open's check only after this
  // one has let go of the other objects.
  for (HANDLE h : {communication_, terminal_, message_, return_, residency_})
    if (h) CloseHandle(h);
}

bool Receiver::Open() {
  residency_ = CreateMutexA(nullptr, FALSE, msg::kResidencyMutexA);
  // An existing mutex still yields a valid handle, which has to be closed: kept open, it would
  // hold the name alive after the other messenger ended.
  if (GetLastError() == ERROR_ALREADY_EXISTS || !residency_) {  // another messenger runs
    if (residency_) CloseHandle(residency_);
    residency_ = nullptr;
    return false;
  }
  communication_ = CreateMutexA(nullptr, FALSE, msg::kCommunicationMutexA);
  terminal_ = ResetEventAfterCreate(msg::kTerminalEventA);
  message_ = ResetEventAfterCreate(msg::kMessageEventA);
  return_ = ResetEventAfterCreate(msg::kReturnEventA);
  if (communication_ && terminal_ && message_ && return_) return true;
  for (HANDLE* h : {&communication_, &terminal_, &message_, &return_, &residency_}) {
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
  return false;
}

void Receiver::Run(const MessageHandlers& handlers) {
  if (!residency_) return;
  const HANDLE waits[2] = {message_, terminal_};
  bool ending = false;
  while (!ending) {
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_FAILED) break;
    // Both events are checked on each pass: if both are set, the message is still handled and
    // answered before the loop ends.
    if (Signalled(terminal_)) {
      ResetEvent(terminal_);
      ending = true;
    }
    if (!Signalled(message_)) continue;
    // Reset before the file is read, so that a signal arriving during the handling is kept for the
    // next pass.
    ResetEvent(message_);
    MessageRecord record;
    int read = -1;
    // An abandoned mutex (a sender that died while writing) is owned all the same.
    const bool owned = Owned(WaitForSingleObject(communication_, INFINITE));
    read = ReadMessageFile(record);
    // Released before the handlers run, as they can wait on the user for a long time.
    if (owned) ReleaseMutex(communication_);
    if (read != 0 || (record.type != msg::kTypeShowText && record.type != msg::kTypeSavePrintFile)) {
      if (handlers.dataError) handlers.dataError();
    } else if (record.type == msg::kTypeShowText) {
      // The text is taken up to its terminator or the end of the field, never beyond it.
      if (handlers.showText) handlers.showText(msg::TextOf(record));
    } else if (handlers.savePrintFile) {
      handlers.savePrintFile(record.text);
    }
    // Set after a data error too, and even without a handler, because the sender waits for it.
    SetEvent(return_);
  }
}

void RunMessageLoop() {
  Receiver receiver;
  if (!receiver.Open()) return;
  receiver.Run({[] { ShowError(kDataErrorText); }, [](const std::string& text) { ShowError(text.c_str()); },
                [](const char* text) { SavePrintFile(text); }});
}

}  // namespace notifier
