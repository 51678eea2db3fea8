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

}  // namespace kq::com
