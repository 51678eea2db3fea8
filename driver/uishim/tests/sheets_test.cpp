// The property sheets as the UI plug-in shapes them, through the driver host's sheet session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common_ui.h"
#include "driver/devmode.h"
#include "fake_controls.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/unidrv.h"
#include "testkit/hostroot.h"
#include "uishim.h"

// Opens the sheets in a host session without running a window, then inspects the items, pages and
// private part the plug-in left behind. The session creates the plug-in through the class object
// function linked into this program, and Open, Activate and Apply stand for the host's calls in
// that order. The start-page switch is tested apart, as window steps recorded in place of real
// ones, and the strings are looked up directly by language and id.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);

namespace {

using kq::driver::OemPrivateDevmode;
using kq::drivertest::Narrow;
using kq::unidrv::PropertySheetSession;
using kq::unidrv::SheetScript;

constexpr char16_t kQueue[] = u"KQV-6 PLVM";

class Sheets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kq::spooler::AddPort({u"KQV6PLVMFPort", kq::spooler::PortKind::File}));
    ASSERT_TRUE(kq::spooler::AddQueue({kQueue, kQueue, u"KQV6PLVMFPort", {kq::spooler::CurrentUser()}}));
    kq::host::SetOsVersion({10, 0, 19045});
  }
  HRESULT Open(PropertySheetSession& s, SheetScript script = {}) {
    script.queue = kQueue;
    return s.Open({u"", kq::uishim::CLSID_OEMUI, DllGetClassObject}, script);
  }
  static OemPrivateDevmode& Part(PropertySheetSession& s) {
    return *reinterpret_cast<OemPrivateDevmode*>(s.PrivatePart().data());
  }
  static const OPTITEM* Item(PropertySheetSession& s, BYTE dmPub) {
    for (const OPTITEM& item : s.DriverItems())
      if (item.DMPubID == dmPub) return &item;
    // Null tells the caller that the driver has no such item, which is why the rows below assert
    // the pointer before they read its flags.
    return nullptr;
  }
  kq::testkit::TempHostRoot root_;
};

TEST_F(Sheets, DocumentSheetHidesTheDriversItemsButMediaTypeAndQuality) {
  PropertySheetSession s;
  ASSERT_EQ(Open(s), S_OK);
  struct Row {
    BYTE dmPub;
    DWORD flags;
  };
  const Row rows[] = {{DMPUB_ORIENTATION, OPTIF_HIDE},
                      {DMPUB_COPIES_COLLATE, OPTIF_HIDE},
                      {DMPUB_PRINTQUALITY, OPTIF_HIDE},
                      {DMPUB_COLOR, OPTIF_HIDE | OPTIF_DISABLED},
                      {DMPUB_FORMNAME, OPTIF_HIDE},
                      {DMPUB_ICMMETHOD, OPTIF_HIDE},
                      {DMPUB_MEDIATYPE, 0},
                      {DMPUB_QUALITY, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dmPub);
    ASSERT_NE(Item(s, row.dmPub), nullptr);
    EXPECT_EQ(Item(s, row.dmPub)->Flags, row.flags);
  }
  // The items without a public setting are hidden and numbered.
  std::vector<int> userIds;
  // Items without a public setting share DMPUB_NONE, so the numbers the plug-in gives them are the
  // way to tell them apart; they run from 0 in list order.
  for (const OPTITEM& item : s.DriverItems())
    if (item.DMPubID == DMPUB_NONE) {
      EXPECT_EQ(item.Flags, OPTIF_HIDE);
      userIds.push_back(item.UserItemID);
    }
  EXPECT_EQ(userIds, (std::vector<int>{0, 1}));

  // The plug-in's one item: asked for first, then filled.
  ASSERT_EQ(s.PluginItemCount(), 1u);
  const OPTITEM& own = s.PluginItems()[0];
  EXPECT_EQ(own.cbSize, 88);
  EXPECT_EQ(own.Level, 1);
  // The changed bit is masked out because activating a page may set it; the rest must be exactly
  // the collapse flag.
  EXPECT_EQ(own.Flags & ~OPTIF_CHANGED, OPTIF_COLLAPSE);
  EXPECT_EQ(own.Sel, 1);
  ASSERT_NE(own.pName, nullptr);
  EXPECT_EQ(Narrow(own.pName), "CopyCount");
  ASSERT_NE(own.pOptType, nullptr);
  EXPECT_EQ(own.pOptType->Type, TVOT_UDARROW);
  EXPECT_EQ(own.pOptType->Count, 2);
  // For an up-down item the second parameter holds the range, with the upper end in its lParam: up
  // to 10000 copies.
  EXPECT_EQ(own.pOptType->pOptParam[1].lParam, 10000);
  EXPECT_EQ(Part(s).uiItems, reinterpret_cast<std::uint64_t>(s.ItemParam()));
}

