// What both plug-in objects of the driver share: the reference count, the place in their
// module's count of live objects, and the driver host's helper interface they are handed.
#pragma once

#include "platform/com.h"

namespace kq::driver {

// Object is the plug-in's own class, deriving from this one (its destructor private, this class
// its friend). It serves IUnknown and the host's Interface (identifier kIid), and keeps the host's
// helper interface HostServices (identifier kServicesIid) from PublishDriverInterface until it is
// destroyed. While it lives it counts in its module's ServerCount.
template <class Object, class Interface, const IID& kIid, class HostServices, const IID& kServicesIid>
class PluginObject : public Interface {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == kIid) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }

  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

  ULONG Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) {
      ReleaseServices();
      delete static_cast<Object*>(this);
    }
    return static_cast<ULONG>(n);
  }

  // The host hands its helper interface once; a later call keeps the first one.
  HRESULT PublishDriverInterface(IUnknown* host) override {
    if (help_) return S_OK;
    if (!host) return E_FAIL;
    void* out = nullptr;
    if (FAILED(host->QueryInterface(kServicesIid, &out)) || !out) {
      help_ = nullptr;
      return E_FAIL;
    }
    help_ = static_cast<HostServices*>(out);
    return S_OK;
  }

  HostServices* Services() const { return help_; }

 protected:
  explicit PluginObject(com::ServerCount& count) : count_(count) { InterlockedIncrement(&count_.objects); }
  ~PluginObject() { InterlockedDecrement(&count_.objects); }

  // Lets go of the host's helper interface (when the host disables the driver, or at the end).
  void ReleaseServices() {
    if (help_) {
      help_->Release();
      help_ = nullptr;
    }
  }

  HostServices* help_ = nullptr;

 private:
  LONG refs_ = 1;
  com::ServerCount& count_;
};

}  // namespace kq::driver
