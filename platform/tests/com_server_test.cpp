// The class factory and entry points the in-process server modules share.
#include <gtest/gtest.h>

#include <new>

#include "platform/com.h"

namespace {

// {1E0A6C41-3B52-4F1D-9A7E-2C5D8B90F317}: a test class.
constexpr CLSID kTestClass = {0x1E0A6C41, 0x3B52, 0x4F1D, {0x9A, 0x7E, 0x2C, 0x5D, 0x8B, 0x90, 0xF3, 0x17}};
// {1E0A6C42-3B52-4F1D-9A7E-2C5D8B90F317}: a class nobody serves.
constexpr CLSID kOtherClass = {0x1E0A6C42, 0x3B52, 0x4F1D, {0x9A, 0x7E, 0x2C, 0x5D, 0x8B, 0x90, 0xF3, 0x17}};

// Two modules' counts, as two plug-ins loaded into one process keep them.
kq::com::ServerCount g_first;
kq::com::ServerCount g_second;

// An object of the first module, serving IUnknown only.
class Object final : public IUnknown {
 public:
  // Construction and destruction keep the first module's object count, which is what lets the
  // tests see through CanUnloadServer whether an object is still alive.
  Object() { InterlockedIncrement(&g_first.objects); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(this);
      // The pointer handed out carries its own reference, which the receiver has to release.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG Release() override {
    // The count is kept in a local because `this` may be gone by the time it is returned.
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

 private:
  // Private, so that objects end through Release and cannot be deleted or put on the stack by a
  // test.
  ~Object() { InterlockedDecrement(&g_first.objects); }
  // Starts at 1 for whoever creates the object. QueryInterface makes it 2, so the factory has to
  // drop its own reference for the client's single Release to reach 0.
  LONG refs_ = 1;
};

IUnknown* MakeObject() { return new (std::nothrow) Object(); }
// Plays the part of an allocation that failed.
IUnknown* MakeNothing() { return nullptr; }

TEST(ComServer, FactoryServesOnlyItsClassAndCountsInItsOwnModule) {
  // A non-null start value shows that a refused call clears the result instead of leaving it
  // alone.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(kq::com::GetServerClassObject(kOtherClass, IID_IClassFactory, &out, kTestClass, MakeObject, g_first),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  // Class and interface ids share one type, so kOtherClass serves here as an interface that the
  // factory does not know.
  EXPECT_EQ(kq::com::GetServerClassObject(kTestClass, kOtherClass, &out, kTestClass, MakeObject, g_first),
            E_NOINTERFACE)
      << "a factory serves IUnknown and IClassFactory only";
  EXPECT_EQ(out, nullptr);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(kq::com::GetServerClassObject(kTestClass, IID_IClassFactory, reinterpret_cast<void**>(&factory), kTestClass,
                                          MakeObject, g_first),
            S_OK);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(kq::com::CanUnloadServer(g_first), S_OK) << "a factory alone keeps no module loaded";

  IUnknown* object = nullptr;
  // Any non-null outer object asks for aggregation; the factory itself is just at hand.
  EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, reinterpret_cast<void**>(&object)), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  // Object does not serve IClassFactory, so the refusal comes from its QueryInterface, after it
  // was made. The unload check that follows would return S_FALSE if the factory had kept its
  // reference.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, reinterpret_cast<void**>(&object)), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(kq::com::CanUnloadServer(g_first), S_OK) << "the refused object is gone";

  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(kq::com::CanUnloadServer(g_first), S_FALSE) << "an object is alive";
  EXPECT_EQ(kq::com::CanUnloadServer(g_second), S_OK) << "the other module's count is its own";
  // One Release must be enough to destroy the object, which proves that the client held the sole
  // reference.
  object->Release();
  EXPECT_EQ(kq::com::CanUnloadServer(g_first), S_OK);

  // A lock has to hold the module without any object alive, and the matching unlock has to free it
  // again.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(kq::com::CanUnloadServer(g_first), S_FALSE) << "a server lock";
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(kq::com::CanUnloadServer(g_first), S_OK);
  factory->Release();
}

TEST(ComServer, AnObjectThatCannotBeMadeIsOutOfMemory) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(kq::com::GetServerClassObject(kTestClass, IID_IUnknown, reinterpret_cast<void**>(&factory), kTestClass,
                                          MakeNothing, g_second),
            S_OK);
  void* object = reinterpret_cast<void*>(1);
  // The factory must report the missing object as E_OUTOFMEMORY and clear the result, without
  // calling anything on the null pointer.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), E_OUTOFMEMORY);
  EXPECT_EQ(object, nullptr);
  factory->Release();
}

}  // namespace