TEST_F(Sheets, DocumentSheetAddsTheMainSettingPageAndStartsOnIt) {
  PropertySheetSession s;
  ASSERT_EQ(Open(s), S_OK);
  EXPECT_EQ(Narrow(s.Title()), "OEM UI Page");
  ASSERT_EQ(s.PageCount(), 1u);
  const COMPROPSHEETUI& ui = *s.Page(0);
  EXPECT_EQ(ui.Flags, CPSUIF_UPDATE_PERMISSION);
  EXPECT_EQ(Narrow(ui.pCallerName), "Veltrin KQV-6 PT Printer Driver");
  EXPECT_EQ(Narrow(ui.pOptItemName), "KQV-6 PT Printer setting");
  EXPECT_EQ(ui.UserData, reinterpret_cast<ULONG_PTR>(s.SheetParam()));
  EXPECT_EQ(ui.CallerVersion, 0x100);
  EXPECT_EQ(ui.OptItemVersion, 0x100);
  ASSERT_EQ(ui.cDlgPage, 1);
  EXPECT_EQ(ui.pDlgPage->cbSize, 40);
  EXPECT_EQ(ui.pDlgPage->DlgTemplateID, 101);
  EXPECT_EQ(Narrow(ui.pDlgPage->pTabName), "Main Setting");
  ASSERT_EQ(ui.cOptItem, 1);
  // The name is a string resource id carried in the pointer field, a value below 65536, so it is
  // compared as a number and must not be read as text.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(ui.pOptItem->pName), 64831u);
  EXPECT_EQ(ui.pOptItem->pOptType->Type, TVOT_UDARROW);
  EXPECT_EQ(s.StartPage(), SSP_STDPAGE2);

  // The page finds the sheet's parameters through data block 1.
  EXPECT_EQ(s.SheetParam()->cbSize, 88u);
  const std::vector<BYTE> block = s.DataBlock(kq::uishim::kSheetParamBlock);
  ASSERT_EQ(block.size(), 8u);
  OEMUIPSPARAM* found = nullptr;
  // The block holds the pointer itself, not the structure: 8 bytes, copied out because a byte
  // vector gives no typed access.
  std::memcpy(&found, block.data(), 8);
  EXPECT_EQ(found, s.SheetParam());
  EXPECT_EQ(Part(s).pageFlags, 0u);
  EXPECT_EQ(Part(s).uiLanguage, 1033);
  EXPECT_NE(Part(s).uiDriverIntf, 0u) << "the host's services, kept for the apply";
}

TEST_F(Sheets, PrintingPreferencesOnACurrentSystemSetTheSheetFlag) {
  struct Row {
    const char* name;
    DWORD major, minor;
    bool userDefault;
    std::uint32_t flag;
  };
  // The flag needs both conditions: preferences, and a system later than 5.0. Version 5.1 is the
  // lowest that sets it here, and a document sheet on 10.0 does not.
  const Row rows[] = {{"preferences on 10.0", 10, 0, true, 1},
                      {"preferences on 5.0", 5, 0, true, 0},
                      {"document on 10.0", 10, 0, false, 0},
                      {"preferences on 5.1", 5, 1, true, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kq::host::SetOsVersion({row.major, row.minor, 1000});
    PropertySheetSession s;
    SheetScript script;
    script.userDefault = row.userDefault;
    ASSERT_EQ(Open(s, script), S_OK);
    EXPECT_EQ(Part(s).sheetFlags & 1u, row.flag);
  }
}

TEST_F(Sheets, ApplyPushesResolutionAndPlatenIntoTheDriversItems) {
  PropertySheetSession s;
  ASSERT_EQ(Open(s), S_OK);
  // Written to the part directly, as the Main Setting page does when it is left.
  Part(s).resolution = 4;
  Part(s).platen = 7;
  // Nothing marked changed yet: the item callback is not called on apply.
  EXPECT_TRUE(s.UiSettingUpdates().empty());
  // Activating the common page marks the plug-in's item changed, and that mark is what makes the
  // host call the item callback on apply; without it nothing would be pushed.
  s.Activate(0);
  EXPECT_TRUE(s.PluginItems()[0].Flags & OPTIF_CHANGED);
  s.Apply();
  const auto& updates = s.UiSettingUpdates();
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0].dmPub, DMPUB_PRINTQUALITY);
  EXPECT_EQ(updates[0].sel, 4);
  EXPECT_EQ(updates[1].dmPub, DMPUB_FORMNAME);
  EXPECT_EQ(updates[1].sel, 7);
  EXPECT_EQ(updates[2].dmPub, DMPUB_ICMMETHOD);
  EXPECT_EQ(updates[2].sel, 2);
  for (const auto& u : updates) {
    EXPECT_EQ(u.previousSelection, 0u);
    EXPECT_EQ(u.mode, 1u);
  }
  EXPECT_EQ(s.PublicDevmode().dmPrintQuality, 600);
  EXPECT_EQ(s.PublicDevmode().dmYResolution, 600);
  // Platens count from 0, so 7 is the eighth one, H.
  EXPECT_EQ(Narrow(s.PublicDevmode().dmFormName), "Platen H");
}

