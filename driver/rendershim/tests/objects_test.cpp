// The rendering plug-in's class factory and object.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/spooler.h"
#include "platform/unidrv.h"
#include "render_object.h"
#include "rendershim.h"
#include "testkit/hostroot.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
extern "C" HRESULT DllCanUnloadNow();

namespace {

using namespace kq::rendershim;

// The factory is released to 0 before the object is returned, which shows that the object does not
// hold it. The caller owns the single reference and must release it.
IPrintOemUni2* NewObject() {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IPrintOemUni2* object = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
  return object;
}

TEST(RenderObjects, FactoryAndInterfaces) {
  // Starts as a non-null value so that the null check below proves the refused call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(CLSID_OEMUI, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  void* object = nullptr;
  // The factory serves merely as some non-null outer object; any outer object must be refused.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni, &object), E_NOINTERFACE) << "only the second interface";
  EXPECT_EQ(object, nullptr);
  // A live factory alone does not keep the module loaded; a server lock or a living object does.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();

  IPrintOemUni2* uni = NewObject();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "an object is alive";
  void* other = nullptr;
  EXPECT_EQ(uni->QueryInterface(IID_IPrintOemUni, &other), E_NOINTERFACE);
  EXPECT_EQ(uni->QueryInterface(IID_IUnknown, &other), S_OK);
  // The query added a second reference, so this release leaves 1 and the one below reaches 0.
  EXPECT_EQ(static_cast<IUnknown*>(other)->Release(), 1u);
  EXPECT_EQ(uni->Release(), 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(RenderObjects, GetInfoAndImplementedMethods) {
  IPrintOemUni2* uni = NewObject();
  DWORD value = 0, needed = 0;
  std::uint8_t small[2];
  SetLastError(0);
  // A buffer that is too small fails, yet needed still receives the full size, so a caller can ask
  // again with 4 bytes.
  EXPECT_EQ(uni->GetInfo(OEMGI_GETSIGNATURE, small, 2, &needed), E_FAIL);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(uni->GetInfo(OEMGI_GETSIGNATURE, &value, 4, &needed), S_OK);
  EXPECT_EQ(value, 0x4D534654u);
  EXPECT_EQ(uni->GetInfo(OEMGI_GETVERSION, &value, 4, &needed), S_OK);
  EXPECT_EQ(value, 1u);
  // The publisher information needs 8 bytes, so the 4-byte value is too small for it.
  EXPECT_EQ(uni->GetInfo(OEMGI_GETPUBLISHERINFO, &value, 4, &needed), E_FAIL);
  EXPECT_EQ(needed, 8u);
  EXPECT_EQ(uni->GetInfo(2, &value, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The needed pointer is required even when the buffer is large enough.
  EXPECT_EQ(uni->GetInfo(OEMGI_GETVERSION, &value, 4, nullptr), E_FAIL);

  EXPECT_EQ(uni->GetImplementedMethod("CommandCallback"), S_OK);
  // Method names are compared with regard to case.
  EXPECT_EQ(uni->GetImplementedMethod("commandcallback"), S_FALSE);
  EXPECT_EQ(uni->GetImplementedMethod("Compression"), S_OK);
  EXPECT_EQ(uni->Compression(nullptr, nullptr, nullptr, 0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(uni->GetImplementedMethod("GetPDEVAdjustment"), S_FALSE);
  EXPECT_EQ(uni->GetImplementedMethod(nullptr), S_FALSE);

  DRVENABLEDATA table{};
  EXPECT_EQ(uni->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof table, &table), S_OK);
  EXPECT_EQ(table.iDriverVersion, 0x00010000u);
  ASSERT_EQ(table.c, 29u);
  // The order matters as well as the set: OEMPDEV::savedDdi keeps the host's functions by position
  // in this table, so moving a hook here means moving its saved function too.
  const ULONG order[29] = {12, 13, 19, 18, 20, 23, 14, 15, 16, 17, 31, 33, 32, 24, 35,
                           34, 58, 57, 26, 27, 28, 53, 47, 37, 69, 70, 74, 71, 68};
  for (int i = 0; i < 29; ++i) EXPECT_EQ(table.pdrvfn[i].iFunc, order[i]) << i;
  uni->Release();
}

// A host service object that counts its references.
class CountedServices : public IPrintOemDriverUni {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IPrintOemDriverUni || iid == IID_IUnknown) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 1 for the test, whose stack holds the object. Release never deletes, so
  // the count can still be read after the plug-in has let go.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT DrvGetDriverSetting(PDEVOBJ*, const char*, void*, DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }
  // The one service that works: it records the size of each write and reports everything as
  // written.
  HRESULT DrvWriteSpoolBuf(PDEVOBJ*, const void*, DWORD size, DWORD* written) override {
    writes.push_back(size);
    *written = size;
    return S_OK;
  }
  HRESULT DrvXMoveTo(PDEVOBJ*, INT, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT DrvYMoveTo(PDEVOBJ*, INT, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT DrvGetStandardVariable(PDEVOBJ*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT DrvGetGPDData(PDEVOBJ*, DWORD, void*, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT DrvWriteAbortBuf(PDEVOBJ*, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
  ULONG refs = 1;
  std::vector<DWORD> writes;
};

TEST(RenderObjects, PublishKeepsTheFirstServicesAndReleaseLetsGo) {
  CountedServices first, second;
  IPrintOemUni2* uni = NewObject();
  EXPECT_EQ(uni->PublishDriverInterface(&first), S_OK);
  EXPECT_EQ(uni->PublishDriverInterface(&second), S_OK);
  // Publishing adds one reference to the first services, 1 to 2; the second are ignored and stay
  // at 1.
  EXPECT_EQ(first.refs, 2u);
  EXPECT_EQ(second.refs, 1u);
  PDEVOBJ pdev{};
  BYTE data[3] = {1, 2, 3};
  EXPECT_EQ(uni->FilterGraphics(&pdev, data, 3), S_OK);
  // The size arrives at the first services, which shows that they are the ones in use and that the
  // filter passes data through in one write.
  EXPECT_EQ(first.writes, std::vector<DWORD>{3});
  uni->Release();
  // The object's last release returns its reference to the services.
  EXPECT_EQ(first.refs, 1u);
}

TEST(RenderObjects, BufferedSpoolWritesSendWholeBlocks) {
  kq::testkit::TempHostRoot root;
  // The writes need a real queue with an open RAW document, because SpoolWrite uses the PDEV's
  // printer handle and not the host services.
  ASSERT_TRUE(kq::spooler::AddPort({u"OUT", kq::spooler::PortKind::File}));
  ASSERT_TRUE(kq::spooler::AddQueue({u"Q", u"KQV-6 PLVM", u"OUT"}));
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Q", &printer, nullptr));
  DOC_INFO_1W doc{const_cast<WCHAR*>(u"d"), nullptr, const_cast<WCHAR*>(u"RAW")};
  const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<const BYTE*>(&doc));
  ASSERT_NE(job, 0u);
  PDEVOBJ pdev{};
  pdev.hPrinter = printer;

  IPrintOemUni2* uni = NewObject();
  // BufferedBytes and SpoolWrite are not part of the COM interface; the cast holds because the
  // factory made a RenderObject.
  auto* object = static_cast<RenderObject*>(uni);
  std::vector<BYTE> data(5000, 0x5A);
  DWORD written = 0;
  EXPECT_EQ(uni->WritePrinter(&pdev, nullptr, 0, nullptr), S_OK) << "the probe";
  EXPECT_EQ(uni->WritePrinter(&pdev, data.data(), 5000, &written), S_OK);
  EXPECT_EQ(written, 5000u);
  // 5,000 less two blocks of 2,048 leaves 904.
  EXPECT_EQ(object->BufferedBytes(), 904u);
  // 904 + 1,144 = 2,048: a block goes out as soon as it is full, without waiting for the next
  // byte.
  EXPECT_EQ(uni->WritePrinter(&pdev, data.data(), 1144, &written), S_OK);
  EXPECT_EQ(object->BufferedBytes(), 0u) << "the room left filled exactly";
  EXPECT_EQ(uni->WritePrinter(&pdev, data.data(), 10, &written), S_OK);
  INT result = 1;
  PDEVOBJ noState = pdev;
  // Command 11 is kCommandJobEnd. The zeroed PDEVOBJ carries no plug-in state, so the call
  // succeeds but the 10 bytes keep waiting.
  EXPECT_EQ(uni->CommandCallback(&noState, 11, 0, nullptr, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(object->BufferedBytes(), 10u) << "without a PDEV state the command does nothing";
  // The flush must come before the document ends, or the last 10 bytes would miss the job.
  EXPECT_TRUE(object->SpoolWrite(&pdev, nullptr, 0));
  EXPECT_EQ(object->BufferedBytes(), 0u);
  ASSERT_TRUE(EndDocPrinter(printer));
  ClosePrinter(printer);
  const auto jobs = kq::spooler::Jobs(u"Q");
  ASSERT_EQ(jobs.size(), 1u);
  // Two blocks from the first write, one completed by the second and the flushed rest: 6,154
  // bytes, the sum of 5,000, 1,144 and 10.
  EXPECT_EQ(jobs[0].writes, (std::vector<DWORD>{2048, 2048, 2048, 10}));
  uni->Release();
}

}  // namespace
