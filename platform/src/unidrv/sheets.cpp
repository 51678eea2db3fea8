// The driver host's side of the property sheets of a UI plug-in: the items, the common UI's
// sheet functions and the sheet's events, in the order the common property-sheet UI sends them.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/kernel.h"
#include "platform/loader.h"
#include "platform/spooler.h"
#include "platform/unidrv.h"
#include "sheet_state.h"
#include "system_texts.h"

namespace kq::unidrv {

// Runs a UI plug-in through one property-sheet session without needing a real window. Open creates
// the plug-in's object, prepares settings and items, and calls its sheet function, which adds
// pages by calling back into ComPropSheet. Activate, Leave and Apply then send the events to the
// item callback or the pages' callbacks, and Close sends the result and the destroy call. All of
// them work on the one State, whose buffers the plug-in holds pointers into, and the events do
// nothing until Open has succeeded.
std::vector<SheetItem> StandardSheetItems() {
  using kq::ui::detail::SystemText;
  using kq::ui::detail::SystemTextOf;
  std::vector<SheetItem> items;
  items.push_back({DMPUB_ORIENTATION, 0, {u"Portrait", u"Landscape"}});
  // With no options, this item gets no OPTTYPE in Open, so its pOptType stays null.
  items.push_back({DMPUB_COPIES_COLLATE, 1, {}});
  items.push_back(
      {DMPUB_PRINTQUALITY, 0, {u"1200 x 1200 dpi", u"1200 x 900 dpi", u"1200 x 600 dpi", u"1200 x 1200 dpi HQ"}});
  items.push_back({DMPUB_COLOR, 1, {u"Monochrome", u"Color"}});
  // Selection 3 is the fourth of the options built below, A to K, so the sheet starts on "Platen
  // D".
  SheetItem forms{DMPUB_FORMNAME, 3, {}};
  for (int i = 0; i < 11; ++i) forms.options.push_back(u"Platen " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
  items.push_back(forms);
  // UiServices stores this item's selection plus one as dmICMMethod, so the order of the options
  // matters.
  items.push_back({DMPUB_ICMMETHOD, 0, {u"None", u"Host", u"Device", u"Device calibration"}});
  // The printer description's media types, the fabrics of the garments it prints on.
  items.push_back({DMPUB_MEDIATYPE,
                   0,
                   {u"Cotton", u"Blend", u"Polyester"},
                   "MediaType",
                   {"Cotton", "Blend", "Polyester"},
                   SystemTextOf(SystemText::MediaType)});
  items.push_back({DMPUB_QUALITY,
                   1,
                   {SystemTextOf(SystemText::Draft), SystemTextOf(SystemText::Normal), SystemTextOf(SystemText::Best)},
                   "Quality",
                   {"Draft", "Normal", "Best"},
                   SystemTextOf(SystemText::PrintQuality)});
  // This item and the next share DMPUB_NONE and have no name, so only their position tells them
  // apart.
  items.push_back({DMPUB_NONE, 0, {u"Off", u"On"}});
  items.push_back({DMPUB_NONE, 0, {u"Off", u"On"}});
  return items;
}

// The selection is an offset from DMMEDIA_USER (256): the third option, 2, gives 258. A negative
// selection leaves the DEVMODE alone.
void FollowMediaType(DEVMODEW& dm, BYTE dmPub, LONG sel) {
  if (dmPub != DMPUB_MEDIATYPE || sel < 0) return;
  dm.dmMediaType = DMMEDIA_USER + static_cast<DWORD>(sel);
  dm.dmFields |= DM_MEDIATYPE;
}

namespace {

// Page handles the sheet hands back: 0x5000 + the page's position, never null.
constexpr LPARAM kPageHandleBase = 0x5000;

// The plug-in calls this through pfnComPropSheet, with the State pointer it was given as
// hComPropSheet. Functions not handled here return 0, as failures do.
LONG_PTR ComPropSheet(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  auto* st = static_cast<PropertySheetSession::State*>(sheet);
  if (!st) return 0;
  switch (function) {
    case CPSFUNC_ADD_PCOMPROPSHEETUIW: {
      auto* ui = reinterpret_cast<COMPROPSHEETUI*>(lParam1);
      if (!ui || ui->cbSize != sizeof(COMPROPSHEETUI)) return 0;
      // The copy is shallow: the dialog pages, items and callback data it points to stay the
      // plug-in's and must outlive their use by the session. The first page added gets handle
      // 0x5001.
      st->pages.push_back(std::make_unique<COMPROPSHEETUI>(*ui));
      return kPageHandleBase + static_cast<LPARAM>(st->pages.size());
    }
    case CPSFUNC_SET_HSTARTPAGE: st->startPage = lParam2; return 1;
    // The extra one is the host's common page, which is not in the list.
    case CPSFUNC_GET_PAGECOUNT: return static_cast<LONG_PTR>(st->pages.size()) + 1;
    case CPSFUNC_SET_DATABLOCK: {
      auto* block = reinterpret_cast<CPSUIDATABLOCK*>(lParam1);
      if (!block || (!block->pbData && block->cbData)) return 0;
      // The bytes are copied, so the plug-in may free its block afterwards. A second block with
      // the same id replaces the first.
      st->dataBlocks[lParam2].assign(block->pbData, block->pbData + block->cbData);
      return static_cast<LONG_PTR>(block->cbData);
    }
    case CPSFUNC_QUERY_DATABLOCK: {
      auto* block = reinterpret_cast<CPSUIDATABLOCK*>(lParam1);
      auto found = st->dataBlocks.find(lParam2);
      if (!block || found == st->dataBlocks.end()) return 0;
      // A short buffer gets a truncated copy: 16 stored bytes queried with room for 10 copy 10 and
      // return 10. The full size is not reported.
      const DWORD n = std::min<DWORD>(block->cbData, static_cast<DWORD>(found->second.size()));
      if (n && !block->pbData) return 0;
      if (n) std::memcpy(block->pbData, found->second.data(), n);
      return static_cast<LONG_PTR>(n);
    }
    default: return 0;
  }
}

}  // namespace

PropertySheetSession::PropertySheetSession() : state_(new State(*this)) {}

// The order matters. Close still calls the object, the object's Release runs code in the module,
// and the plug-in may use the heap or release the host's services until then. So the library goes
// after the object, and the State, which contains those services, goes last.
PropertySheetSession::~PropertySheetSession() {
  Close();
  State& st = *state_;
  if (st.object) st.object->Release();
  if (st.printer) ClosePrinter(st.printer);
  if (st.heap) HeapDestroy(st.heap);
  if (st.module) FreeLibrary(st.module);
  delete state_;
}

// A session takes one plug-in object; a second Open after that is refused. On failure, what was
// acquired stays in the State for the destructor, and open stays false, so Close sends nothing to
// a sheet that never finished opening.
HRESULT PropertySheetSession::Open(const PluginSpec& plugin, const SheetScript& script, HWND sheetWindow) {
  State& st = *state_;
  if (st.object) return E_UNEXPECTED;
  st.sheetWindow = sheetWindow;
  st.printerSheet = script.printerSheet;

  // A class-object function given directly bypasses the loader; module then stays null and there
  // is no library to free.
  LPFNGETCLASSOBJECT getClassObject = plugin.getClassObject;
  if (!getClassObject) {
    st.module = LoadLibraryW(plugin.module.c_str());
    if (!st.module) return HRESULT_FROM_WIN32(GetLastError());
    getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(st.module, "DllGetClassObject"));
    if (!getClassObject) return CLASS_E_CLASSNOTAVAILABLE;
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(plugin.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) return FAILED(hr) ? hr : E_FAIL;
  IUnknown* unknown = nullptr;
  hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  factory->Release();
  if (FAILED(hr) || !unknown) return FAILED(hr) ? hr : E_FAIL;
  hr = unknown->QueryInterface(IID_IPrintOemUI, reinterpret_cast<void**>(&st.object));
  unknown->Release();
  if (FAILED(hr) || !st.object) return FAILED(hr) ? hr : E_FAIL;
  // The services are handed over before any other call on the object, so the plug-in can use them
  // from its first DevMode call on.
  hr = st.object->PublishDriverInterface(&st.services);
  if (FAILED(hr)) return hr;

  st.printerName = script.queue;
  // The printer sheet edits the queue's data when the user may administer it; anyone may open
  // the document sheet.
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // The administrator open is tried only for the printer sheet; if it is refused, the plain open
  // follows. The document sheet goes straight to the plain open.
  if (!(script.printerSheet && OpenPrinterW(script.queue.c_str(), &st.printer, &admin)) &&
      !OpenPrinterW(script.queue.c_str(), &st.printer, nullptr))
    return HRESULT_FROM_WIN32(GetLastError());
  st.heap = HeapCreate(0, 0, 0);

  // The settings: size, defaults, the application's part merged in.
  OEMDMPARAM dm{};
  dm.cbSize = sizeof dm;
  dm.hPrinter = st.printer;
  // The first call asks only for the size. The buffer is then made that big, but at least 12
  // bytes, and zeroed before the plug-in fills in its defaults.
  st.object->DevMode(OEMDM_SIZE, &dm);
  st.part.assign(std::max<DWORD>(dm.cbBufSize, 12), 0);
  dm.pOEMDMOut = st.part.data();
  st.object->DevMode(OEMDM_DEFAULT, &dm);
  if (!script.privatePart.empty()) {
    // A copy is passed because the script is const and the plug-in gets a writable pointer.
    std::vector<std::uint8_t> in = script.privatePart;
    dm.pOEMDMIn = in.data();
    st.object->DevMode(OEMDM_MERGE, &dm);
  }
  st.publicDm = DEVMODEW{};
  st.publicDm.dmSize = sizeof(DEVMODEW);
  // The private part is kept in its own buffer; the public DEVMODE only states its size.
  st.publicDm.dmDriverExtra = static_cast<WORD>(st.part.size());
  st.publicDm.dmCopies = 1;
  st.publicDm.dmPrintQuality = 1200;
  st.publicDm.dmYResolution = 1200;

  // The driver's items.
  st.itemSpecs = script.driverItems.empty() ? StandardSheetItems() : script.driverItems;
  const std::size_t n = st.itemSpecs.size();
  // These vectors get their final length before pointers into them are taken. Resizing them later
  // would leave the plug-in, and the items themselves, with dangling pointers.
  st.items.assign(n, OPTITEM{});
  st.types.assign(n, OPTTYPE{});
  st.params.assign(n, {});
  st.names.clear();
  // All names are stored before the first pointer to one is taken, because a growing vector moves
  // its strings and short ones keep their text inside the string object.
  for (const SheetItem& spec : st.itemSpecs)
    for (const std::u16string& o : spec.options) st.names.push_back(o);
  // Runs on across items. With the standard items, orientation uses names 0 and 1, collation none,
  // print quality 2 to 5 and color 6 and 7, so the forms start at 8.
  std::size_t nameIndex = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const SheetItem& spec = st.itemSpecs[i];
    OPTITEM& item = st.items[i];
    item.cbSize = sizeof(OPTITEM);
    item.Level = 1;
    item.DMPubID = spec.dmPub;
    item.Sel = spec.sel;
    // The name is not copied: it points into itemSpecs, which must stay unchanged while the items
    // are in use.
    if (!spec.name.empty()) item.pName = const_cast<LPWSTR>(spec.name.c_str());
    if (!spec.options.empty()) {
      for (std::size_t k = 0; k < spec.options.size(); ++k) {
        OPTPARAM p{};
        p.cbSize = sizeof(OPTPARAM);
        p.pData = st.names[nameIndex++].data();
        st.params[i].push_back(p);
      }
      OPTTYPE& type = st.types[i];
      type.cbSize = sizeof(OPTTYPE);
      type.Type = TVOT_LISTBOX;
      type.Count = static_cast<WORD>(spec.options.size());
      type.pOptParam = st.params[i].data();
      item.pOptType = &type;
    }
  }

  // Puts the starting media type into the public DEVMODE before the plug-in sees it.
  for (const OPTITEM& item : st.items) FollowMediaType(st.publicDm, item.DMPubID, item.Sel);

  // The two parameter blocks share the sheet's printer, heap and settings.
  const DWORD flags = script.userDefault ? DM_USER_DEFAULT : 0;
  // Both blocks point to the same DEVMODE and private part, so a change made through one shows in
  // the other. The block is cleared first, and its cbSize follows its own type.
  auto fillShared = [&](auto& block) {
    block = std::remove_reference_t<decltype(block)>{};
    block.cbSize = sizeof block;
    block.hPrinter = st.printer;
    block.pPrinterName = st.printerName.data();
    block.hOEMHeap = st.heap;
    block.pPublicDM = &st.publicDm;
    block.pOEMDM = st.part.data();
    block.dwFlags = flags;
  };
  OEMCUIPPARAM& ip = st.itemParam;
  fillShared(ip);
  ip.pDrvOptItems = st.items.data();
  ip.cDrvOptItems = static_cast<DWORD>(n);
  const DWORD mode = script.printerSheet ? OEMCUIP_PRNPROP : OEMCUIP_DOCPROP;
  // The plug-in is asked twice: with no item array it reports how many items it wants, then, if
  // there are any, it fills the zeroed array made for that count.
  hr = st.object->CommonUIProp(mode, &ip);
  if (FAILED(hr)) return hr;
  if (ip.cOEMOptItems) {
    st.pluginItems.assign(ip.cOEMOptItems, OPTITEM{});
    ip.pOEMOptItems = st.pluginItems.data();
    hr = st.object->CommonUIProp(mode, &ip);
    if (FAILED(hr)) return hr;
  }

  OEMUIPSPARAM& sp = st.sheetParam;
  fillShared(sp);

  PROPSHEETUI_INFO& info = st.info;
  info = PROPSHEETUI_INFO{};
  info.cbSize = sizeof(PROPSHEETUI_INFO);
  info.Version = PROPSHEETUI_INFO_VERSION;
  info.hComPropSheet = &st;
  info.pfnComPropSheet = ComPropSheet;
  // Kept so that Run can put the same function into the PSPINFO of each added page.
  st.comPropSheet = ComPropSheet;
  info.lParamInit = reinterpret_cast<LPARAM>(&sp);
  // One entry point serves every stage of the sheet, so the reason has to be set in info before
  // each call.
  auto sheetCall = [&](WORD reason, LPARAM lParam) {
    info.Reason = reason;
    return script.printerSheet ? st.object->DevicePropertySheets(&info, lParam)
                               : st.object->DocumentPropertySheets(&info, lParam);
  };
  // During this call the plug-in adds its pages, data blocks and start page through ComPropSheet.
  hr = sheetCall(PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&sp));
  if (FAILED(hr)) return hr;
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  header.hWndParent = sheetWindow;
  hr = sheetCall(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));
  if (FAILED(hr)) return hr;
  // Copied, so the title no longer depends on the plug-in's memory. Without one, Run uses its own
  // caption.
  if (header.pTitle) st.title = header.pTitle;
  // Set last, since this flag lets the events, Run and Close through.
  st.open = true;
  return S_OK;
}

