// Driver messages: a failure code becomes one of the driver's texts, shown in a system-modal
// box on older systems or handed to the resident messenger through its named objects and the
// message file.
#include <algorithm>
#include <cstring>
#include <string>

#include "hosthelpers/hostenv.h"
#include "hosthelpers/messenger.h"
#include "hosthelpers/model_table.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "rendershim.h"

namespace kq::rendershim {
namespace {

// A negative code given to QDLog is mapped to one of these string ids, the text is loaded in the
// driver's language with the code appended, and ShowDriverMessage picks the way to show it by the
// Windows version. The ids must match the module's string resources. A text that cannot be loaded
// ends the path with -100 and nothing is shown.
constexpr unsigned kMsgFilesMissing = 200;
constexpr unsigned kMsgFileOpen = 201;
constexpr unsigned kMsgPlatenSize = 202;
constexpr unsigned kMsgDisconnected = 203;
constexpr unsigned kMsgSpooler = 204;
constexpr unsigned kMsgInternal = 205;
constexpr unsigned kMsgTransFile = 206;

constexpr std::size_t kTextUnits = 200;  // the text buffer, terminator included

}  // namespace

// A code that matches no test becomes kMsgInternal. For example, -475 falls in the range and -482
// is in the list, so both mean disconnected, while -481 is in neither and is internal.
unsigned MessageIdOf(int code) {
  static const int missing[] = {-712, -522, -521, -503, -502, -501, -104, -103, -102,
                                -86,  -85,  -84,  -71,  -65,  -64,  -63,  -5};
  static const int disconnected[] = {-493, -488, -484, -482, -462, -457, -452, -451, -444, -440, -437,
                                     -429, -428, -427, -423, -421, -419, -416, -415, -412, -410};
  if (std::find(std::begin(missing), std::end(missing), code) != std::end(missing)) return kMsgFilesMissing;
  if (code == -492 || code == -4) return kMsgFileOpen;
  if (code == -422) return kMsgPlatenSize;
  if ((code >= -480 && code <= -470) ||
      std::find(std::begin(disconnected), std::end(disconnected), code) != std::end(disconnected))
    return kMsgDisconnected;
  if (code == -401) return kMsgSpooler;
  // This is tested after the lists and the range, so the constant takes effect only while its
  // value appears in none of them.
  if (code == kCodeTransFileMissing) return kMsgTransFile;
  return kMsgInternal;
}

LANGID ReadDriverLanguage() { return hosthelpers::ReadDriverLanguage(); }

int DriverMessageText(unsigned id, LANGID language, int code, std::u16string& text) {
  WCHAR buffer[hosthelpers::kLangStringUnits] = {};
  if (hosthelpers::LoadLangStringFrom(hosthelpers::OwnModule(), id, language, buffer) < 0) return -100;
  text.assign(buffer, std::min(kTextUnits - 1, hosthelpers::kLangStringUnits));
  // The assignment above copies a fixed number of units, zeros included; this cuts the text at its
  // first zero.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  // With 193 units of text, a code such as "(-712)" adds six and gives 199, which leaves one of
  // the 200 for the terminator.
  if (code != 0 && text.size() < 194) text += u"(" + host::Utf8ToWide(std::to_string(code)) + u")";
  return 0;
}

int ShowDriverMessage(void* owner, unsigned id, LANGID language, int code) {
  std::u16string text;
  if (DriverMessageText(id, language, code, text) < 0) return -100;
  OSVERSIONINFOW version{};
  // GetVersionExW requires the structure's size to be set before the call.
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(&version);
  // Version 6 is Windows Vista, from which services run in a session of their own, where a box
  // would not reach the user's desktop.
  if (version.dwMajorVersion < 6)
    MessageBoxW(static_cast<HWND>(owner), text.c_str(), kMessageCaption, MB_SYSTEMMODAL | MB_ICONERROR);
  else
    SendMessengerMessage(text);
  return 0;
}

// Zero and positive codes are not failures and show nothing. The result of showing the message is
// dropped.
void QDLog(int code) {
  if (code >= 0) return;
  ShowDriverMessage(nullptr, MessageIdOf(code), ReadDriverLanguage(), code);
}

void SendMessengerMessage(const std::u16string& text) {
  using namespace hosthelpers::messenger;
  std::string ansi;
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n > 0) {
    ansi.assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi.data(), n, nullptr, nullptr);
    // n counts the terminator, so it is removed here and the record is encoded from the text
    // alone.
    ansi.resize(std::strlen(ansi.c_str()));
  }

  HandOver([&](Record& record) {
    record = EncodeRecord(kTypeShowText, ansi);
    return true;
  });
}

}  // namespace kq::rendershim
