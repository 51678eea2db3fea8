// The class factory and entry points every in-process server module shares: the module keeps
// only its class id, its objects and its counts.
#include <new>

#include "platform/com.h"

namespace {

// Counts its own references and deletes itself when the last one goes, so it must live on the
// heap. It keeps only a reference to the server's counts, which must outlive it.
class ClassFactory final : public IClassFactory {
 public:
  ClassFactory(kq::com::ObjectMaker make, kq::com::ServerCount& count) : make_(make), count_(count) {}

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
    // The new count is kept in a local because the members are gone after the delete.
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out) *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* object = make_();
    if (!object) return E_OUTOFMEMORY;
    // QueryInterface takes the caller's reference and the Release below drops the one make_ handed
    // over. If the interface is refused, that Release is what frees the object.
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&count_.locks);
    else
      InterlockedDecrement(&count_.locks);
    return S_OK;
  }

 private:
  ~ClassFactory() = default;  // released, never deleted from outside
  LONG refs_ = 1;
  kq::com::ObjectMaker make_;
  kq::com::ServerCount& count_;
};

}  // namespace

namespace kq::com {

HRESULT GetServerClassObject(REFCLSID clsid, REFIID iid, void** out, REFCLSID served, ObjectMaker make,
                             ServerCount& count) {
  if (out) *out = nullptr;
  if (!(clsid == served) || !make) return CLASS_E_CLASSNOTAVAILABLE;
  // The non-throwing new turns a failed allocation into an error code, so no exception crosses the
  // COM boundary.
  auto* factory = new (std::nothrow) ClassFactory(make, count);
  if (!factory) return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(iid, out);
  // Drops the creator's reference: the caller's remains on success, and on failure the factory is
  // destroyed here.
  factory->Release();
  return hr;
}

HRESULT CanUnloadServer(const ServerCount& count) {
  // Atomic loads match the interlocked changes that other threads may be making.
  return __atomic_load_n(&count.objects, __ATOMIC_SEQ_CST) != 0 || __atomic_load_n(&count.locks, __ATOMIC_SEQ_CST) != 0
             ? S_FALSE
             : S_OK;
}

}  // namespace kq::com
