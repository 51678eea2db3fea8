#include "hosthelpers/messenger.h"

#include <algorithm>
#include <cstring>

#include "platform/host.h"
#include "platform/kernel.h"

namespace hosthelpers::messenger {

std::array<std::uint8_t, kRecordBytes> EncodeRecord(std::int32_t type, std::string_view text) {
  std::array<std::uint8_t, kRecordBytes> out{};
  const auto u = static_cast<std::uint32_t>(type);
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
  const std::size_t n = std::min(text.size(), kTextBytes - 1);
  std::memcpy(out.data() + 4, text.data(), n);
  return out;
}

MessageRecord DecodeRecord(const std::uint8_t* bytes, std::size_t size) {
  MessageRecord r;
  std::uint8_t whole[kRecordBytes] = {};
  if (bytes) std::memcpy(whole, bytes, std::min(size, kRecordBytes));
  std::uint32_t type = 0;
  for (int i = 0; i < 4; ++i) type |= static_cast<std::uint32_t>(whole[i]) << (8 * i);
  r.type = static_cast<std::int32_t>(type);
  std::memcpy(r.text, whole + 4, kTextBytes);
  return r;
}

std::string TextOf(const MessageRecord& record) {
  const char* end = std::find(record.text, record.text + kTextBytes, '\0');
  return std::string(record.text, end);
}

std::array<std::string, kSaveStringCount> SaveStringsOf(const MessageRecord& record) {
  std::array<std::string, kSaveStringCount> out;
  const char* at = record.text;
  const char* const end = record.text + kTextBytes;
  for (auto& s : out) {
    if (at >= end) break;
    const char* stop = std::find(at, end, '\0');
    s.assign(at, stop);
    at = stop + 1;
  }
  return out;
}

std::u16string MessageFilePathW() {
  WCHAR windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::u16string(windows) + u"\\" + kMessageFileName;
}

std::string MessageFilePathA() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\" + kq::host::WideToUtf8(kMessageFileName);
}

void TellSenderSaved() {
  if (HANDLE saved = OpenEventW(EVENT_MODIFY_STATE, FALSE, kSavedEvent)) {
    SetEvent(saved);
    CloseHandle(saved);
  }
}

namespace {

// Writes the record to the message file with the process's own identity: a sender that renders
// as the user who prints has no right to the Windows directory, so its token is put back right
// after.
void WriteMessageFile(const Record& record) {
  HANDLE kept = nullptr;
  const bool impersonating = OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &kept) != FALSE;
  RevertToSelf();
  const std::u16string path = MessageFilePathW();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE && file) {
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
  }
  if (impersonating) {
    SetThreadToken(nullptr, kept);
    CloseHandle(kept);
  }
}

// Whether the messenger runs, without making its residency mutex.
bool MessengerResident() {
  HANDLE residency = OpenMutexW(SYNCHRONIZE, FALSE, kResidencyMutex);
  if (!residency) return false;
  CloseHandle(residency);
  return true;
}

// Waits for the messenger's answer for as long as the messenger runs (its user may take any time
// over a message); false when it ended without answering. The sender's own handle of the
// residency mutex is let go first, so that the mutex is gone with the messenger.
bool AwaitAnswer(HANDLE returnEvent, HANDLE& residency) {
  CloseHandle(residency);
  residency = nullptr;
  for (;;) {
    const DWORD w = WaitForSingleObject(returnEvent, kSenderTurnCheckMs);
    if (w != WAIT_TIMEOUT) return w == WAIT_OBJECT_0;
    if (!MessengerResident()) return WaitForSingleObject(returnEvent, 0) == WAIT_OBJECT_0;
  }
}

}  // namespace

HandOverResult HandOver(const std::function<bool(Record&)>& prepare) {
  HANDLE communication = CreateMutexW(nullptr, FALSE, kCommunicationMutex);
  // One sender at a time hands over: the resets below would otherwise cancel another sender's
  // message or its answer and leave that sender waiting for ever. The turn is waited for as long
  // as the messenger runs, as the exchange itself is: a message is dropped only when there is no
  // messenger to show it.
  HANDLE sender = CreateMutexW(nullptr, FALSE, kSenderMutex);
  bool handingOver = false;
  while (sender) {
    const DWORD w = WaitForSingleObject(sender, kSenderTurnCheckMs);
    if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) {
      handingOver = true;
      break;
    }
    if (w != WAIT_TIMEOUT || !MessengerResident()) break;
  }
  HANDLE messageEvent = nullptr, returnEvent = nullptr, residency = nullptr;
  HandOverResult result = HandOverResult::kNoMessenger;
  if (handingOver) {
    messageEvent = CreateEventW(nullptr, TRUE, FALSE, kMessageEvent);
    if (messageEvent) ResetEvent(messageEvent);
    returnEvent = CreateEventW(nullptr, TRUE, FALSE, kReturnEvent);
    if (returnEvent) ResetEvent(returnEvent);
    residency = CreateMutexW(nullptr, FALSE, kResidencyMutex);
    const bool resident = residency && GetLastError() == ERROR_ALREADY_EXISTS;
    if (resident && communication && messageEvent && returnEvent) {
      Record record{};
      result = HandOverResult::kNotSent;
      if (prepare(record)) {
        const DWORD w = WaitForSingleObject(communication, INFINITE);
        if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) {
          WriteMessageFile(record);
          ReleaseMutex(communication);
        }
        SetEvent(messageEvent);
        result = AwaitAnswer(returnEvent, residency) ? HandOverResult::kAnswered : HandOverResult::kNoMessenger;
        ResetEvent(returnEvent);
      }
    }
    ReleaseMutex(sender);
  }
  for (HANDLE h : {communication, messageEvent, returnEvent, residency, sender})
    if (h) CloseHandle(h);
  return result;
}

}  // namespace hosthelpers::messenger
