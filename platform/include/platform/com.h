// Component objects as the driver host and its plug-ins use them: IUnknown, class factories,
// the in-process server entry points, interlocked counters and HRESULT helpers.
//
// An interface is a C++ class of pure virtual methods in the interface's own order; an object
// answers QueryInterface for the identifiers it serves. Reference counts belong to the object.
// Every module of a process is built by one compiler, so the virtual tables agree.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win.h"

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects are released, never deleted through an interface
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The two entry points of an in-process server module.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);
using LPFNCANUNLOADNOW = HRESULT (*)();

constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);

constexpr HRESULT MAKE_HRESULT(unsigned severity, unsigned facility, unsigned code) {
  return static_cast<HRESULT>((severity << 31) | (facility << 16) | (code & 0xFFFFu));
}
constexpr unsigned HRESULT_CODE(HRESULT hr) { return static_cast<std::uint32_t>(hr) & 0xFFFFu; }
constexpr unsigned HRESULT_FACILITY(HRESULT hr) { return (static_cast<std::uint32_t>(hr) >> 16) & 0x1FFFu; }
constexpr unsigned HRESULT_SEVERITY(HRESULT hr) { return static_cast<std::uint32_t>(hr) >> 31; }

// Interlocked counters: sequentially consistent, as the objects' reference counts need.
inline LONG InterlockedIncrement(LONG volatile* value) {
  return __atomic_add_fetch(const_cast<LONG*>(value), 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* value) {
  return __atomic_sub_fetch(const_cast<LONG*>(value), 1, __ATOMIC_SEQ_CST);
}

namespace kq::com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
KQ_PLATFORM_API std::string GuidText(const GUID& guid);
// Parses that form (braces optional, either case); false for anything else.
KQ_PLATFORM_API bool ParseGuid(const std::string& text, GUID& out);

// Gets an object of a class from an in-process server module the caller has loaded: the
// module's DllGetClassObject gives the factory, whose CreateInstance makes the object for iid.
// The factory is released before return. E_NOINTERFACE-style results of the module pass
// through; a module without the export gives CLASS_E_CLASSNOTAVAILABLE.
KQ_PLATFORM_API HRESULT CreateFromModule(void* module, REFCLSID clsid, REFIID iid, void** out);

// What an in-process server module counts for its DllCanUnloadNow: its live objects (each object
// counts itself up when made and down when destroyed) and the server locks its factories hold.
// Each module owns one; the platform is shared by every module of a process, so it keeps none.
struct ServerCount {
  LONG objects = 0;
  LONG locks = 0;
};

// Makes one object of a module's class, its reference count at one; nullptr when out of memory.
using ObjectMaker = IUnknown* (*)();

// A module's DllGetClassObject for its one class: for served, a new class factory answering iid
// (IUnknown or IClassFactory), whose CreateInstance makes an object with make (no aggregation:
// CLASS_E_NOAGGREGATION) and hands out its iid, and whose LockServer counts in count.locks.
// Another class gives CLASS_E_CLASSNOTAVAILABLE. *out is nullptr on every failure. count must
// outlive the factory (a module's own static).
KQ_PLATFORM_API HRESULT GetServerClassObject(REFCLSID clsid, REFIID iid, void** out, REFCLSID served, ObjectMaker make,
                                             ServerCount& count);
// A module's DllCanUnloadNow: S_OK when it has no live object and no server lock, else S_FALSE.
KQ_PLATFORM_API HRESULT CanUnloadServer(const ServerCount& count);

}  // namespace kq::com
