/*
 * Drives the registry calls against a temporary host root and checks their status codes, sizes and
 * stored data. The fixture supplies that root and a helper that makes keys; the tests then set,
 * query, enumerate and delete through the handles it returns. Two tests write the hive's JSON file
 * by hand instead, to get contents the calls would not produce, and then read it through the same
 * calls. Handles are closed by the tests themselves, since the fixture keeps no list of them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "testkit/hostroot.h"

namespace {

DWORD Dword(DWORD v) { return v; }

// The test framework builds a new fixture for each test, so root_ is made anew and keys of one
// test are not carried into the next through it.
class Registry : public ::testing::Test {
 protected:
  // Makes the missing keys along the path or opens the one already there, and accepts either,
  // since the disposition is not looked at. A failure is recorded but does not stop the test. The
  // caller owns the handle and has to close it.
  HKEY Create(HKEY parent, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY k = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, sam, nullptr, &k, &disposition), ERROR_SUCCESS);
    return k;
  }
  kq::testkit::TempHostRoot root_;
};

TEST_F(Registry, ValuesRoundTripWithTheTwoCallProtocol) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\Test");
  ASSERT_NE(k, nullptr);
  DWORD v = Dword(2052);
  ASSERT_EQ(RegSetValueExW(k, u"SetupLangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  const char16_t text[] = u"hello";
  ASSERT_EQ(RegSetValueExW(k, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)), ERROR_SUCCESS);

  // First call of the two: with no buffer given, the query succeeds and reports the type and the
  // size in bytes. Five characters and a terminator of two bytes each make 12.
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(k, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 12u);  // five characters and the terminator
  // A buffer that is too small gives an error, but the size still comes back as the 12 bytes
  // needed, so a caller can retry. It has its own size variable so that `size` keeps the 12 for
  // the real read below.
  BYTE small[4];
  DWORD smallSize = sizeof(small);
  EXPECT_EQ(RegQueryValueExW(k, u"Name", nullptr, &type, small, &smallSize), ERROR_MORE_DATA);
  EXPECT_EQ(smallSize, 12u);
  std::vector<BYTE> buf(size);
  ASSERT_EQ(RegQueryValueExW(k, u"name", nullptr, &type, buf.data(), &size), ERROR_SUCCESS);  // any case
  EXPECT_EQ(std::memcmp(buf.data(), text, sizeof(text)), 0);

  DWORD got = 0;
  size = sizeof(got);
  ASSERT_EQ(RegQueryValueExW(k, u"SetupLangID", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(got, 2052u);

  EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A buffer without a size cannot be filled within bounds, so the call refuses it.
  EXPECT_EQ(RegQueryValueExW(k, u"Name", nullptr, &type, buf.data(), nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(Registry, ThirtyTwoBitViewIsKeptApart) {
  // The value 4 goes into the 64-bit view; the steps below put 17 under the same path in the
  // 32-bit view, so a mix-up shows in the number read.
  HKEY k64 = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", KEY_ALL_ACCESS | KEY_WOW64_64KEY);
  DWORD v = 4;
  ASSERT_EQ(RegSetValueExW(k64, u"SetupLangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k64);

  HKEY k32 = nullptr;
  // Opening does not create, so the path made in the other view must not be found here.
  EXPECT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", 0, KEY_READ | KEY_WOW64_32KEY, &k32),
      ERROR_FILE_NOT_FOUND);

  // Creating the key in this view starts it empty: the value from the 64-bit view does not show
  // through.
  k32 = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  DWORD size = 4, got = 0;
  EXPECT_EQ(RegQueryValueExW(k32, u"SetupLangID", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size),
            ERROR_FILE_NOT_FOUND);
  v = 17;
  ASSERT_EQ(RegSetValueExW(k32, u"SetupLangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k32);

  // Each view keeps its own value.
  HKEY again = nullptr;
  // No view flag is given here, and 4 is expected below: the plain open reaches the 64-bit view.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", 0, KEY_READ, &again),
            ERROR_SUCCESS);
  size = 4;
  ASSERT_EQ(RegQueryValueExW(again, u"SetupLangID", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(got, 4u);
  RegCloseKey(again);
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", 0, KEY_READ | KEY_WOW64_32KEY, &again),
      ERROR_SUCCESS);
  size = 4;
  ASSERT_EQ(RegQueryValueExW(again, u"SetupLangID", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(got, 17u);
  RegCloseKey(again);
}

TEST_F(Registry, EnumerationKeepsNamesAsCreated) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Enum");
  // The subkeys are made out of alphabetical order, so the order of enumeration can be told from
  // the order of creation.
  for (const char16_t* sub : {u"beta", u"Alpha", u"gamma"}) RegCloseKey(Create(k, sub));
  DWORD one = 1;
  for (const char16_t* name : {u"Zeta", u"eta", u"Theta"})
    ASSERT_EQ(RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);

  std::vector<std::u16string> keys, values;
  for (DWORD i = 0;; ++i) {
    WCHAR name[32];
    // Goes in as the room in characters and comes back as the name's length without its
    // terminator, so it must be set again for each call.
    DWORD n = 32;
    LSTATUS rc = RegEnumKeyExW(k, i, name, &n, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    keys.emplace_back(name, n);
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[32];
    DWORD n = 32, type = 0, data = 0, size = 4;
    LSTATUS rc = RegEnumValueW(k, i, name, &n, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    values.emplace_back(name, n);
  }
  // Subkeys come sorted without regard to case, so "Alpha" precedes "beta" though it was made
  // later. Values are not sorted: they come in the order they were set.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"Zeta", u"eta", u"Theta"}));

  // Index 0 is "Alpha", which needs five characters and a terminator; three are too few.
  WCHAR tiny[3];
  DWORD n = 3;
  EXPECT_EQ(RegEnumKeyExW(k, 0, tiny, &n, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // Name lengths are counted in characters without the terminator, the data length in bytes: a
  // DWORD gives 4.
  DWORD subKeys = 0, longestKey = 0, valueCount = 0, longestName = 0, longestData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &valueCount, &longestName,
                             &longestData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(longestKey, 5u);  // "Alpha", "gamma"
  EXPECT_EQ(valueCount, 3u);
  EXPECT_EQ(longestName, 5u);  // "Theta"
  EXPECT_EQ(longestData, 4u);
  RegCloseKey(k);
}

// Names are the same without regard to the case of a-z and of the Latin-1 letters; a value set
// again under another case keeps the name it was made with.
// A DWORD value asked for by name: the status the query gives, and the data (0 when none).
struct ValueCase {
  const char16_t* name;
  LSTATUS status;
  DWORD data;
};

// Taking the array by reference lets N follow from the table, so a new case needs no count
// changed.
template <std::size_t N>
void ExpectValues(HKEY k, const ValueCase (&cases)[N]) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    // Starts at 0 so that a query that finds nothing can be compared with the 0 its case states; a
    // failing call must leave the data alone.
    DWORD data = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(k, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size), c.status);
    EXPECT_EQ(data, c.data);
  }
}

TEST_F(Registry, NamesMatchWithoutRegardToCaseAndKeepTheirFirstSpelling) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Caf\u00e9");
  RegCloseKey(Create(HKEY_CURRENT_USER, u"SOFTWARE\\CAF\u00c9\\\u00dcber"));  // the same key as above, then a new one
  DWORD one = 1, two = 2;
  // Both calls name one value: the second replaces the data 1 by 2 and leaves the first spelling.
  // The sharp s is the same character in both, having no capital in Latin-1.
  ASSERT_EQ(RegSetValueExW(k, u"Gr\u00f6\u00dfe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"GR\u00d6\u00dfE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4), ERROR_SUCCESS);
  // The division sign U+00F7 and the multiplication sign U+00D7 lie 0x20 apart, just as the small
  // and capital letters around them do. Folding the whole range by that offset would make them one
  // name.
  ASSERT_EQ(RegSetValueExW(k, u"a\u00f7b", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  const ValueCase cases[] = {
      {u"gr\u00f6\u00dfe", ERROR_SUCCESS, 2},   {u"GR\u00d6\u00dfE", ERROR_SUCCESS, 2}, {u"A\u00f7B", ERROR_SUCCESS, 1},
      {u"a\u00d7b", ERROR_FILE_NOT_FOUND, 0},  // the multiplication sign is not the division sign's capital
      {u"gro\u00dfe", ERROR_FILE_NOT_FOUND, 0},
  };
  ExpectValues(k, cases);
  WCHAR name[16];
  DWORD n = 16;
  ASSERT_EQ(RegEnumValueW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, n), u"Gr\u00f6\u00dfe");
  n = 16;
  ASSERT_EQ(RegEnumKeyExW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, n), u"\u00dcber");
  // A single subkey shows that the path in capitals reached the existing key and added one key to
  // it.
  EXPECT_EQ(RegEnumKeyExW(k, 1, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(k);
  HKEY parent = nullptr;
  // The parent was first made as "Software" and is opened here in small letters; its first subkey
  // still has the spelling it was created with.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &parent), ERROR_SUCCESS);
  n = 16;
  ASSERT_EQ(RegEnumKeyExW(parent, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, n), u"Caf\u00e9");
  RegCloseKey(parent);
}

// A key of many values: each is found by name in any case, the first made where two names differ
// only in case (a hand-made hive), and they enumerate in the order made, also after deletions.
TEST_F(Registry, AKeyOfManyValuesFindsEachByNameAndKeepsTheirOrder) {
  std::string values;
  for (int i = 0; i < 40; ++i) {
    char data[9];
    // The hive stores data as hex digits in byte order, lowest byte first: 30 becomes "1e000000".
    // Eight digits and the terminator fill the nine characters.
    std::snprintf(data, sizeof data, "%02x000000", i);  // the DWORD i
    values += "\"Value" + std::to_string(i) + "\": {\"type\": 4, \"data\": \"" + data + "\"}, ";
  }
  // Hex 63 is 99, so a lookup that took this later entry for "value30" would give 99 instead of
  // 30.
  values += R"("VALUE30": {"type": 4, "data": "63000000"})";  // the same name as Value30 but for case
  root_.WriteFile("registry/HKLM.json", R"({"keys": {"SOFTWARE": {"keys": {"Many": {"keys": {}, "values": {)" + values +
                                            R"(}}}, "values": {}}}, "values": {}})");
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Many", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  // The deletions leave gaps at 3 and 20, which shift later values down. Value21 moves from index
  // 21 to 19, and Value39 to 37.
  ASSERT_EQ(RegDeleteValueW(k, u"value3"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(k, u"VALUE20"), ERROR_SUCCESS);
  const DWORD seventy = 70;
  // Found under another case, so Value39 is changed in place: it keeps its name and position and
  // now holds 70.
  ASSERT_EQ(RegSetValueExW(k, u"vALUE39", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seventy), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"Extra", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seventy), 4), ERROR_SUCCESS);
  const ValueCase cases[] = {
      {u"Value0", ERROR_SUCCESS, 0},   {u"VALUE21", ERROR_SUCCESS, 21},       {u"value30", ERROR_SUCCESS, 30},
      {u"Value39", ERROR_SUCCESS, 70}, {u"value3", ERROR_FILE_NOT_FOUND, 0},  {u"Value20", ERROR_FILE_NOT_FOUND, 0},
      {u"EXTRA", ERROR_SUCCESS, 70},   {u"Value40", ERROR_FILE_NOT_FOUND, 0},
  };
  ExpectValues(k, cases);
  const struct {
    DWORD index;
    const char16_t* name;
  } order[] = {{2, u"Value2"}, {3, u"Value4"}, {19, u"Value21"}, {37, u"Value39"}, {38, u"VALUE30"}, {39, u"Extra"}};
  for (const auto& o : order) {
    WCHAR name[16];
    DWORD n = 16;
    ASSERT_EQ(RegEnumValueW(k, o.index, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, n), o.name);
  }
  // The hive had 41 values; two were deleted and one was added, so indexes 0 to 39 are in use and
  // 40 is past the end.
  WCHAR name[16];
  DWORD n = 16;
  EXPECT_EQ(RegEnumValueW(k, 40, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(k);
}

TEST_F(Registry, DeletionAndStaleHandles) {
  HKEY parent = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del");
  HKEY child = Create(parent, u"Child");
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(child, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del"), ERROR_ACCESS_DENIED);  // it has a subkey
  EXPECT_EQ(RegDeleteValueW(child, u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(child, u"V"), ERROR_FILE_NOT_FOUND);
  // The key goes while `child` is still open on it. That handle stays a known one, but reads and
  // writes through it report the key as deleted rather than making it again.
  EXPECT_EQ(RegDeleteKeyW(parent, u"child"), ERROR_SUCCESS);
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(child, u"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExW(child, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_KEY_DELETED);
  RegCloseKey(child);
  // The first close ends the handle even though its key was gone, so a second close finds no such
  // handle.
  EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
  RegCloseKey(parent);
}

TEST_F(Registry, AccessRightsAndBadArguments) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro"));
  HKEY ro = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro", 0, KEY_READ, &ro), ERROR_SUCCESS);
  DWORD one = 1;
  // The rights come from the open, not from the key: KEY_READ allows neither setting a value nor
  // making a subkey.
  EXPECT_EQ(RegSetValueExW(ro, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(ro, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(ro);

  // A number that no open or create call returned, to show that handles are looked up rather than
  // followed as pointers.
  auto bogus = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x4242));
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(bogus, u"V", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, CorruptStoreIsReportedNotTrusted) {
  root_.WriteFile("registry/HKLM.json", "{\"keys\": {\"SOFTWARE\": trunc");
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
  // The same root is used on without a restart, so the next open has to notice the new file
  // instead of keeping the earlier error.
  root_.WriteFile("registry/HKLM.json", "{\"keys\": {\"SOFTWARE\": {\"keys\": {}, \"values\": {}}}, \"values\": {}}");
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k), ERROR_SUCCESS);  // mended by hand
  // A value of the wrong shape damages the store: the open key's calls and new opens both fail.
  root_.WriteFile("registry/HKLM.json",
                  "{\"keys\": {\"SOFTWARE\": {\"keys\": {}, \"values\": {\"V\": {\"type\": 4, \"data\": \"zz\"}}}}, "
                  "\"values\": {}}");
  // "zz" is not hex data, so the JSON parses but the hive's shape is wrong. The handle was opened
  // while the file was whole and still must not be served from what was read then.
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"V", nullptr, nullptr, nullptr, &size), ERROR_REGISTRY_CORRUPT);
  RegCloseKey(k);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
}

}  // namespace
