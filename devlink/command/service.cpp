/*
 * Runs a service command as one exchange and supplies the confirmation word for the history reset.
 * RunServiceCommand calls its payload function once the connector exists and tests the result
 * after the connector is gone. HistoryResetWord contacts no printer: it reads the registry and
 * keeps the built-in text when a step fails.
 */
#include "command/service.h"

#include <cstring>

#include "command/setting.h"
#include "command/transaction.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace KqBidi {

namespace {

constexpr std::uint16_t kMaintenanceItem = 22;
constexpr std::size_t kResultItemMinimum = 16;
constexpr std::size_t kWordSize = 16;

}  // namespace

void RunServiceCommand(Printer& printer, const ServiceCommand& command, const std::function<Bytes()>& payload) {
  const std::uint32_t id = MakeSequenceId();
  std::vector<ReplyPacket> replies;
  {
    std::unique_ptr<communications::Connector> connector = printer.CreateConnector();
    RequestPacket request = RequestPacket::Make(id);
    if (command.maintenance_prefix) request.Add(kMaintenanceItem, Bytes(8, 0));
    // If payload() throws, unwinding destroys the connector and nothing has been sent.
    request.Add(command.code, payload());
    replies = RunTransaction(*connector, request);
  }
  DecodeResultItem(replies, command.reply, kResultItemMinimum);
}

Bytes HistoryResetWord() {
  std::string text = kDefaultHistoryResetWord;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, kHistoryResetWordValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      // Holds one unit more than reported: 16 characters stored with a terminator report 34 bytes
      // and get 18 units. The second query returns 34 bytes, so 17 units remain and the loop
      // strips the null.
      std::u16string value(size / sizeof(char16_t) + 1, u'\0');
      DWORD got = static_cast<DWORD>(value.size() * sizeof(char16_t));
      if (RegQueryValueExW(key, kHistoryResetWordValue, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &got) ==
          ERROR_SUCCESS) {
        value.resize(got / sizeof(char16_t));
        while (!value.empty() && value.back() == u'\0') value.pop_back();
        text = kq::host::WideToUtf8(value);
      }
    }
    RegCloseKey(key);
  }
  Bytes word(kWordSize, 0);
  // The limit counts UTF-8 bytes, not characters.
  std::memcpy(word.data(), text.data(), std::min(text.size(), kWordSize));
  return word;
}

}  // namespace KqBidi