namespace {

// Returns 0 without a callback or without plug-in items. The current item passed is the first one,
// whatever the event, so the callback has to look through the array itself.
LONG ItemCallback(PropertySheetSession::State& st, WORD reason, HWND window) {
  if (!st.itemParam.OEMCUIPCallback || st.pluginItems.empty()) return 0;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof cb;
  cb.Reason = reason;
  cb.hDlg = window;
  cb.pOptItem = st.pluginItems.data();
  cb.cOptItem = static_cast<WORD>(st.pluginItems.size());
  cb.pCurItem = st.pluginItems.data();
  return st.itemParam.OEMCUIPCallback(&cb, &st.itemParam);
}

// Unlike ItemCallback, this passes the page's own items and UserData, from the copy taken when the
// page was added.
LONG PageCallback(COMPROPSHEETUI* ui, WORD reason, HWND window) {
  if (!ui || !ui->pfnCallBack) return 0;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof cb;
  cb.Reason = reason;
  cb.hDlg = window;
  cb.pOptItem = ui->pOptItem;
  cb.cOptItem = ui->cOptItem;
  cb.pCurItem = ui->pOptItem;
  cb.UserData = ui->UserData;
  return ui->pfnCallBack(&cb);
}

}  // namespace

LONG PropertySheetSession::State::ItemEvent(WORD reason, HWND window) { return ItemCallback(*this, reason, window); }

