// The UI plug-in's class factory and object.
#include <gtest/gtest.h>

#include <vector>

#include "driver/devmode.h"
#include "uishim.h"

// Drives the module through its two exported entry points, the way a COM host would, and checks
// the object's simple calls. NewObject asks DllGetClassObject for the factory, creates the object
// and drops the factory, leaving the caller one reference that the test ends with Release. A live
// object keeps the module from unloading, so a reference left over by one test would also disturb
// the unload checks of another.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
extern "C" HRESULT DllCanUnloadNow();

namespace {

using kq::uishim::CLSID_OEMUI;

// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}: the rendering plug-in's class.
constexpr CLSID kRenderClass = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

IPrintOemUI* NewObject() {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(DllGetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IPrintOemUI* object = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI, reinterpret_cast<void**>(&object)), S_OK);
  factory->Release();
  return object;
}

TEST(UiObjects, FactoryServesOnlyItsClass) {
  void* out = nullptr;
  EXPECT_EQ(DllGetClassObject(kRenderClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_OEMUI, IID_IUnknown, reinterpret_cast<void**>(&factory)), S_OK);
  // The factory merely serves as a non-null outer object, which is enough to have aggregation
  // refused.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IPrintOemUI, &out),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemDriverUI, &out), E_NOINTERFACE);
  EXPECT_EQ(factory->QueryInterface(IID_IPrintOemUI, &out), E_NOINTERFACE);
  factory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  IPrintOemUI* ui = NewObject();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(ui->Release(), 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(UiObjects, GetInfo) {
  IPrintOemUI* ui = NewObject();
  DWORD value = 0, needed = 7;
  const struct {
    DWORD mode;
    DWORD size;
    bool withNeeded;
    HRESULT hr;
    DWORD needed;
    DWORD error;
    DWORD value;
  } cases[] = {
      {OEMGI_GETSIGNATURE, 4, true, S_OK, 4, 0, 0x4D534654},
      {OEMGI_GETVERSION, 4, true, S_OK, 4, 0, 1},
      {OEMGI_GETPUBLISHERINFO, 4, true, E_FAIL, 0, ERROR_NOT_SUPPORTED, 0},
      {OEMGI_GETSIGNATURE, 2, true, E_FAIL, 4, ERROR_INSUFFICIENT_BUFFER, 0},
      {OEMGI_GETINTERFACEVERSION, 4, true, E_FAIL, 7, ERROR_INVALID_PARAMETER, 0},
      {OEMGI_GETSIGNATURE, 4, false, E_FAIL, 7, ERROR_INVALID_PARAMETER, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    value = 0;
    // 7 marks needed as untouched. A rejected mode leaves it at 7, an unsupported one sets 0, and
    // a buffer of 2 bytes sets 4 so that the caller can retry with enough room.
    needed = 7;
    SetLastError(0);
    EXPECT_EQ(ui->GetInfo(c.mode, &value, c.size, c.withNeeded ? &needed : nullptr), c.hr);
    EXPECT_EQ(needed, c.needed);
    if (FAILED(c.hr)) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(value, c.value);
  }
  ui->Release();
}

TEST(UiObjects, DevModeIsTheSharedHandler) {
  IPrintOemUI* ui = NewObject();
  OEMDMPARAM param{};
  EXPECT_EQ(ui->DevMode(OEMDM_SIZE, &param), S_OK);
  EXPECT_EQ(param.cbBufSize, 2544u);
  // The last error is cleared first, so the code checked below must come from the refused mode 5
  // and not from an earlier call.
  SetLastError(0);
  EXPECT_EQ(ui->DevMode(5, &param), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ui->DevQueryPrintEx(nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  ui->Release();
}

}  // namespace
