// The driver host's state of one property-sheet session, shared by its parts (the common UI's
// functions and the sheet's windows).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/unidrv.h"

namespace kq::unidrv {

// The public DEVMODE's media type follows the media item's selection (other items leave it).
void FollowMediaType(DEVMODEW& dm, BYTE dmPub, LONG sel);

// The host's services to the UI plug-in. Lives in the session; its count only guards against a
// plug-in that releases more than it took.
class UiServices final : public IPrintOemDriverUI {
 public:
  explicit UiServices(PropertySheetSession& session, std::vector<UiSettingUpdate>& updates)
      : session_(session), updates_(updates) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPrintOemDriverUI) {
      *out = static_cast<IPrintOemDriverUI*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }

  HRESULT DrvGetDriverSetting(void*, const char*, void*, DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DrvUpgradeRegistrySetting(HANDLE, const char*, const char*) override { return E_NOTIMPL; }
  // The public DEVMODE follows the item: the form name for the form item, the ICM method for
  // the ICM item; every call is recorded.
  HRESULT DrvUpdateUISetting(void*, void* optItem, DWORD previousSelection, DWORD mode) override {
    auto* item = static_cast<OPTITEM*>(optItem);
    std::vector<OPTITEM>& items = session_.DriverItems();
    if (!item || items.empty() || item < items.data() || item >= items.data() + items.size()) return E_INVALIDARG;
    updates_.push_back(UiSettingUpdate{item->DMPubID, item->Sel, previousSelection, mode});
    DEVMODEW& dm = session_.PublicDevmode();
    if (item->DMPubID == DMPUB_FORMNAME && item->pOptType && item->Sel >= 0 && item->Sel < item->pOptType->Count) {
      const LPWSTR name = item->pOptType->pOptParam[item->Sel].pData;
      std::memset(dm.dmFormName, 0, sizeof dm.dmFormName);
      for (std::size_t i = 0; name && name[i] && i + 1 < std::size(dm.dmFormName); ++i) dm.dmFormName[i] = name[i];
    } else if (item->DMPubID == DMPUB_ICMMETHOD) {
      dm.dmICMMethod = static_cast<DWORD>(item->Sel) + 1;
    }
    return S_OK;
  }

 private:
  PropertySheetSession& session_;
  std::vector<UiSettingUpdate>& updates_;
  LONG refs_ = 1;
};

struct SheetPage {
  PropertySheetSession::State* state = nullptr;
  COMPROPSHEETUI* ui = nullptr;  // null for the host's common page
  DLGPAGE* dialog = nullptr;
  HWND window = nullptr;
  PSPINFO info{};
};

struct PropertySheetSession::State {
  explicit State(PropertySheetSession& s) : services(s, updates) {}
  HMODULE module = nullptr;
  IPrintOemUI* object = nullptr;
  std::vector<UiSettingUpdate> updates;
  UiServices services;
  HANDLE printer = nullptr;
  HANDLE heap = nullptr;
  HWND sheetWindow = nullptr;
  bool printerSheet = false;
  bool open = false;
  std::u16string printerName;
  std::vector<std::uint8_t> part;
  DEVMODEW publicDm{};
  // The driver's items and what they point to.
  std::vector<SheetItem> itemSpecs;
  std::vector<OPTITEM> items;
  std::vector<OPTTYPE> types;
  std::vector<std::vector<OPTPARAM>> params;
  std::vector<std::u16string> names;
  // The plug-in's items (host-owned room).
  std::vector<OPTITEM> pluginItems;
  OEMCUIPPARAM itemParam{};
  OEMUIPSPARAM sheetParam{};
  PROPSHEETUI_INFO info{};
  std::vector<std::unique_ptr<COMPROPSHEETUI>> pages;  // copies taken when added
  std::map<LPARAM, std::vector<BYTE>> dataBlocks;
  LPARAM startPage = -1;
  std::u16string title;
  PFNCOMPROPSHEET comPropSheet = nullptr;
  std::vector<SheetPage> sheetPages;  // the pages of a running sheet

  LONG ItemEvent(WORD reason, HWND window);
  void ApplyItems(HWND window);
  LONG PageEvent(COMPROPSHEETUI* ui, WORD reason, HWND window);
};

}  // namespace kq::unidrv
