// Component objects, folders and temporary names, page images and the driver host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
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

// Parsing takes either letter case and does without the braces; the text written back is upper
// case in braces.
TEST(Com, GuidTextsRoundTrip) {
  EXPECT_EQ(kq::com::GuidText(IID_IPrintOemUni2), "{B91220AC-15CC-4E7A-A21E-9591F34D6F6C}");
  GUID g{};
  ASSERT_TRUE(kq::com::ParseGuid("{6d6abf26-9f38-11d1-882a-00c04fb961ec}", g));
  EXPECT_EQ(kq::com::GuidText(g), "{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
  ASSERT_TRUE(kq::com::ParseGuid("D67EBBF1-78BF-11D1-9480-00A0C90640B8", g));
  EXPECT_TRUE(g == IID_IPrintOemDriverUni);
  // In order: nothing, empty braces, a last group one digit short, an x in place of a hyphen, a G
  // that is no hex digit, and a missing closing brace.
  for (const char* bad : {"", "{}", "{6D6ABF26-9F38-11D1-882A-00C04FB961E}", "6D6ABF26x9F38-11D1-882A-00C04FB961EC",
                          "{6D6ABF26-9F38-11D1-882A-00C04FB961EG}", "{6D6ABF26-9F38-11D1-882A-00C04FB961EC"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(kq::com::ParseGuid(bad, g));
  }
  EXPECT_EQ(HRESULT_CODE(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), 5u);
  // E_OUTOFMEMORY is 0x8007000E; the facility is the 7 in its upper half.
  EXPECT_EQ(HRESULT_FACILITY(E_OUTOFMEMORY), 7u);
  // Severity 1 sets the top bit, and facility 4 with code 0x111 completes 0x80040111.
  EXPECT_EQ(MAKE_HRESULT(1, 4, 0x111), CLASS_E_CLASSNOTAVAILABLE);
}

TEST(ShellFolders, FoldersAttributesAndTemporaryNames) {
  kq::testkit::TempHostRoot root;
  WCHAR path[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  // Copied now, because the failing call below is handed the same buffer.
  const std::u16string local(path);
  EXPECT_EQ(local, u"C:\\Users\\" + kq::spooler::CurrentUser() + u"\\AppData\\Local");
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7777, nullptr, 0, path), E_INVALIDARG);

  const std::u16string folder = local + u"\\Maker";
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The error tells which part is missing: a path whose parent does not exist gives
  // ERROR_PATH_NOT_FOUND, while a missing last part gave ERROR_FILE_NOT_FOUND above.
  EXPECT_FALSE(CreateDirectoryW((local + u"\\No\\Parent").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);

  WCHAR a[MAX_PATH] = {}, b[MAX_PATH] = {};
  // A number of 0 asks the function to pick a free one and create the file. Three characters of
  // the prefix count, so VLQX and VLQ both give names that begin with VLQ.
  const UINT na = GetTempFileNameW(folder.c_str(), u"VLQX", 0, a);
  const UINT nb = GetTempFileNameW(folder.c_str(), u"VLQ", 0, b);
  ASSERT_NE(na, 0u);
  ASSERT_NE(nb, 0u);
  EXPECT_NE(std::u16string(a), std::u16string(b));
  // Searching backwards from position 0 can match only at the start, which makes this a
  // starts-with test.
  EXPECT_EQ(std::u16string(a).rfind(folder + u"\\VLQ", 0), 0u);
  EXPECT_EQ(std::u16string(a).substr(std::u16string(a).size() - 4), u".TMP");
  EXPECT_EQ(GetFileAttributesW(a), FILE_ATTRIBUTE_ARCHIVE) << "the file exists, empty";
  EXPECT_EQ(fs::file_size(kq::host::MapPath(std::u16string_view(a))), 0u);
  EXPECT_EQ(GetFileAttributesA("C:\\Windows"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetTempFileNameW((local + u"\\Missing").c_str(), u"VLQ", 0, a), 0u);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A number other than 0 is used as given, written in hex, and returned.
  EXPECT_EQ(GetTempFileNameW(folder.c_str(), u"VLQ", 0x1A2B, a), 0x1A2Bu);
  EXPECT_EQ(std::u16string(a), folder + u"\\VLQ1A2B.TMP");
}

TEST(ShellFolders, AdministratorsAreTheListedUsersWhoMayWriteTheMachinesAreas) {
  kq::testkit::TempHostRoot root;
  // No list and an empty list are opposites: without one everybody is an administrator, with an
  // empty one nobody is. That is why there is a separate ClearAdministrators.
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
    // With no list set, the answer now hangs on the directory's write bit alone.
    fs::permissions(system, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(IsUserAnAdmin());
    fs::permissions(system, fs::perms::owner_write, fs::perm_options::add);
    // The answer changes back with the bit, so it is worked out at each call and not remembered.
    EXPECT_TRUE(IsUserAnAdmin());
  }
}

TEST(PageImages, PngRoundTripAndDamagedFiles) {
  kq::testkit::TempHostRoot root;
  kq::unidrv::PageImage image;
  image.width = 3;
  image.height = 2;
  // Three bytes a pixel, so 3 * 2 * 3 = 18. The first row is pure red, green and blue, which would
  // expose swapped channels.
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
  // The cuts leave an empty file, the 8-byte PNG signature alone, a header chunk that stops inside
  // its checksum (it ends at byte 33), and a file without its 12-byte end chunk and the 8 bytes
  // before that.
  for (std::size_t cut : {std::size_t{0}, std::size_t{8}, std::size_t{30}, bytes.size() - 20}) {
    SCOPED_TRACE(cut);
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before LoadPng opens it. Opening it again truncates the previous cut.
    std::ofstream(root.path() / "cut.png", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
    EXPECT_FALSE(kq::unidrv::LoadPng(root.path() / "cut.png", back, &error));
  }
  EXPECT_FALSE(kq::unidrv::LoadPng(root.path() / "missing.png", back, &error));
  kq::unidrv::PageImage wrong = image;
  // 17 bytes no longer match 3 by 2 pixels, and SavePng must refuse the image.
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
  // With an empty module path, the job gets its class factory from this function, and the error it
  // returns must come back unchanged as the job's result.
  auto refuse = [](REFCLSID, REFIID, void** out) -> HRESULT {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  };
  const kq::unidrv::JobResult refused = kq::unidrv::RunJob({u"", IID_IUnknown, refuse}, script);
  EXPECT_EQ(refused.hr, CLASS_E_CLASSNOTAVAILABLE);
}

// A rendering plug-in that only looks at the job's settings: at the first band it notes the
// public DEVMODE's media type and what the host's services answer for three feature keywords.
class SettingsProbe final : public IPrintOemUni2 {
 public:
  struct Seen {
    DWORD mediaType = 0;
    DWORD fields = 0;
    std::string media, quality;
    HRESULT unknown = S_OK;      // a keyword the printer description has no feature for
    HRESULT shortBuffer = S_OK;  // a buffer of one byte
    DWORD needed = 0;
  };
  // Static, because the plug-in deletes itself at its last Release and the test looks at the
  // findings after the job.
  static Seen& Last() {
    static Seen seen;
    return seen;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = (iid == IID_IUnknown || iid == IID_IPrintOemUni2) ? this : nullptr;
    // The out pointer is already null at this point, so a caller that asked for an unknown
    // interface is not left with a stale one.
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  // The last Release gives back the host's services before the object deletes itself, so nothing
  // may touch the object after a return of 0.
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      if (services_) services_->Release();
      delete this;
    }
    return left;
  }
  HRESULT PublishDriverInterface(IUnknown* host) override {
    // A successful query hands over a reference, which is kept until the last Release.
    return host->QueryInterface(IID_IPrintOemDriverUni, reinterpret_cast<void**>(&services_));
  }
  HRESULT ImageProcessing(PDEVOBJ* pdev, BYTE*, BITMAPINFOHEADER*, BYTE*, DWORD, IPPARAMS*, BYTE** result) override {
    *result = nullptr;
    // Only the first call is noted, since later bands would repeat the answers; without the host's
    // services there is nothing to ask.
    if (noted_ || !services_) return S_OK;
    noted_ = true;
    Seen& seen = Last();
    // Starts from a fresh record so that a value left by the previous job cannot satisfy the test.
    seen = Seen{};
    seen.mediaType = pdev->pPublicDM->dmMediaType;
    seen.fields = pdev->pPublicDM->dmFields;
    seen.media = Setting(pdev, "MediaType");
    seen.quality = Setting(pdev, "Quality");
    char one[1];
    DWORD options = 0;
    // Both calls write the needed size to the same member. MediaType must come second, because the
    // test compares that size with the length of the media name.
    seen.unknown = services_->DrvGetDriverSetting(pdev, "Duplex", one, sizeof one, &seen.needed, &options);
    seen.shortBuffer = services_->DrvGetDriverSetting(pdev, "MediaType", one, sizeof one, &seen.needed, &options);
    return S_OK;
  }
  HRESULT GetInfo(DWORD, void*, DWORD, DWORD*) override { return S_OK; }
  HRESULT DevMode(DWORD, OEMDMPARAM* param) override {
    if (param) param->cbBufSize = 12;
    return S_OK;
  }
  HRESULT EnableDriver(DWORD, DWORD, DRVENABLEDATA*) override { return S_OK; }
  HRESULT DisableDriver() override { return S_OK; }
  HRESULT EnablePDEV(PDEVOBJ*, WCHAR*, ULONG, HSURF*, ULONG, GDIINFO*, ULONG, DEVINFO*, DRVENABLEDATA*,
                     PDEVOEM* pdevOem) override {
    *pdevOem = this;
    return S_OK;
  }
  HRESULT DisablePDEV(PDEVOBJ*) override { return S_OK; }
  HRESULT ResetPDEV(PDEVOBJ*, PDEVOBJ*) override { return S_OK; }
  HRESULT GetImplementedMethod(const char*) override { return S_FALSE; }
  HRESULT DriverDMS(void*, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT CommandCallback(PDEVOBJ*, DWORD, DWORD, DWORD*, INT* result) override {
    *result = 0;
    return S_OK;
  }
  // E_NOTIMPL from this hook and those below leaves the work to the host.
  HRESULT FilterGraphics(PDEVOBJ*, BYTE*, DWORD) override { return E_NOTIMPL; }
  HRESULT Compression(PDEVOBJ*, BYTE*, BYTE*, DWORD, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT HalftonePattern(PDEVOBJ*, BYTE*, DWORD, DWORD, DWORD, DWORD, void*, DWORD) override { return E_NOTIMPL; }
  HRESULT MemoryUsage(PDEVOBJ*, OEMMEMORYUSAGE*) override { return E_NOTIMPL; }
  HRESULT DownloadFontHeader(PDEVOBJ*, UNIFONTOBJ*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DownloadCharGlyph(PDEVOBJ*, UNIFONTOBJ*, HGLYPH, DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT TTDownloadMethod(PDEVOBJ*, UNIFONTOBJ*, DWORD*) override { return E_NOTIMPL; }
  HRESULT OutputCharStr(PDEVOBJ*, UNIFONTOBJ*, DWORD, DWORD, void*) override { return E_NOTIMPL; }
  HRESULT SendFontCmd(PDEVOBJ*, UNIFONTOBJ*, FINVOCATION*) override { return E_NOTIMPL; }
  HRESULT TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                          MIX) override {
    return E_NOTIMPL;
  }
  HRESULT TTYGetInfo(PDEVOBJ*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT WritePrinter(PDEVOBJ*, void*, DWORD, DWORD*) override { return E_NOTIMPL; }

 private:
  // Needs services_, which ImageProcessing checks before calling. A failed query becomes a text no
  // option uses, so a mismatch reads clearly in the test output.
  std::string Setting(PDEVOBJ* pdev, const char* feature) {
    char buffer[64] = {};
    DWORD needed = 0, options = 0;
    return SUCCEEDED(services_->DrvGetDriverSetting(pdev, feature, buffer, sizeof buffer, &needed, &options))
               ? std::string(buffer)
               : "(none)";
  }
  // Private, so that only Release can end the object's life; a local or a delete from outside will
  // not compile.
  ~SettingsProbe() = default;
  IPrintOemDriverUni* services_ = nullptr;
  bool noted_ = false;
  // Starts at 1 for the caller of CreateInstance, who gets the pointer without a further AddRef.
  ULONG refs_ = 1;
};

// The universal driver's own settings of a job, as its sheet left them, reach the rendering
// plug-in: the media type in the public DEVMODE (the description's media types from DMMEDIA_USER
// on) and each feature's option through DrvGetDriverSetting; without any, the defaults.
TEST(DriverHost, TheJobsMediaTypeAndQualityReachTheRenderingPlugin) {
  kq::testkit::TempHostRoot root;
  ASSERT_TRUE(kq::spooler::AddQueue({.name = u"Probe", .driver = u"Probe driver", .port = u"FILE:"}));
  auto probe = [](REFCLSID, REFIID, void** out) -> HRESULT {
    // One static factory serves all jobs. Its counts are constant because it is never deleted.
    struct Factory final : IClassFactory {
      HRESULT QueryInterface(REFIID, void** o) override {
        *o = this;
        return S_OK;
      }
      ULONG AddRef() override { return 1; }
      ULONG Release() override { return 1; }
      HRESULT CreateInstance(IUnknown*, REFIID, void** o) override {
        *o = new SettingsProbe;  // one per job, deleted at its last Release
        return S_OK;
      }
      HRESULT LockServer(BOOL) override { return S_OK; }
    };
    static Factory factory;
    *out = &factory;
    return S_OK;
  };
  struct Case {
    const char* what;
    LONG media, quality;  // the options picked (-1: the sheet left no items)
    DWORD mediaType;
    const char* mediaName;
    const char* qualityName;
  };
  // The media type is 256 plus the option's index: polyester is option 2, so 258. Without any
  // items the first option applies, giving 256 and Cotton.
  const Case cases[] = {{"the defaults", -1, -1, 256, "Cotton", "Normal"},
                        {"polyester at the best quality", 2, 2, 258, "Polyester", "Best"},
                        {"a blend as a draft", 1, 0, 257, "Blend", "Draft"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kq::unidrv::JobScript script;
    script.queue = u"Probe";
    if (c.media >= 0) {
      script.driverItems = kq::unidrv::StandardSheetItems();
      // Items other than these two keep their standard selection.
      for (kq::unidrv::SheetItem& item : script.driverItems) {
        if (item.dmPub == DMPUB_MEDIATYPE) item.sel = c.media;
        if (item.dmPub == DMPUB_QUALITY) item.sel = c.quality;
      }
    }
    kq::unidrv::PageImage page;
    page.width = 8;
    page.height = 2;
    // The page must have pixels, 8 * 2 * 3 = 48 bytes, because the probe takes its notes when a
    // band reaches ImageProcessing.
    page.rgb.assign(8 * 2 * 3, 0);
    script.pages = {page};
    kq::unidrv::RunJob({u"", IID_IUnknown, probe}, script);
    // The job's own result is not looked at; the findings come through the probe's static record.
    const SettingsProbe::Seen& seen = SettingsProbe::Last();
    EXPECT_EQ(seen.mediaType, c.mediaType);
    // dmMediaType counts only when its bit in dmFields is set.
    EXPECT_NE(seen.fields & 0x02000000u, 0u) << "DM_MEDIATYPE";
    EXPECT_EQ(seen.media, c.mediaName);
    EXPECT_EQ(seen.quality, c.qualityName);
    EXPECT_EQ(seen.unknown, E_INVALIDARG);
    EXPECT_EQ(seen.shortBuffer, E_OUTOFMEMORY);
    // The name and its NUL: 7 for Cotton, 10 for Polyester, 6 for Blend.
    EXPECT_EQ(seen.needed, std::strlen(c.mediaName) + 1);
  }
}

}  // namespace
