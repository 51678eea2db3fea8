#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "../src/loader/resources.h"
#include "allocation_probe.h"
#include "platform/host.h"
#include "platform/loader.h"
#include "testkit/hostroot.h"

namespace {

// Reads entry 'index' of a string-table block by its layout: 16 counted UTF-16 strings.
std::u16string BlockEntry(const unsigned char* block, DWORD size, int index) {
  std::size_t at = 0;
  for (int k = 0; k < 16; ++k) {
    EXPECT_LE(at + 2, size);
    std::uint16_t count = static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
    at += 2;
    if (k == index) {
      std::u16string s(count, u'\0');
      std::memcpy(s.data(), block + at, std::size_t{count} * 2);
      return s;
    }
    at += std::size_t{count} * 2;
  }
  return u"<none>";
}

std::u16string ModuleName(HMODULE m) {
  WCHAR buf[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(m, buf, MAX_PATH);
  return std::u16string(buf, n);
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"kqres_sample.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (module_) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
  }
  kq::testkit::TempHostRoot root_;
  HMODULE module_ = nullptr;
};

TEST_F(Loader, LoadsByPackageFileNameAndFindsExports) {
  using AnswerFn = int (*)();
  auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(module_, "KqSampleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);

  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module_, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // An export of another module (the platform) is not this module's.
  EXPECT_EQ(GetProcAddress(module_, "RtlGetVersion"), nullptr);
}

TEST_F(Loader, ModuleIsFoundByNameAndFromAnAddressInside) {
  EXPECT_EQ(GetModuleHandleW(u"KQRES_SAMPLE.DLL"), module_);
  using SelfFn = HMODULE (*)();
  auto self = reinterpret_cast<SelfFn>(GetProcAddress(module_, "KqSampleSelf"));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self(), module_);
  HMODULE fromAddress = nullptr;
  ASSERT_TRUE(
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(self), &fromAddress));
  EXPECT_EQ(fromAddress, module_);
}

TEST_F(Loader, ModuleFileNamesAreWindowsNames) {
  EXPECT_EQ(ModuleName(module_), u"C:\\Program Files\\Veltrin\\kqres_sample.dll");
  EXPECT_EQ(ModuleName(nullptr), u"C:\\Program Files\\Veltrin\\platform_tests.exe");

  // A too small buffer gets the cut name with its terminator, and says so.
  WCHAR small[8];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(module_, small, 8), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(small), u"C:\\Prog");
}

TEST_F(Loader, ModuleBelowTheRootKeepsItsPath) {
  std::filesystem::copy_file(KQ_SAMPLE_MODULE, root_.DriverFolder() / "optpanel.so");
  HMODULE m = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\optpanel.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m, module_);  // another file is another module
  EXPECT_EQ(ModuleName(m), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\optpanel.dll");
  EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(Loader, LoadFailuresReportTheirCause) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"nosuchmodule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  root_.WriteFile("Windows/System32/notamodule.so", "plain text, not a module");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"notamodule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);

  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x1234))));
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x1234)), "KqSampleAnswer"), nullptr);
}

