#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "driversetup/driversetup.h"
#include "platform/registry.h"
#include "testkit/hostroot.h"

namespace {

constexpr char16_t kToolsKey[] = u"SOFTWARE\\Veltrin\\KQV-6 PT Tools";

// The locale variables of the process, set for one case and put back after it.
class Locale {
 public:
  Locale(const char* all, const char* messages, const char* lang) {
    Set("LC_ALL", all);
    Set("LC_MESSAGES", messages);
    Set("LANG", lang);
  }
  ~Locale() {
    for (auto& [name, value] : kept_) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;

 private:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    kept_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> kept_;
};

// The tools key's "SetupLangID" in the 32-bit view, where the programs read it: its type and
// value, or nothing when it is not there.
std::optional<std::pair<DWORD, DWORD>> StoredLanguage() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kToolsKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof value;
  LSTATUS status = RegQueryValueExW(key, u"SetupLangID", nullptr, &type, nullptr, &size);
  if (status == ERROR_SUCCESS && type == REG_DWORD)
    status = RegQueryValueExW(key, u"SetupLangID", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return std::make_pair(type, value);
}

void StoreLanguage(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kToolsKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"SetupLangID", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(SetUpLanguage, AMachineWithoutOneTakesTheUsersLocaleWhenThePackageSpeaksIt) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    LANGID installer;  // the language the installer is started in
    DWORD stored;      // what "SetupLangID" then holds; 0: nothing written
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", 1031, 1031},
      {nullptr, nullptr, "es_ES.UTF-8", 1034, 1034},  // the programs read 1034 as Spanish
      {nullptr, nullptr, "zh_CN", 2052, 2052},
      {nullptr, nullptr, "ja", 1041, 1041},
      {nullptr, nullptr, "tr_TR@euro", 1055, 1055},
      {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", 1036, 1036},  // the messages' locale before LANG
      {"it_IT.UTF-8", "fr_FR.UTF-8", "de_DE", 1040, 1040},  // LC_ALL before both
      {"", "", "ru_RU.UTF-8", 1049, 1049},                  // empty ones are not set
      {nullptr, nullptr, "en_GB.UTF-8", 1033, 1033},
      {nullptr, nullptr, "C.UTF-8", 1033, 0},  // no language: nothing written
      {nullptr, nullptr, "POSIX", 1033, 0},
      {nullptr, nullptr, "pt_BR.UTF-8", 1033, 0},  // not one of the ten
      {nullptr, nullptr, "deu", 1033, 0},
      {nullptr, nullptr, nullptr, 1033, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.messages ? c.messages : "-") + " " +
                 (c.lang ? c.lang : "-"));
    kq::testkit::TempHostRoot root;
    Locale locale(c.all, c.messages, c.lang);
    EXPECT_EQ(driversetup::SetUpLanguage(), c.installer);
    const auto stored = StoredLanguage();
    if (c.stored == 0) {
      EXPECT_FALSE(stored.has_value());
    } else {
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->first, DWORD{REG_DWORD});
      EXPECT_EQ(stored->second, c.stored);
    }
  }
}

TEST(SetUpLanguage, TheUsersOwnChoiceIsKept) {
  kq::testkit::TempHostRoot root;
  Locale locale(nullptr, nullptr, "de_DE.UTF-8");
  const DWORD french = 1036;
  StoreLanguage(REG_DWORD, &french, sizeof french);
  EXPECT_EQ(driversetup::SetUpLanguage(), 1036);
  EXPECT_EQ(StoredLanguage()->second, 1036U);

  // A short form the programs read (7 is German) is kept too; the installer, which knows only
  // LANGIDs, is then started in English.
  const DWORD shortGerman = 7;
  StoreLanguage(REG_DWORD, &shortGerman, sizeof shortGerman);
  EXPECT_EQ(driversetup::SetUpLanguage(), 1033);
  EXPECT_EQ(StoredLanguage()->second, 7U);

  // A value of another type is not a language, and is not replaced.
  const char16_t text[] = u"1031";
  StoreLanguage(REG_SZ, text, sizeof text);
  EXPECT_EQ(driversetup::SetUpLanguage(), 1033);
  ASSERT_TRUE(StoredLanguage().has_value());
  EXPECT_EQ(StoredLanguage()->first, DWORD{REG_SZ});
}

}  // namespace