void PropertySheetSession::State::ApplyItems(HWND window) {
  // The common UI calls the item callback on apply only for changed items; the printer sheet's
  // items are applied whenever the sheet applies.
  const bool changed = std::any_of(pluginItems.begin(), pluginItems.end(),
                                   [](const OPTITEM& item) { return (item.Flags & OPTIF_CHANGED) != 0; });
  // One call covers all items: three changed items still cause a single callback.
  if (changed || printerSheet) ItemCallback(*this, CPSUICB_REASON_APPLYNOW, window);
}

LONG PropertySheetSession::State::PageEvent(COMPROPSHEETUI* ui, WORD reason, HWND window) {
  return PageCallback(ui, reason, window);
}

// Page 0 is the common page, and page 1 is the first one the plug-in added, pages[0]. The number
// counts added COMPROPSHEETUI entries, not tabs, since one entry can hold several dialogs. Out of
// range gives 0.
LONG PropertySheetSession::Activate(int page, HWND pageWindow) {
  State& st = *state_;
  if (!st.open) return 0;
  if (page == 0) return ItemCallback(st, CPSUICB_REASON_SETACTIVE, pageWindow);
  if (page < 1 || static_cast<std::size_t>(page) > st.pages.size()) return 0;
  return PageCallback(st.pages[page - 1].get(), CPSUICB_REASON_SETACTIVE, pageWindow);
}

