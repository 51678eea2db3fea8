/*
 * Exercises the host helpers against a simulated PC. A test first plants the state a helper will
 * look up, such as registry values, files with version data, or OS, processor and memory figures,
 * then calls the helper and compares what comes back. The helpers read that state when they are
 * called, so planting must come before the call. Where a test needs an empty registry again
 * halfway through, it constructs a second host root, which takes over from the fixture's. The
 * application language and the message box log are shared between tests, so the fixture resets
 * them after each one.
 */
#include "hosthelpers/hostenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "hosthelpers/model_table.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "testkit/hostroot.h"

namespace {

using namespace hosthelpers;

// Writes a value to HKLM in the 32-bit view, where the package's setup leaves it.
void WriteToolsValue(const char16_t* key, const char16_t* name, DWORD type, const void* data, DWORD size,
                     REGSAM view = KEY_WOW64_32KEY) {
  HKEY k = nullptr;
  // Creates the key or opens it if it exists, so repeated calls replace a value in place. A failed
  // ASSERT in a void helper returns from the helper only: the calling test runs on, with the
  // failure recorded.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // Size counts bytes and is independent of the type, which lets tests store values whose size or
  // type does not fit a DWORD.
  ASSERT_EQ(RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(k);
}

void WriteLangId(DWORD v, REGSAM view = KEY_WOW64_32KEY) {
  WriteToolsValue(u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", u"SetupLangID", REG_DWORD, &v, 4, view);
}

// Members are destroyed after TearDown has run, so the host root still exists while the shared
// settings are being reset.
class HostEnv : public ::testing::Test {
 protected:
  void TearDown() override {
    // Back to English, because tests such as ErrorBoxFormsItsMessage expect English text without
    // choosing a language themselves.
    SetAppLanguage(1033);
    kq::ui::SetMessageBoxAnswerer(nullptr);
    kq::ui::ClearMessageBoxLog();
  }
  kq::testkit::TempHostRoot root_;
};

// The stored value may be a bare primary language or a full LANGID: 4 and 2052 (0x804, whose low
// ten bits are 4) both give 2052. Spanish is the odd one: 10 and 1034 give 3082, while a stored
// 3082 is not recognised and falls to 1033, as does 2057.
TEST_F(HostEnv, SetupLangIdMapsToTheUiLanguage) {
  struct Case {
    DWORD stored;
    LANGID expected;
  } cases[] = {{4, 2052},  {2052, 2052}, {7, 1031},    {1031, 1031}, {10, 3082},  {1034, 3082},
               {12, 1036}, {1036, 1036}, {16, 1040},   {1040, 1040}, {17, 1041},  {1041, 1041},
               {18, 1042}, {1042, 1042}, {25, 1049},   {1049, 1049}, {31, 1055},  {1055, 1055},
               {9, 1033},  {1033, 1033}, {3082, 1033}, {0, 1033},    {2057, 1033}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteLangId(c.stored);
    EXPECT_EQ(GetSetupLangId(kModelKqv6Pt), c.expected);
    // ReadUiLanguage is given no model, yet has to arrive at the same answer from the same key.
    EXPECT_EQ(ReadUiLanguage(), c.expected);
  }
}

TEST_F(HostEnv, LanguageDefaultsToEnglish) {
  EXPECT_EQ(GetSetupLangId(kModelKqv6Pt), 1033);  // no key
  EXPECT_EQ(ReadUiLanguage(), 1033);

  // A string value of the same name is not a language.
  const char16_t text[] = u"2052";
  // With its terminator the text takes 10 bytes, so it differs from a language value in both type
  // and size.
  WriteToolsValue(u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", u"SetupLangID", REG_SZ, text, sizeof(text));
  EXPECT_EQ(GetSetupLangId(kModelKqv6Pt), 1033);
  EXPECT_EQ(ReadUiLanguage(), 1033);

  // A value in the 64-bit view only is not seen: the helpers read the 32-bit view.
  kq::testkit::TempHostRoot fresh;
  // The new root does not hold the string value written above, so the 64-bit value is the only one
  // present.
  WriteLangId(2052, KEY_WOW64_64KEY);
  EXPECT_EQ(GetSetupLangId(kModelKqv6Pt), 1033);
  EXPECT_EQ(ReadUiLanguage(), 1033);

  // A value that is not a model bit has no tools key.
  EXPECT_EQ(GetSetupLangId(0x030), 1033);
}

// Checks the order of choice: a token in the file name, then the registry, then English. A token
// may stand anywhere in the name and needs no separator around it, as the bare "tur" shows.
TEST_F(HostEnv, LanguageTokenOfTheFileNameComesFirst) {
  struct Case {
    const char16_t* name;
    LANGID token;
    LANGID chosen;  // with SetupLangID 1041 in the registry
  } cases[] = {
      {u"c:\\tools\\caredesk_ger.exe", 1031, 1031},
      {u"flashkit-chi.exe", 2052, 2052},
      {u"updater_ger_eng.exe", 1033, 1033},  // "eng" is tested first
      {u"flashkit_GER.exe", 0, 1041},        // tokens are compared as given
      {u"tur", 1055, 1055},
      {u"fre spa ita", 1036, 1036},
      {u"kor", 1042, 1042},
      {u"rus", 1049, 1049},
      {u"spa", 3082, 3082},
      {u"ita", 1040, 1040},
      {u"jpn", 1041, 1041},
      {u"flashkit.exe", 0, 1041},
      {u"", 0, 1041},
  };
  // 17 is stored and read back as 1041, which is what the rows with token 0 must fall back to.
  WriteLangId(17);
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.name));
    EXPECT_EQ(ParseLanguageToken(c.name), c.token);
    EXPECT_EQ(ChooseUiLanguage(c.name), c.chosen);
  }
  EXPECT_EQ(ParseLanguageToken(nullptr), 0);
  kq::testkit::TempHostRoot fresh;  // no registry value: English
  EXPECT_EQ(ChooseUiLanguage(u"flashkit.exe"), 1033);
}

// A plain TEST, since these functions work only on the strings they are given and need no host
// root.
TEST(StartDecisions, DemoModeFromTheFileNameAndTheCommandLine) {
  struct Case {
    const char16_t* path;
    // The backslash before the name is kept when the path has one; a path without any comes back
    // whole.
    const char16_t* lowerName;
    bool demo;
  } names[] = {
      {u"C:\\Tools\\FlashKit.exe", u"\\flashkit.exe", false},
      {u"C:\\Tools\\FlashKit_DeMo.exe", u"\\flashkit_demo.exe", true},
      {u"C:\\Demo\\flashkit.exe", u"\\flashkit.exe", false},  // only the file name counts
      {u"flashkit-demo-ger.exe", u"flashkit-demo-ger.exe", true},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.path));
    EXPECT_EQ(ProgramFileNameLower(c.path), c.lowerName);
    // The lowered name is what gets searched, so "DeMo" is found, while the "Demo" folder has
    // already been cut off.
    EXPECT_EQ(FileNameMeansDemo(ProgramFileNameLower(c.path)), c.demo);
  }
  // The switch matches in any of these spellings but needs its dash; the bare word "demo" does not
  // count.
  EXPECT_TRUE(CommandLineMeansDemo(u"\"flashkit.exe\" -DEMO"));
  EXPECT_TRUE(CommandLineMeansDemo(u"x -Demo"));
  EXPECT_FALSE(CommandLineMeansDemo(u"\"flashkit.exe\" demo"));
  EXPECT_FALSE(CommandLineMeansDemo(u""));
}