TEST_F(Sheets, ApplyingThePreferencesStartsTheSwitchAgainNextTime) {
  PropertySheetSession s;
  SheetScript script;
  script.userDefault = true;
  ASSERT_EQ(Open(s, script), S_OK);
  s.Activate(0);
  // The mark is checked before the apply, so the zero afterwards is known to be a reset. A mark
  // left in the part would make the next sheet skip the switch.
  EXPECT_NE(Part(s).pageFlags & kq::uishim::kCommonPageSetUp, 0u);
  s.Apply();
  EXPECT_EQ(Part(s).pageFlags, 0u);
  EXPECT_EQ(Part(s).sheetFlags, 0u);
}

TEST_F(Sheets, SheetCallsCheckTheirStructure) {
  PropertySheetSession s;
  ASSERT_EQ(Open(s), S_OK);
  IPrintOemUI* object = nullptr;
  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(kq::uishim::CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI, reinterpret_cast<void**>(&object)), S_OK);
  factory->Release();
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  // The size is right and only the version is off by one, so the version alone causes the refusal.
  info.Version = 0x101;
  SetLastError(0);
  EXPECT_EQ(object->DocumentPropertySheets(&info, 0), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(object->DevicePropertySheets(nullptr, 0), E_FAIL);
  EXPECT_EQ(object->CommonUIProp(3, s.ItemParam()), E_FAIL);

  struct Row {
    WORD reason;
    ULONG_PTR document, device;
  };
  // The calls return S_OK for each of these reasons and only Result differs. The unknown reason 7
  // gives 1 from the document sheet but 0 from the device sheet.
  const Row rows[] = {{PROPSHEETUI_REASON_DESTROY, 1, 1}, {PROPSHEETUI_REASON_GET_ICON, 0, 0}, {7, 1, 0}};
  info.Version = PROPSHEETUI_INFO_VERSION;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    info.Reason = row.reason;
    EXPECT_EQ(object->DocumentPropertySheets(&info, 0), S_OK);
    EXPECT_EQ(info.Result, row.document);
    EXPECT_EQ(object->DevicePropertySheets(&info, 0), S_OK);
    EXPECT_EQ(info.Result, row.device);
  }
  // The result to set travels in the structure behind the LPARAM and has to end up in info.Result;
  // 5 cannot be confused with the 1 and 0 of the rows before.
  SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, 5};
  info.Reason = PROPSHEETUI_REASON_SET_RESULT;
  EXPECT_EQ(object->DocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&result)), S_OK);
  EXPECT_EQ(info.Result, 5u);
  object->Release();
}

TEST_F(Sheets, PrinterSheetListsTheVersionsAndStoresItsValue) {
  PropertySheetSession s;
  SheetScript script;
  script.printerSheet = true;
  ASSERT_EQ(Open(s, script), S_OK);
  EXPECT_EQ(Narrow(s.Title()), "OEM UI Page");
  EXPECT_EQ(s.PageCount(), 0u);
  for (const OPTITEM& item : s.DriverItems()) EXPECT_EQ(item.Flags & OPTIF_HIDE, OPTIF_HIDE);
  ASSERT_EQ(s.PluginItemCount(), 6u);
  EXPECT_EQ(s.PluginItems()[0].Level, 1);
  EXPECT_EQ(Narrow(s.PluginItems()[0].pName), "Version of Driver DLLs");
  // Level 2 puts the modules under the heading at level 1. With no option type they are plain
  // lines, and a module that is not found keeps its line with an empty name.
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(s.PluginItems()[i].Level, 2);
    EXPECT_EQ(s.PluginItems()[i].pOptType, nullptr);
  }
  // The test program carries the plug-in's version; the language monitor is not installed.
  EXPECT_EQ(Narrow(s.PluginItems()[1].pName), "uishim.dll: Version 1.0.0.1");
  EXPECT_EQ(Narrow(s.PluginItems()[5].pName), "");

  s.Apply();
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(kQueue, &printer, nullptr));
  // The value starts at 7 so that the 0 read back is known to come from the stored printer data.
  DWORD type = 0, value = 7, needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer, u"OEMUI_VALUE", &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 0u);
  ClosePrinter(printer);
}