TEST_F(Loader, PlatformModulesAnswerForTheSystemLibraries) {
  HMODULE ntdll = LoadLibraryW(u"ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  using RtlGetVersionFn = LONG (*)(OSVERSIONINFOEXW*);
  auto fn = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"));
  ASSERT_NE(fn, nullptr);
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  EXPECT_EQ(fn(&info), 0);
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_TRUE(FreeLibrary(ntdll));
}

TEST_F(Loader, StringIdLiesInItsBlockAtItsPosition) {
  // String 509: block 509 / 16 + 1 = 32, position 509 mod 16 = 13.
  HRSRC res = FindResourceExW(module_, RT_STRING, MAKEINTRESOURCEW(32), 1033);
  ASSERT_NE(res, nullptr);
  auto* block = static_cast<const unsigned char*>(LockResource(LoadResource(module_, res)));
  DWORD size = SizeofResource(module_, res);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(BlockEntry(block, size, 13), u"Hello from block 32");
  EXPECT_EQ(BlockEntry(block, size, 14), u"Tab\there, quote \"q\", \"doubled\", line\nbreak");
  EXPECT_EQ(BlockEntry(block, size, 0), u"First of block 32");  // 496
  EXPECT_EQ(BlockEntry(block, size, 1), u"");
  // 16 counts and the three texts: 2 * 16 + 2 * (19 + 42 + 17).
  EXPECT_EQ(size, 32u + 2u * (19 + 42 + 17));

  HRSRC ja = FindResourceExW(module_, RT_STRING, MAKEINTRESOURCEW(32), 1041);
  ASSERT_NE(ja, nullptr);
  EXPECT_EQ(BlockEntry(static_cast<const unsigned char*>(LoadResource(module_, ja)), SizeofResource(module_, ja), 13),
            u"\u3053\u3093\u306B\u3061\u306F");
}

TEST_F(Loader, LookupMatchesTheLanguageExactly) {
  struct Case {
    const char* what;
    LPCWSTR type;
    LPCWSTR name;
    WORD lang;
    DWORD error;  // 0: found
  } cases[] = {
      {"block 2 in English", RT_STRING, MAKEINTRESOURCEW(2), 1033, 0},
      {"block 2 has no Japanese", RT_STRING, MAKEINTRESOURCEW(2), 1041, ERROR_RESOURCE_LANG_NOT_FOUND},
      {"block 2 has no UK English", RT_STRING, MAKEINTRESOURCEW(2), 2057, ERROR_RESOURCE_LANG_NOT_FOUND},
      {"no block 3", RT_STRING, MAKEINTRESOURCEW(3), 1033, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"no bitmaps", RT_BITMAP, MAKEINTRESOURCEW(1), 1033, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"no dialog 1", RT_DIALOG, MAKEINTRESOURCEW(1), 1033, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"neutral takes any language", RT_STRING, MAKEINTRESOURCEW(2), LANG_NEUTRAL, 0},
      {"name by #id", RT_RCDATA, u"#101", 1033, 0},
      {"custom type by name, any case", u"tabledata", MAKEINTRESOURCEW(7), 1033, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    HRSRC r = FindResourceExW(module_, c.type, c.name, c.lang);
    if (c.error == 0) {
      EXPECT_NE(r, nullptr);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

TEST_F(Loader, BinaryResourcesKeepTheirBytes) {
  HRSRC blob = FindResourceW(module_, MAKEINTRESOURCEW(101), RT_RCDATA);
  ASSERT_NE(blob, nullptr);
  const std::string expected(
      "KQ\x00\x01"
      "binary\xff",
      11);
  ASSERT_EQ(SizeofResource(module_, blob), expected.size());
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(module_, blob)), expected.data(), expected.size()), 0);

  // Inline data: bytes of the string, a WORD, then a DWORD (the L suffix), little-endian.
  HRSRC table = FindResourceW(module_, MAKEINTRESOURCEW(7), u"TABLEDATA");
  ASSERT_NE(table, nullptr);
  const unsigned char inline_bytes[] = {'A', 'B', 0x02, 0x01, 0x06, 0x05, 0x04, 0x03};
  ASSERT_EQ(SizeofResource(module_, table), sizeof(inline_bytes));
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(module_, table)), inline_bytes, sizeof(inline_bytes)), 0);

  // A handle that is not one of this module's resources is refused.
  EXPECT_EQ(SizeofResource(module_, reinterpret_cast<HRSRC>(const_cast<std::string*>(&expected))), 0u);
  EXPECT_EQ(LoadResource(module_, nullptr), nullptr);
}

TEST_F(Loader, LoadStringCopiesAndCuts) {
  WCHAR buf[64];
  EXPECT_EQ(LoadStringW(module_, 17, buf, 64), 15);
  EXPECT_EQ(std::u16string(buf), u"Only in English");
  EXPECT_EQ(LoadStringW(module_, 17, buf, 5), 4);
  EXPECT_EQ(std::u16string(buf), u"Only");
  EXPECT_EQ(LoadStringW(module_, 18, buf, 64), 0);  // an empty entry of an existing block
  const WCHAR* direct = nullptr;
  EXPECT_EQ(LoadStringW(module_, 17, reinterpret_cast<LPWSTR>(&direct), 0), 15);
  EXPECT_EQ(std::u16string(direct, 15), u"Only in English");
  // The program's own table (null module).
  EXPECT_EQ(LoadStringW(nullptr, 1, buf, 64), 18);
  EXPECT_EQ(std::u16string(buf), u"Program string one");
}

TEST_F(Loader, VersionInformationOfAModuleFile) {
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeW(u"kqres_sample.dll", &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"kqres_sample.dll", 0, size, block.data()));

  void* p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &p, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, p, sizeof(fixed));
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00040000u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x00000012u);
  EXPECT_EQ(fixed.dwFileType, 2u);  // VFT_DLL

  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\CompanyName", &p, &len));
  EXPECT_EQ(len, 8u);  // "Veltrin" and its terminator, in characters
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(p)), u"Veltrin");

  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &p, &len));
  ASSERT_EQ(len, 4u);
  const auto* t = static_cast<const unsigned char*>(p);
  EXPECT_EQ(t[0] | (t[1] << 8), 0x409);
  EXPECT_EQ(t[2] | (t[3] << 8), 1200);

  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\NoSuchValue", &p, &len));
}