// Zero is the answer for a missing key, a missing value and a value of the wrong size alike, so a
// caller cannot tell these from a stored zero.
TEST_F(HostEnv, ReadRegistryDwordWantsFourBytes) {
  const char16_t* key = u"SOFTWARE\\Veltrin\\KQV-6 PT Tools";
  DWORD mode = 3;
  WriteToolsValue(key, u"SetupMode", REG_DWORD, &mode, 4);
  EXPECT_EQ(GetSetupMode(kModelKqv6Pt), 3u);
  EXPECT_EQ(ReadRegistryDword(key, u"SetupMode"), 3u);
  // Cut to its first four bytes this would read as 1, so the expected 0 shows that the value is
  // refused and not truncated.
  const BYTE eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  WriteToolsValue(key, u"Wide", REG_QWORD, eight, 8);
  EXPECT_EQ(ReadRegistryDword(key, u"Wide"), 0u);
  // Widened to four bytes this would read as 5; again 0 is expected.
  const BYTE two[2] = {5, 0};
  WriteToolsValue(key, u"Short", REG_BINARY, two, 2);
  EXPECT_EQ(ReadRegistryDword(key, u"Short"), 0u);
  EXPECT_EQ(ReadRegistryDword(key, u"Missing"), 0u);
  EXPECT_EQ(ReadRegistryDword(u"SOFTWARE\\Nowhere", u"SetupMode"), 0u);
  EXPECT_EQ(GetSetupMode(kModelKqv6), 0u);  // another model's key does not exist
}

