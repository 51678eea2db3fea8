// The UI plug-in's class factory, object and the module's two entry points.
#include <cstring>
#include <new>

#include "driver/devmode.h"
#include "uishim.h"

namespace kq::uishim {
namespace {

LONG g_objects = 0;
LONG g_locks = 0;

class ClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out) *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) UiObject();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&g_locks);
    else
      InterlockedDecrement(&g_locks);
    return S_OK;
  }

 private:
  LONG refs_ = 1;
};

}  // namespace

UiObject::UiObject() { InterlockedIncrement(&g_objects); }
UiObject::~UiObject() { InterlockedDecrement(&g_objects); }

HRESULT UiObject::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPrintOemUI) {
    *out = static_cast<IPrintOemUI*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG UiObject::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG UiObject::Release() {
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) {
    if (help_) {
      help_->Release();
      help_ = nullptr;
    }
    delete this;
  }
  return static_cast<ULONG>(n);
}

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

HRESULT UiObject::PublishDriverInterface(IUnknown* host) {
  if (help_) return S_OK;
  if (!host) return E_FAIL;
  void* out = nullptr;
  if (FAILED(host->QueryInterface(IID_IPrintOemDriverUI, &out)) || !out) {
    help_ = nullptr;
    return E_FAIL;
  }
  help_ = static_cast<IPrintOemDriverUI*>(out);
  return S_OK;
}

}  // namespace kq::uishim

// The module's entry points (exported by name; the export map keeps only these).
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out) *out = nullptr;
  if (!(clsid == kq::uishim::CLSID_OEMUI)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) kq::uishim::ClassFactory();
  if (!factory) return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return kq::uishim::g_objects != 0 || kq::uishim::g_locks != 0 ? S_FALSE : S_OK;
}
