// The UI plug-in's object; the class factory is the platform's shared one.
#pragma once

#include "driver/plugin_object.h"
#include "platform/com.h"
#include "platform/unidrv.h"

namespace kq::uishim {

// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}: the class this module serves.
inline constexpr CLSID CLSID_OEMUI = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// The template pairs the interface this object serves with the host's helper interface it uses:
// asking the factory for IPrintOemDriverUI gives E_NOINTERFACE.
class UiObject final
    : public driver::PluginObject<UiObject, IPrintOemUI, IID_IPrintOemUI, IPrintOemDriverUI, IID_IPrintOemDriverUI> {
 public:
  UiObject();

  // A null needed fails with ERROR_INVALID_PARAMETER. A short buffer fails too but still stores
  // the size: 2 bytes offered for the signature report 4.
  HRESULT GetInfo(DWORD mode, void* buffer, DWORD size, DWORD* needed) override;
  HRESULT DevMode(DWORD mode, OEMDMPARAM* param) override;
  // The property sheets: the common items, the Main Setting page, the printer sheet.
  HRESULT CommonUIProp(DWORD mode, OEMCUIPPARAM* param) override;
  HRESULT DocumentPropertySheets(PROPSHEETUI_INFO* info, LONG_PTR lParam) override;
  HRESULT DevicePropertySheets(PROPSHEETUI_INFO* info, LONG_PTR lParam) override;
  // The overrides that answer E_NOTIMPL complete the interface, without which the class would stay
  // abstract. They ignore their arguments, so outputs keep the caller's values.
  HRESULT DevQueryPrintEx(OEMUIOBJ*, DEVQUERYPRINT_INFO*, DEVMODEW*, void*) override { return E_NOTIMPL; }
  HRESULT DeviceCapabilities(OEMUIOBJ*, HANDLE, WCHAR*, WORD, void*, DEVMODEW*, void*, DWORD, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT UpgradePrinter(DWORD, BYTE*) override { return E_NOTIMPL; }
  HRESULT PrinterEvent(WCHAR*, INT, DWORD, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT DriverEvent(DWORD, DWORD, BYTE*, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT QueryColorProfile(HANDLE, OEMUIOBJ*, DEVMODEW*, void*, ULONG, void*, ULONG*, FLONG*) override {
    return E_NOTIMPL;
  }
  HRESULT FontInstallerDlgProc(void*, UINT, UINT_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT UpdateExternalFonts(HANDLE, HANDLE, WCHAR*) override { return E_NOTIMPL; }

 private:
  // The base needs the private destructor to end the object on its last Release; outside code can
  // neither delete the object nor put it on the stack.
  friend PluginObject;
  ~UiObject() = default;
};

}  // namespace kq::uishim