// String resources are stored in blocks of 16: id 509 is 31 * 16 + 13, so it sits in block 32
// (blocks count from 1) at entry 13. A string missing in the asked language is reported as
// missing, with no fallback to English.
TEST_F(HostEnv, StringsComeFromTheirBlockInTheAskedLanguage) {
  WCHAR out[kLangStringUnits];
  // Filled with non-zero units so that the zeros checked below must have been written by the call.
  std::memset(out, 0xFF, sizeof(out));
  ASSERT_EQ(LoadLangString(509, 1033, out), 0);
  EXPECT_EQ(std::u16string(out), u"Found at block 32, entry 13");
  EXPECT_EQ(out[kLangStringUnits - 1], 0);  // the rest of the buffer is zero

  ASSERT_EQ(LoadLangString(509, 1041, out), 0);
  EXPECT_EQ(std::u16string(out), u"\u30D6\u30ED\u30C3\u30AF32");

  // Ids 201 to 203 share one block, 192 to 207. A string table stores an undefined entry of an
  // existing block with length zero, so it looks the same as an empty string and both count as
  // missing.
  struct Case {
    const char* what;
    UINT id;
    LANGID lang;
  } missing[] = {
      {"present in 1033, absent in 1041", 202, 1041},
      {"no table in that language at all", 509, 1031},
      {"empty entry", 201, 1033},
      {"entry never defined in an existing block", 203, 1033},
      {"block never defined", 4000, 1033},
  };
  for (const auto& c : missing) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadLangString(c.id, c.lang, out), kStringMissing);
  }
}

// Cutting is not an error: the result is 0, text fills all units but the last, and the last holds
// the terminator.
TEST_F(HostEnv, LongStringIsCutToTheBuffer) {
  WCHAR out[kLangStringUnits];
  ASSERT_EQ(LoadLangString(40, 1033, out), 0);
  EXPECT_EQ(out[kLangStringUnits - 2], u'x');
  EXPECT_EQ(out[kLangStringUnits - 1], 0);
}