LONG PropertySheetSession::Leave(int page, HWND pageWindow) {
  State& st = *state_;
  if (!st.open) return 0;
  if (page == 0) return ItemCallback(st, CPSUICB_REASON_KILLACTIVE, pageWindow);
  if (page < 1 || static_cast<std::size_t>(page) > st.pages.size()) return 0;
  return PageCallback(st.pages[page - 1].get(), CPSUICB_REASON_KILLACTIVE, pageWindow);
}

// The items are applied before the pages, which follow in the order they were added. The item
// callback's answer is dropped, so results[0] belongs to Page(0).
std::vector<LONG> PropertySheetSession::Apply() {
  State& st = *state_;
  std::vector<LONG> results;
  if (!st.open) return results;
  st.ApplyItems(nullptr);
  for (const auto& ui : st.pages) results.push_back(st.PageEvent(ui.get(), CPSUICB_REASON_APPLYNOW, nullptr));
  return results;
}

void PropertySheetSession::Close() {
  State& st = *state_;
  if (!st.open) return;
  // Cleared before the calls, so a repeated Close, such as the destructor's, sends nothing twice.
  st.open = false;
  auto sheetCall = [&](WORD reason, LPARAM lParam) {
    st.info.Reason = reason;
    return st.printerSheet ? st.object->DevicePropertySheets(&st.info, lParam)
                           : st.object->DocumentPropertySheets(&st.info, lParam);
  };
  SETRESULT_INFO result{};
  result.cbSize = sizeof result;
  result.hSetResult = &st;
  result.Result = 1;
  // The result has to arrive before the destroy call, after which the plug-in may have freed its
  // sheet data. Pages, blocks and settings stay readable here after closing.
  sheetCall(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result));
  sheetCall(PROPSHEETUI_REASON_DESTROY, 0);
}