TEST_F(Loader, VersionInformationFailures) {
  DWORD handle = 0;
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Windows\\System32\\missing.dll", &handle), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  root_.WriteFile("Windows/System32/plain.dll", "not a module at all");
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Windows\\System32\\plain.dll", &handle), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);

  // A truncated module file: its section table lies past the end.
  std::string head;
  {
    std::ifstream in(KQ_SAMPLE_MODULE, std::ios::binary);
    head.resize(200);
    in.read(head.data(), 200);
  }
  root_.WriteFile("Windows/System32/cut.dll", head);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Windows\\System32\\cut.dll", &handle), 0u);
}

// A module file made by hand: an ELF header, the resource section and the section-name table,
// then the section headers. `claimed` is the size the resource section's header gives (its real
// bytes by default).
std::string ModuleFile(const std::string& section, std::uint64_t claimed = ~std::uint64_t{0}) {
  auto put = [](std::string& s, std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) s.push_back(static_cast<char>(v >> (8 * k)));
  };
  const std::string names("\0.shstrtab\0.kqrsrc\0", 19);
  const std::uint64_t sectionAt = 64, namesAt = sectionAt + section.size(), headersAt = namesAt + names.size();
  std::string f(
      "\x7F"
      "ELF\x02\x01\x01",
      7);
  f.resize(16, '\0');
  put(f, 3, 2);          // e_type: shared object
  put(f, 62, 2);         // e_machine: x86-64
  put(f, 1, 4);          // e_version
  put(f, 0, 8);          // e_entry
  put(f, 0, 8);          // e_phoff
  put(f, headersAt, 8);  // e_shoff
  put(f, 0, 4);          // e_flags
  put(f, 64, 2);         // e_ehsize
  put(f, 56, 2);         // e_phentsize
  put(f, 0, 2);          // e_phnum
  put(f, 64, 2);         // e_shentsize
  put(f, 3, 2);          // e_shnum
  put(f, 1, 2);          // e_shstrndx
  f += section + names;
  auto header = [&](std::uint32_t name, std::uint32_t type, std::uint64_t at, std::uint64_t size) {
    put(f, name, 4);
    put(f, type, 4);
    put(f, 0, 8);  // flags
    put(f, 0, 8);  // address
    put(f, at, 8);
    put(f, size, 8);
    put(f, 0, 4);  // link
    put(f, 0, 4);  // info
    put(f, 1, 8);  // alignment
    put(f, 0, 8);  // entry size
  };
  header(0, 0, 0, 0);
  header(1, 3, namesAt, names.size());                                                // .shstrtab
  header(11, 1, sectionAt, claimed == ~std::uint64_t{0} ? section.size() : claimed);  // .kqrsrc
  return f;
}

// One resource blob holding a version resource (type 16, id 1, US English) of these bytes.
std::string VersionBlob(const std::string& resource) {
  auto put = [](std::string& s, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(v >> (8 * k)));
  };
  const std::uint32_t dataAt = 16 + 32;
  const std::uint32_t size = (dataAt + static_cast<std::uint32_t>(resource.size()) + 7) & ~7u;
  std::string b = "KQRS";
  put(b, 1);
  put(b, size);
  put(b, 1);
  for (std::uint32_t v : {16u, 0u, 1u, 0u, 0x409u, dataAt, static_cast<std::uint32_t>(resource.size()), 0u}) put(b, v);
  b += resource;
  b.resize(size, '\0');
  return b;
}

// A version resource whose root says 1,024 bytes while it holds 40: a query that trusted the root
// would hand back a value lying past the caller's 40-byte buffer.
TEST_F(Loader, AVersionBlockThatClaimsMoreThanItHoldsIsRefused) {
  std::string root;
  for (int v : {0x00, 0x04, 52, 0, 0, 0}) root.push_back(static_cast<char>(v));  // 1,024 bytes, a 52-byte value
  for (char c : std::string("VS_VERSION_INFO")) root += std::string{c, '\0'};
  root += std::string("\0\0\0\0", 4);  // the key's terminator and the padding to 40
  ASSERT_EQ(root.size(), 40u);
  root_.WriteFile("Windows/System32/claims.dll", ModuleFile(VersionBlob(root)));
  DWORD handle = 0;
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Windows\\System32\\claims.dll", &handle), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  std::vector<unsigned char> block(40);
  EXPECT_FALSE(GetFileVersionInfoW(u"C:\\Windows\\System32\\claims.dll", 0, 40, block.data()));

  // The same resource with a root that tells the truth is read.
  root[0] = 40;
  root[1] = 0;
  root[2] = 0;  // no value: it would not fit
  root_.WriteFile("Windows/System32/honest.dll", ModuleFile(VersionBlob(root)));
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Windows\\System32\\honest.dll", &handle), 40u);
}