// The start-page switch over recorded window steps.
class RecordedOps final : public kq::uishim::SheetWindowOps {
 public:
  // The index the activated page reports as its own. A test sets it to match the page it activates
  // next, 0 for the common page and 1 for the Main Setting page.
  int ownIndex = 0;
  std::vector<std::string> steps;
  void DressCommonPage(HWND) override { steps.push_back("dress"); }
  int PageIndex(HWND) override { return ownIndex; }
  bool StartSwitch(HWND, int index) override {
    steps.push_back("switch " + std::to_string(index));
    return true;
  }
  void PostSelectPage(HWND, int index) override { steps.push_back("select " + std::to_string(index)); }
  void InvalidateSheet(HWND) override { steps.push_back("repaint"); }
};

TEST(StartPageSwitch, TheSheetReachesTheMainSettingPageFromEitherSide) {
  // Just a non-null value: the recorded steps ignore their window arguments.
  HWND page = reinterpret_cast<HWND>(0x10);
  {
    SCOPED_TRACE("the common page comes first, at index 0");
    OemPrivateDevmode part{};
    RecordedOps ops;
    ops.ownIndex = 0;
    // The common page leads to the index after its own, 0 to 1. The Main Setting page then finds
    // the set-up mark and only repaints the sheet.
    kq::uishim::CommonPageActivated(part, page, ops);
    ops.ownIndex = 1;
    kq::uishim::MainPageActivated(part, page, ops);
    EXPECT_EQ(ops.steps, (std::vector<std::string>{"dress", "switch 1", "repaint"}));
    EXPECT_EQ(part.pageFlags, kq::uishim::kCommonPageSetUp);
  }
  {
    SCOPED_TRACE("the Main Setting page comes first, at index 1");
    OemPrivateDevmode part{};
    RecordedOps ops;
    ops.ownIndex = 1;
    kq::uishim::MainPageActivated(part, page, ops);
    // The Main Setting page found no set-up mark, noted the index before its own, 1 giving 0, and
    // asked for that page. The mark set there keeps the later visit from going back again.
    EXPECT_EQ(part.pageIndex, 0);
    ops.ownIndex = 0;
    kq::uishim::CommonPageActivated(part, page, ops);
    ops.ownIndex = 1;
    kq::uishim::MainPageActivated(part, page, ops);
    EXPECT_EQ(ops.steps, (std::vector<std::string>{"select 0", "dress", "switch 1", "repaint"}));
  }
  {
    SCOPED_TRACE("later activations of the common page do not switch again");
    OemPrivateDevmode part{};
    RecordedOps ops;
    kq::uishim::CommonPageActivated(part, page, ops);
    ops.steps.clear();
    kq::uishim::CommonPageActivated(part, page, ops);
    EXPECT_TRUE(ops.steps.empty());
  }
}

}  // namespace

namespace {

TEST(UiStrings, EveryTextIsThereInTheTenLanguages) {
  const LANGID languages[] = {1031, 1033, 1036, 1040, 1041, 1042, 1049, 1055, 2052, 3082};
  const UINT ids[] = {201, 206, 209, 210, 213, 225, 303, 308, 317, 319, 329, 330, 352, 364, 370};
  // Ten languages times fifteen ids make 150 lookups; an empty string is how an absent text would
  // show itself.
  for (LANGID lang : languages)
    for (UINT id : ids) {
      SCOPED_TRACE(std::to_string(lang) + "/" + std::to_string(id));
      EXPECT_FALSE(kq::uishim::LoadUiString(id, lang).empty());
    }
  // One exact German text shows that the language argument picks the text, which non-empty strings
  // alone would not prove.
  EXPECT_EQ(Narrow(kq::uishim::LoadUiString(209, 1031)), "Haupteinstellung");
}

}  // namespace