std::size_t PropertySheetSession::PageCount() const { return state_->pages.size(); }
// Counts from 0 without the common page, so Page(0) is the page that Activate calls 1. Null past
// the end.
const COMPROPSHEETUI* PropertySheetSession::Page(std::size_t i) const {
  return i < state_->pages.size() ? state_->pages[i].get() : nullptr;
}
LPARAM PropertySheetSession::StartPage() const { return state_->startPage; }
// An unknown id and an empty block both give an empty vector.
std::vector<BYTE> PropertySheetSession::DataBlock(LPARAM id) const {
  auto found = state_->dataBlocks.find(id);
  return found == state_->dataBlocks.end() ? std::vector<BYTE>() : found->second;
}
std::u16string PropertySheetSession::Title() const { return state_->title; }
LONG_PTR PropertySheetSession::SheetResult() const { return static_cast<LONG_PTR>(state_->info.Result); }
const std::vector<UiSettingUpdate>& PropertySheetSession::UiSettingUpdates() const { return state_->updates; }
// Callers may change items but not the vector's length: the plug-in holds its address, and
// DrvUpdateUISetting checks item pointers against its range.
std::vector<OPTITEM>& PropertySheetSession::DriverItems() { return state_->items; }
OPTITEM* PropertySheetSession::PluginItems() {
  return state_->pluginItems.empty() ? nullptr : state_->pluginItems.data();
}
DWORD PropertySheetSession::PluginItemCount() const { return static_cast<DWORD>(state_->pluginItems.size()); }
std::vector<std::uint8_t>& PropertySheetSession::PrivatePart() { return state_->part; }
// Returns the original descriptions with the current selections, in the form Open takes as
// driverItems.
std::vector<SheetItem> PropertySheetSession::ChosenItems() const {
  std::vector<SheetItem> chosen = state_->itemSpecs;
  for (std::size_t i = 0; i < chosen.size() && i < state_->items.size(); ++i) chosen[i].sel = state_->items[i].Sel;
  return chosen;
}
DEVMODEW& PropertySheetSession::PublicDevmode() { return state_->publicDm; }
// The same pointer the plug-in gets as hComPropSheet, which ComPropSheet casts back to the State.
HANDLE PropertySheetSession::SheetHandle() const { return state_; }
OEMUIPSPARAM* PropertySheetSession::SheetParam() { return &state_->sheetParam; }
OEMCUIPPARAM* PropertySheetSession::ItemParam() { return &state_->itemParam; }

}  // namespace kq::unidrv