TEST_F(HostEnv, CStringAndWindowTextUseTheApplicationLanguage) {
  std::u16string s = u"unchanged";
  // No language has been set yet in this test, so this relies on English being the current one.
  EXPECT_EQ(LoadLangCString(202, s), 0);
  EXPECT_EQ(s, u"Only in English");
  SetAppLanguage(1041);
  s = u"unchanged";
  // On failure the caller's string keeps its old content, and the window text below behaves the
  // same way.
  EXPECT_EQ(LoadLangCString(202, s), kStringMissing);
  EXPECT_EQ(s, u"unchanged");

  HWND w = CreateWindowExW(0, u"STATIC", u"template text", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  WCHAR text[64];
  EXPECT_EQ(SetLangWindowText(w, 202), kStringMissing);
  GetWindowTextW(w, text, 64);
  EXPECT_EQ(std::u16string(text), u"template text");
  EXPECT_EQ(SetLangWindowText(w, 509), 0);
  GetWindowTextW(w, text, 64);
  EXPECT_EQ(std::u16string(text), u"\u30D6\u30ED\u30C3\u30AF32");
  EXPECT_EQ(SetLangWindowText(nullptr, 509), kNoWindow);
  DestroyWindow(w);
  // The handle is not null but no longer names a window, which gives the same code as null.
  EXPECT_EQ(SetLangWindowText(w, 509), kNoWindow);
}

// The number is left out when the code is 0, and the second line when the detail is absent or
// empty.
TEST_F(HostEnv, ErrorBoxFormsItsMessage) {
  struct Case {
    int code;
    const char16_t* detail;
    const char16_t* expected;
  } cases[] = {
      {-6, nullptr, u"Platen Size Error (-6)"},
      {0, nullptr, u"Platen Size Error"},
      {1008, u"no route", u"Platen Size Error (1008)\n(no route)"},
      {0, u"no route", u"Platen Size Error\n(no route)"},
      {0, u"", u"Platen Size Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.expected));
    // Empties the log so that the single entry expected below belongs to this case.
    kq::ui::ClearMessageBoxLog();
    // A null detail marks the rows that use the call without a detail argument.
    EXPECT_EQ(c.detail ? ShowErrorBox(nullptr, 200, c.code, c.detail) : ShowErrorBox(nullptr, 200, c.code), 0);
    auto log = kq::ui::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, c.expected);
    EXPECT_EQ(log[0].caption, u"KQV-6 Polytint PLVM File Viewer");
    EXPECT_EQ(log[0].type, MB_ICONSTOP);
  }
  kq::ui::ClearMessageBoxLog();
  // String 201 is the empty entry: without a message text no box is shown at all.
  EXPECT_EQ(ShowErrorBox(nullptr, 201, -6), kStringMissing);
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

TEST_F(HostEnv, FileVersionsPackOneBytePerPart) {
  // Each argument holds two 16-bit parts, and the low byte of each part is kept in order: 4, 0, 0,
  // 0x12 become 0x04000012. Parts above 255 therefore lose their high byte.
  EXPECT_EQ(PackFileVersion(0x00040000u, 0x00000012u), 0x04000012u);
  EXPECT_EQ(PackFileVersion(0x00010002u, 0x012C0004u), 0x01022C04u);  // build 300 keeps 0x2C

  std::filesystem::copy_file(KQ_HOSTENV_v4, root_.DriverFolder() / "v4.dll");
  // Installed with the extension .so but asked for as v1.dll below, and still found.
  std::filesystem::copy_file(KQ_HOSTENV_v1, root_.DriverFolder() / "v1.so");
  std::uint32_t v4 = GetFileVersionU32(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\v4.dll");
  const unsigned char bytes[4] = {static_cast<unsigned char>(v4 >> 24), static_cast<unsigned char>(v4 >> 16),
                                  static_cast<unsigned char>(v4 >> 8), static_cast<unsigned char>(v4)};
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[2], 0x00);
  EXPECT_EQ(bytes[3], 0x12);
  EXPECT_EQ(GetFileVersionU32(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\v1.dll"), 0x01022C04u);
  EXPECT_EQ(GetFileVersionU32(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\none.dll"), 0u);
  // A file that exists but carries no version data gives 0, just like one that is not there.
  root_.WriteFile("Windows/System32/spool/drivers/x64/3/text.dll", "no version here");
  EXPECT_EQ(GetFileVersionU32(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\text.dll"), 0u);
  EXPECT_EQ(GetFileVersionU32(nullptr), 0u);
}

TEST_F(HostEnv, DriverFolderAndUiPluginPath) {
  WCHAR out[kPathUnits];
  GetSpoolDriverDirW(out);
  // The slashes are mixed, and the trailing one matters because the plug-in's file name is
  // appended directly after it.
  EXPECT_EQ(std::u16string(out), u"C:\\Windows\\System32/spool/drivers/x64/3/");
  char narrow[kPathUnits];
  GetSpoolDriverDirA(narrow);
  EXPECT_STREQ(narrow, "C:\\Windows\\System32/spool/drivers/x64/3/");
  GetDriverUiDllPath(kModelKqv6Pt, out);
  EXPECT_EQ(std::u16string(out), u"C:\\Windows\\System32/spool/drivers/x64/3/uishim.dll");
  GetDriverUiDllPath(kModelKqv6, out);
  EXPECT_EQ(std::u16string(out), u"C:\\Windows\\System32/spool/drivers/x64/3/KQV6Ui.dll");
  // Values without a known plug-in, including 0 and the two-bit 0x018, yield the bare folder and
  // not an empty string.
  for (std::uint32_t bit : {kModelKqv6InkServer, 0x018u, 0x800u, 0u}) {
    SCOPED_TRACE(bit);
    GetDriverUiDllPath(bit, out);
    EXPECT_EQ(std::u16string(out), u"C:\\Windows\\System32/spool/drivers/x64/3/");
  }
}

TEST_F(HostEnv, DriverUiVersionsReadTheProgramAndThePlugin) {
  std::filesystem::copy_file(KQ_HOSTENV_v4, root_.DriverFolder() / "uishim.so");
  VersionPair v;
  GetDriverUiVersions(v, kModelKqv6Pt);
  EXPECT_EQ(v.moduleVersion, 0x01022C04u);  // this test program's own version
  EXPECT_EQ(v.uiVersion, 0x04000012u);

  // Neither 7 nor 9 is the version of a file here, so any read would show up as a changed value.
  VersionPair known{7, 9};
  GetDriverUiVersions(known, kModelKqv6Pt);  // both known: nothing is read
  EXPECT_EQ(known.moduleVersion, 7u);
  EXPECT_EQ(known.uiVersion, 9u);

  VersionPair other;
  GetDriverUiVersions(other, kModelKqv6);  // no KQV6Ui.dll installed
  // 0 means looked for and not found, as opposed to 0xFFFFFFFF, which MemoryInMiBCutToSixteenBits
  // expects in a module version that was not read.
  EXPECT_EQ(other.uiVersion, 0u);
}

// The flag is 0 for a workstation and 2 for a server or domain controller. Major and minor keep
// one byte each, so 266 (0x10A) becomes 10 and 257 (0x101) becomes 1.
TEST_F(HostEnv, OsVersionRecord) {
  struct Case {
    kq::host::OsVersion os;
    OsVersionRecord expected;
  } cases[] = {
      {{10, 0, 19045, VER_NT_WORKSTATION}, {0, 10, 0, 0}},    {{6, 1, 7601, VER_NT_SERVER}, {2, 6, 1, 0}},
      {{6, 3, 9600, VER_NT_DOMAIN_CONTROLLER}, {2, 6, 3, 0}}, {{5, 1, 2600, VER_NT_WORKSTATION}, {0, 5, 1, 0}},
      {{266, 257, 1, VER_NT_WORKSTATION}, {0, 10, 1, 0}},  // low bytes only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.os.major);
    kq::host::SetOsVersion(c.os);
    OsVersionRecord r;
    // Preset to a non-zero value to prove that the call clears it.
    r.reserved = 0x55;
    GetOsVersionInfo(r);
    EXPECT_EQ(r.serverFlag, c.expected.serverFlag);
    EXPECT_EQ(r.major, c.expected.major);
    EXPECT_EQ(r.minor, c.expected.minor);
    EXPECT_EQ(r.reserved, 0);
  }
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  EXPECT_TRUE(QueryRtlVersion(info));
  // The caller must state the structure's size beforehand; a size that is too small makes the
  // query fail.
  info.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(QueryRtlVersion(info));
}

// The record's text is 48 bytes. A brand string fills all of it, padded with zeros, whereas the
// 12-byte vendor string is written without a terminator, so the text must not be read as a C
// string in that case.
TEST_F(HostEnv, ProcessorBrandOrVendor) {
  const std::string brand = "Veltrin Test CPU @ 3.00GHz";
  kq::host::SetCpu("GenuineTests", &brand);
  CpuBrandRecord r;
  std::memset(r.text, 0xAA, sizeof(r.text));
  GetCpuBrand(r);
  EXPECT_EQ(std::string(r.text, brand.size()), brand);
  EXPECT_EQ(r.text[brand.size()], 0);
  EXPECT_EQ(r.text[47], 0);

  // Without the brand leaves: the vendor string, the rest as the caller left it.
  kq::host::SetCpu("GenuineTests", nullptr);
  std::memset(r.text, 0xAA, sizeof(r.text));
  GetCpuBrand(r);
  EXPECT_EQ(std::string(r.text, 12), "GenuineTests");
  EXPECT_EQ(static_cast<unsigned char>(r.text[12]), 0xAA);
  EXPECT_EQ(static_cast<unsigned char>(r.text[47]), 0xAA);
}

TEST_F(HostEnv, MemoryInMiBCutToSixteenBits) {
  constexpr std::uint64_t MiB = 1 << 20;
  // Figures are in bytes and are rounded down to whole MiB: 8 GiB and 5 bytes give 8192, and 3.5
  // MiB gives 3. The total is 70 * 1024 = 71,680 MiB, which less 65,536 leaves 6144.
  kq::host::SetMemory({70ull * 1024 * MiB, 8ull * 1024 * MiB + 5, 128ull * 1024 * 1024 * MiB, 3 * MiB + MiB / 2});
  MemoryRecord m;
  GetMemoryInfo(m);
  EXPECT_EQ(m.totalPhysMiB, 6144);  // 71,680 MiB, low 16 bits
  EXPECT_EQ(m.availPhysMiB, 8192);
  EXPECT_EQ(m.availVirtualMiB, 3);

  HostEnvironment env;
  kq::host::SetOsVersion({6, 1, 7601, VER_NT_SERVER});
  GetHostEnvironment(env);  // the versions stay unread
  EXPECT_EQ(env.versions.moduleVersion, 0xFFFFFFFFu);
  EXPECT_EQ(env.os.major, 6);
  EXPECT_EQ(env.memory.availPhysMiB, 8192);
  // The same record is passed again, now with a model, and the versions left unread before are
  // filled in.
  GetHostEnvironment(env, kModelKqv6Pt);
  EXPECT_EQ(env.versions.moduleVersion, 0x01022C04u);
  EXPECT_EQ(env.versions.uiVersion, 0u);  // no UI plug-in installed
}

// Text passes through the ANSI code page even when the result is a wide string, so a character the
// page lacks becomes one question mark in both forms. The call still returns 0.
TEST_F(HostEnv, Utf8TextThroughTheAnsiCodePage) {
  // The literal is split before the "e" because a hex escape takes in all hex digits that follow
  // it, and "e" is one.
  const char* text =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE4\xB8\xAD";  // "Grüße 中"
  std::string ansi;
  EXPECT_EQ(Utf8ToCString(text, ansi), 0);
  EXPECT_EQ(ansi,
            "Gr\xFC\xDF"
            "e ?");  // code page 1252 has no 中
  std::u16string wide;
  EXPECT_EQ(Utf8ToCString(text, wide), 0);
  EXPECT_EQ(wide, u"Gr\u00FC\u00DFe ?");

  kq::host::SetAnsiCodePage(932);
  EXPECT_EQ(Utf8ToCString(text, wide), 0);
  EXPECT_EQ(wide, u"Gr??e \u4E2D");  // Shift-JIS has the ideograph but not the umlaut or sharp s
  // Null counts as empty text: the call succeeds and clears what the string held from the call
  // before.
  EXPECT_EQ(Utf8ToCString(nullptr, wide), 0);
  EXPECT_EQ(wide, u"");
}

}  // namespace