// One blob of `count` entries, each of type id 0 named by the name at `typeAt(k)` (an offset into
// `names`, which follows the entries), name id k + 1, no data.
std::string NamedBlob(std::uint32_t count, const std::string& names,
                      const std::function<std::uint32_t(std::uint32_t)>& typeAt) {
  auto put = [](std::string& s, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(v >> (8 * k)));
  };
  const std::uint32_t head = 16 + 32 * count;
  const std::uint32_t size = (head + static_cast<std::uint32_t>(names.size()) + 7) & ~7u;
  std::string b = "KQRS";
  put(b, 1);
  put(b, size);
  put(b, count);
  for (std::uint32_t k = 0; k < count; ++k)
    for (std::uint32_t v : {0u, head + typeAt(k), k + 1, 0u, 0x409u, head, 0u, 0u}) put(b, v);
  b += names;
  b.resize(size, '\0');
  return b;
}

// 8,000 resources naming one type name of 128K characters (a 518 KB module): the name is read
// once and shared, and the version calls find no version resource in a moment. Names that overlap
// one another (each entry naming the same long name one character further in) would hold more
// characters than the section has bytes: the blob is refused there.
TEST_F(Loader, RepeatedResourceNamesAreReadOnceAndSharedAndOverlappingOnesAreRefused) {
  std::string name;
  for (int k = 0; k < 128 * 1024; ++k) name += "A";
  name = [&] {
    std::string utf16;
    for (char c : name) utf16 += std::string{c, '\0'};
    return utf16 + std::string(2, '\0');
  }();
  const std::string shared = ModuleFile(NamedBlob(8000, name, [](std::uint32_t) { return 0u; }));
  EXPECT_GT(shared.size(), 500'000u);
  root_.WriteFile("Windows/System32/shared.dll", shared);
  const auto set = kq::loader::detail::ReadModuleResources(root_.path() / "Windows/System32/shared.dll");
  ASSERT_TRUE(set && *set);
  ASSERT_EQ((*set)->entries.size(), 8000u);
  EXPECT_EQ((*set)->names.size(), 1u);
  EXPECT_EQ((*set)->entries.back().typeName.size(), 128u * 1024);
  EXPECT_EQ((*set)->entries.back().typeName.data(), (*set)->entries.front().typeName.data());
  DWORD handle = 0;
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Windows\\System32\\shared.dll", &handle), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);

  root_.WriteFile("Windows/System32/overlapping.dll",
                  ModuleFile(NamedBlob(8000, name, [](std::uint32_t k) { return 2 * k; })));
  const auto refused = kq::loader::detail::ReadModuleResources(root_.path() / "Windows/System32/overlapping.dll");
  ASSERT_TRUE(refused && *refused);
  EXPECT_LT((*refused)->entries.size(), 8u);
}

// A 368-byte module file whose resource section claims a gigabyte: the loader looks at the file's
// length before it asks for memory, and finds no resources.
TEST_F(Loader, AResourceSectionLargerThanItsFileClaimsNoMemory) {
  const std::string file = ModuleFile(std::string(93, '\0'), std::uint64_t{1} << 30);
  ASSERT_EQ(file.size(), 368u);
  root_.WriteFile("Windows/System32/huge.dll", file);
  DWORD handle = 0, size = 1;
  const std::size_t largest = kq::platform_test::LargestAllocation(
      [&] { size = GetFileVersionInfoSizeW(u"C:\\Windows\\System32\\huge.dll", &handle); });
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_LT(largest, std::size_t{1} << 20);
}

TEST(VersionQuery, MalformedBlocksAreRefused) {
  void* p = nullptr;
  UINT len = 0;
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"length below the header", {4, 0, 0, 0, 0, 0, 0, 0}},
      {"key without terminator", {12, 0, 0, 0, 0, 0, 'V', 0, 'S', 0, '_', 0}},
      {"value longer than the node", {16, 0, 52, 0, 0, 0, 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> b = c.bytes;
    b.resize(64, 0xEE);  // bytes past the block's own length must not be read as part of it
    EXPECT_FALSE(VerQueryValueW(b.data(), u"\\", &p, &len));
  }
}

}  // namespace

