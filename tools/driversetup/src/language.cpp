#include "driversetup/driversetup.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace driversetup {
namespace {

constexpr char16_t kToolsKey[] = u"SOFTWARE\\Veltrin\\KQV-6 PT Tools";
constexpr char16_t kLanguageValue[] = u"SetupLangID";
constexpr LANGID kEnglish = 1033;

// The value the setup writes for a language: its LANGID, but Spanish as 1034, which the programs
// read as the modern sort (the system's own LANGID for it, 3082, they do not know).
DWORD StoredForm(LANGID language) { return language == 3082 ? 1034 : language; }

// The installer's languages, by LANGID.
bool InstallerSpeaks(DWORD value) {
  for (DWORD id : {1031, 1033, 1034, 1036, 1040, 1041, 1042, 1049, 1055, 2052})
    if (value == id) return true;
  return false;
}

}  // namespace

LANGID SetUpLanguage() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kToolsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE | KEY_WOW64_32KEY, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return kEnglish;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS read = RegQueryValueExW(key, kLanguageValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (read == ERROR_FILE_NOT_FOUND) {
    value = StoredForm(kq::host::LocaleUiLanguage());
    if (value) RegSetValueExW(key, kLanguageValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  } else if (read != ERROR_SUCCESS || type != REG_DWORD) {
    value = 0;
  }
  RegCloseKey(key);
  return InstallerSpeaks(value) ? static_cast<LANGID>(value) : kEnglish;
}

}  // namespace driversetup
