// The UI plug-in's object and the module's two entry points.
#include <cstring>
#include <new>

#include "common_ui.h"
#include "driver/devmode.h"
#include "uishim.h"

namespace kq::uishim {
namespace {

kq::com::ServerCount g_count;  // live plug-in objects and server locks

}  // namespace

UiObject::UiObject() : PluginObject(g_count) {}

namespace {

// The module's class factory makes its objects with this.
IUnknown* MakeObject() { return new (std::nothrow) UiObject(); }

}  // namespace

HRESULT UiObject::GetInfo(DWORD mode, void* buffer, DWORD size, DWORD* needed) {
  if (!needed || (mode != OEMGI_GETSIGNATURE && mode != OEMGI_GETVERSION && mode != OEMGI_GETPUBLISHERINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  *needed = 4;
  if (!buffer || size < 4) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  if (mode == OEMGI_GETPUBLISHERINFO) {
    *needed = 0;
    SetLastError(ERROR_NOT_SUPPORTED);
    return E_FAIL;
  }
  const DWORD value = mode == OEMGI_GETSIGNATURE ? driver::kDevmodeSignature : driver::kDevmodeVersion;
  std::memcpy(buffer, &value, 4);
  return S_OK;
}

HRESULT UiObject::DevMode(DWORD mode, OEMDMPARAM* param) { return driver::hrOEMDevMode(mode, param); }

HRESULT UiObject::CommonUIProp(DWORD mode, OEMCUIPPARAM* param) { return kq::uishim::CommonUIProp(mode, param); }

HRESULT UiObject::DocumentPropertySheets(PROPSHEETUI_INFO* info, LONG_PTR lParam) {
  return kq::uishim::DocumentPropertySheets(info, lParam, Services());
}

HRESULT UiObject::DevicePropertySheets(PROPSHEETUI_INFO* info, LONG_PTR lParam) {
  return kq::uishim::DevicePropertySheets(info, lParam);
}

}  // namespace kq::uishim

// The module's entry points (exported by name; the export map keeps only these).
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return kq::com::GetServerClassObject(clsid, iid, out, kq::uishim::CLSID_OEMUI, kq::uishim::MakeObject,
                                       kq::uishim::g_count);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return kq::com::CanUnloadServer(kq::uishim::g_count);
}