namespace {

// Little-endian reads of a dialog template, for the layout test below.
struct TemplateReader {
  const unsigned char* p;
  std::size_t at = 0;
  std::uint32_t U16() {
    std::uint32_t v = p[at] | (p[at + 1] << 8);
    at += 2;
    return v;
  }
  std::uint32_t U32() {
    std::uint32_t lo = U16();
    return lo | (U16() << 16);
  }
  std::u16string Text() {
    std::u16string s;
    while (std::uint32_t c = U16()) s += static_cast<char16_t>(c);
    return s;
  }
  void Align4() { at = (at + 3) & ~std::size_t{3}; }
};

TEST_F(Loader, DialogTemplateKeepsTheExtendedLayout) {
  HRSRC res = FindResourceExW(module_, RT_DIALOG, MAKEINTRESOURCEW(129), 1033);
  ASSERT_NE(res, nullptr);
  ASSERT_EQ(SizeofResource(module_, res), 356u);
  TemplateReader r{static_cast<const unsigned char*>(LoadResource(module_, res))};
  EXPECT_EQ(r.U16(), 1u);           // version
  EXPECT_EQ(r.U16(), 0xFFFFu);      // extended signature
  EXPECT_EQ(r.U32(), 0u);           // help id
  EXPECT_EQ(r.U32(), 0u);           // extended style
  EXPECT_EQ(r.U32(), 0x80C800C0u);  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
  EXPECT_EQ(r.U16(), 5u);
  EXPECT_EQ(r.U16(), 0u);
  EXPECT_EQ(r.U16(), 0u);
  EXPECT_EQ(r.U16(), 210u);
  EXPECT_EQ(r.U16(), 65u);
  EXPECT_EQ(r.U16(), 0u);  // no menu
  EXPECT_EQ(r.U16(), 0u);  // the standard dialog class
  EXPECT_EQ(r.Text(), u"Veltrin KQ Printer");
  EXPECT_EQ(r.U16(), 9u);       // points
  EXPECT_EQ(r.U16(), 0u);       // weight
  EXPECT_EQ(r.p[r.at], 0);      // italic
  EXPECT_EQ(r.p[r.at + 1], 1);  // character set
  r.at += 2;
  EXPECT_EQ(r.Text(), u"MS Shell Dlg");

  struct Item {
    std::uint32_t style, id;
    int x, y, cx, cy;
    std::uint32_t classOrdinal;  // 0: a class name follows
    const char16_t* className;
    std::uint32_t titleOrdinal;  // 0: a title text follows
    const char16_t* title;
  } items[] = {
      {0x50000003u, 0xFFFFFFFFu, 17, 15, 20, 20, 0x82, nullptr, 130, nullptr},
      {0x50020000u, 1000, 55, 17, 137, 17, 0x82, nullptr, 0, u"Missing KQQuick Dll module."},
      {0x50010001u, 1, 75, 44, 58, 14, 0x80, nullptr, 0, u"OK"},
      {0x50800000u, 1001, 7, 7, 100, 8, 0, u"msctls_progress32", 0, u""},
      {0x50010080u, 1002, 7, 30, 40, 12, 0x81, nullptr, 0, u""},
  };
  for (const auto& it : items) {
    SCOPED_TRACE(it.id);
    r.Align4();
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), it.style);
    EXPECT_EQ(r.U16(), static_cast<std::uint32_t>(it.x));
    EXPECT_EQ(r.U16(), static_cast<std::uint32_t>(it.y));
    EXPECT_EQ(r.U16(), static_cast<std::uint32_t>(it.cx));
    EXPECT_EQ(r.U16(), static_cast<std::uint32_t>(it.cy));
    EXPECT_EQ(r.U32(), it.id);
    if (it.classOrdinal) {
      EXPECT_EQ(r.U16(), 0xFFFFu);
      EXPECT_EQ(r.U16(), it.classOrdinal);
    } else {
      EXPECT_EQ(r.Text(), it.className);
    }
    if (it.titleOrdinal) {
      EXPECT_EQ(r.U16(), 0xFFFFu);
      EXPECT_EQ(r.U16(), it.titleOrdinal);
    } else {
      EXPECT_EQ(r.Text(), it.title);
    }
    EXPECT_EQ(r.U16(), 0u);  // no creation data
  }
  EXPECT_EQ(r.at, 356u);
}

}  // namespace
