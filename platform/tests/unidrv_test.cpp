// Component objects, folders and temporary names, page images and the driver host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/host.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "platform/unidrv.h"
#include "testkit/hostroot.h"

namespace {

namespace fs = std::filesystem;

TEST(Com, GuidTextsRoundTrip) {
  EXPECT_EQ(kq::com::GuidText(IID_IPrintOemUni2), "{B91220AC-15CC-4E7A-A21E-9591F34D6F6C}");
  GUID g{};
  ASSERT_TRUE(kq::com::ParseGuid("{6d6abf26-9f38-11d1-882a-00c04fb961ec}", g));
  EXPECT_EQ(kq::com::GuidText(g), "{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
  ASSERT_TRUE(kq::com::ParseGuid("D67EBBF1-78BF-11D1-9480-00A0C90640B8", g));
  EXPECT_TRUE(g == IID_IPrintOemDriverUni);
  for (const char* bad : {"", "{}", "{6D6ABF26-9F38-11D1-882A-00C04FB961E}", "6D6ABF26x9F38-11D1-882A-00C04FB961EC",
                          "{6D6ABF26-9F38-11D1-882A-00C04FB961EG}", "{6D6ABF26-9F38-11D1-882A-00C04FB961EC"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(kq::com::ParseGuid(bad, g));
  }
  EXPECT_EQ(HRESULT_CODE(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), 5u);
  EXPECT_EQ(HRESULT_FACILITY(E_OUTOFMEMORY), 7u);
  EXPECT_EQ(MAKE_HRESULT(1, 4, 0x111), CLASS_E_CLASSNOTAVAILABLE);
}

TEST(ShellFolders, FoldersAttributesAndTemporaryNames) {
  kq::testkit::TempHostRoot root;
  WCHAR path[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  const std::u16string local(path);
  EXPECT_EQ(local, u"C:\\Users\\" + kq::spooler::CurrentUser() + u"\\AppData\\Local");
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7777, nullptr, 0, path), E_INVALIDARG);

  const std::u16string folder = local + u"\\Maker";
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW((local + u"\\No\\Parent").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);

  WCHAR a[MAX_PATH] = {}, b[MAX_PATH] = {};
  const UINT na = GetTempFileNameW(folder.c_str(), u"VLQX", 0, a);
  const UINT nb = GetTempFileNameW(folder.c_str(), u"VLQ", 0, b);
  ASSERT_NE(na, 0u);
  ASSERT_NE(nb, 0u);
  EXPECT_NE(std::u16string(a), std::u16string(b));
  EXPECT_EQ(std::u16string(a).rfind(folder + u"\\VLQ", 0), 0u);
  EXPECT_EQ(std::u16string(a).substr(std::u16string(a).size() - 4), u".TMP");
  EXPECT_EQ(GetFileAttributesW(a), FILE_ATTRIBUTE_ARCHIVE) << "the file exists, empty";
  EXPECT_EQ(fs::file_size(kq::host::MapPath(std::u16string_view(a))), 0u);
  EXPECT_EQ(GetFileAttributesA("C:\\Windows"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetTempFileNameW((local + u"\\Missing").c_str(), u"VLQ", 0, a), 0u);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetTempFileNameW(folder.c_str(), u"VLQ", 0x1A2B, a), 0x1A2Bu);
  EXPECT_EQ(std::u16string(a), folder + u"\\VLQ1A2B.TMP");
}

TEST(ShellFolders, AdministratorsAreTheListedUsersWhoMayWriteTheMachinesAreas) {
  kq::testkit::TempHostRoot root;
  EXPECT_TRUE(IsUserAnAdmin()) << "a machine without a list: every user";
  kq::shell::SetAdministrators({u"operator", kq::spooler::CurrentUser()});
  EXPECT_TRUE(IsUserAnAdmin());
  kq::shell::SetAdministrators({u"operator"});
  EXPECT_FALSE(IsUserAnAdmin());
  kq::shell::SetAdministrators({});
  EXPECT_FALSE(IsUserAnAdmin()) << "an empty list: nobody";
  kq::shell::ClearAdministrators();
  EXPECT_TRUE(IsUserAnAdmin());
  // A system directory the process cannot write (the file system's own rule; the superuser
  // writes everywhere, so there the check has nothing to refuse).
  if (::geteuid() != 0) {
    const fs::path system = root.path() / "Windows" / "System32";
    fs::create_directories(system);
    fs::permissions(system, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(IsUserAnAdmin());
    fs::permissions(system, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(IsUserAnAdmin());
  }
}

TEST(PageImages, PngRoundTripAndDamagedFiles) {
  kq::testkit::TempHostRoot root;
  kq::unidrv::PageImage image;
  image.width = 3;
  image.height = 2;
  image.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  const fs::path file = root.path() / "page.png";
  ASSERT_TRUE(kq::unidrv::SavePng(file, image));
  kq::unidrv::PageImage back;
  std::string error;
  ASSERT_TRUE(kq::unidrv::LoadPng(file, back, &error)) << error;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.rgb, image.rgb);

  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (std::size_t cut : {std::size_t{0}, std::size_t{8}, std::size_t{30}, bytes.size() - 20}) {
    SCOPED_TRACE(cut);
    std::ofstream(root.path() / "cut.png", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
    EXPECT_FALSE(kq::unidrv::LoadPng(root.path() / "cut.png", back, &error));
  }
  EXPECT_FALSE(kq::unidrv::LoadPng(root.path() / "missing.png", back, &error));
  kq::unidrv::PageImage wrong = image;
  wrong.rgb.pop_back();
  EXPECT_FALSE(kq::unidrv::SavePng(root.path() / "wrong.png", wrong));
}

TEST(DriverHost, AModuleThatCannotBeLoadedOrHasNoFactoryFailsTheJob) {
  kq::testkit::TempHostRoot root;
  kq::unidrv::JobScript script;
  script.queue = u"none";
  const kq::unidrv::JobResult missing = kq::unidrv::RunJob({u"C:\\nowhere\\plugin.dll", IID_IUnknown}, script);
  EXPECT_TRUE(FAILED(missing.hr));
  EXPECT_TRUE(missing.calls.empty());
  auto refuse = [](REFCLSID, REFIID, void** out) -> HRESULT {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  };
  const kq::unidrv::JobResult refused = kq::unidrv::RunJob({u"", IID_IUnknown, refuse}, script);
  EXPECT_EQ(refused.hr, CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
