#include "hosthelpers/messenger.h"

#include <algorithm>
#include <cstring>

#include "platform/host.h"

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

}  // namespace hosthelpers::messenger
