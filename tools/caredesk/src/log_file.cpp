/*
 * Builds the log file's full path from the folder, a fixed prefix, part of the serial number and a
 * UTC stamp.
 */
#include "log_file.h"

#include <ctime>

#include "platform/host.h"

namespace caredesk {

std::u16string WithTrailingBackslash(std::u16string_view folder) {
  std::u16string out(folder);
  if (out.empty() || out.back() != u'\\') out += u'\\';
  return out;
}

std::u16string SerialTail(std::u16string_view serialNumber) {
  // Characters past the eighth are dropped first, so ABCD123456 gives 1234, not 3456.
  std::u16string_view head = serialNumber.substr(0, 8);
  return std::u16string(head.size() > 4 ? head.substr(head.size() - 4) : head);
}

std::u16string LogTimeStamp(std::int64_t secondsSince1970) {
  std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm parts{};
  if (!gmtime_r(&t, &parts)) return {};
  char buffer[128];
  std::size_t n = std::strftime(buffer, sizeof(buffer), "%y%m%d_%H%M", &parts);
  return kq::host::Utf8ToWide(std::string_view(buffer, n));
}

std::u16string LogFileName(std::u16string_view folder, std::u16string_view serialNumber,
                           std::int64_t secondsSince1970) {
  // The stamp stops at minutes, so the same folder and serial tail give the same name twice within
  // one minute.
  return WithTrailingBackslash(folder) + u"KQV6E_xxxx" + SerialTail(serialNumber) + u"_" +
         LogTimeStamp(secondsSince1970) + u".log";
}

}  // namespace caredesk
