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

bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

void ShowError(const char* text) { MessageBoxA(nullptr, text, kBoxCaption, MB_SYSTEMMODAL | MB_ICONERROR); }

HANDLE ResetEventAfterCreate(const char* name) {
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, name);
  if (h) ResetEvent(h);
  return h;
}

}  // namespace

void RunMessageLoop() {
  HANDLE residency = CreateMutexA(nullptr, FALSE, msg::kResidencyMutexA);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {  // another messenger runs
    if (residency) CloseHandle(residency);
    return;
  }
  HANDLE communication = CreateMutexA(nullptr, FALSE, msg::kCommunicationMutexA);
  HANDLE terminal = ResetEventAfterCreate(msg::kTerminalEventA);
  HANDLE message = ResetEventAfterCreate(msg::kMessageEventA);
  HANDLE ret = ResetEventAfterCreate(msg::kReturnEventA);

  if (residency && communication && terminal && message && ret) {
    const HANDLE waits[2] = {message, terminal};
    bool ending = false;
    while (!ending) {
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_FAILED) break;
      if (Signalled(terminal)) {
        ResetEvent(terminal);
        ending = true;
      }
      if (!Signalled(message)) continue;
      ResetEvent(message);
      MessageRecord record;
      int read = -1;
      // An abandoned mutex (a sender that died while writing) is owned all the same.
      const bool owned = Owned(WaitForSingleObject(communication, INFINITE));
      read = ReadMessageFile(record);
      if (owned) ReleaseMutex(communication);
      if (read != 0 || (record.type != msg::kTypeShowText && record.type != msg::kTypeSavePrintFile)) {
        ShowError(kDataErrorText);
      } else if (record.type == msg::kTypeShowText) {
        // The text is taken up to its terminator or the end of the field, never beyond it.
        ShowError(msg::TextOf(record).c_str());
      } else {
        SavePrintFile(record.text);
      }
      SetEvent(ret);
    }
  }
  for (HANDLE h : {communication, terminal, message, ret, residency})
    if (h) CloseHandle(h);
}

}  // namespace notifier
