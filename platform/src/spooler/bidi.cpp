// The bidi session and request objects of the spooler: the IEEE 1284 device id of a queue's
// USB printer.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bidispl.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "platform/usb.h"
#include "wide_text.h"

namespace {

// Lets a caller ask a print queue for the device id of its printer through two reference-counted
// objects. A Session is bound to a queue, and its SendRecv takes the schema from a Request, looks
// up the queue's port, asks for the id and leaves the answer in that Request for the caller to
// read. Both objects start with one reference, owned by whoever created them.
constexpr char16_t kDeviceIdSchema[] = u"\\Printer.DeviceInfo:IEEE1284DeviceID";
constexpr HRESULT kNotSupported = 50;
constexpr HRESULT kDeviceOffline = 13004;
constexpr HRESULT kNotBound = static_cast<HRESULT>(0x8007000Cu);  // HRESULT_FROM_WIN32(ERROR_INVALID_ACCESS)

using kq::host::detail::Wide;

// Allocates with malloc because the caller gives blocks back through BidiMemFree. At least one
// byte is requested, so null always means out of memory.
void* Copy(const void* data, std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (p && n) std::memcpy(p, data, n);
  return p;
}

class Request final : public IBidiRequest {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because the members are gone after the delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT SetSchema(LPCWSTR schema) override {
    if (!schema) return E_POINTER;
    schema_ = Wide(schema);
    return S_OK;
  }
  HRESULT GetResult(HRESULT* result) override {
    if (!result) return E_POINTER;
    // There is no result until SendRecv has stored an answer.
    if (!sent_) return E_UNEXPECTED;
    *result = result_;
    return S_OK;
  }
  HRESULT GetOutputData(DWORD index, LPWSTR* schema, DWORD* type, BYTE** data, ULONG* size) override {
    if (!schema || !type || !data || !size) return E_POINTER;
    if (index >= entries_.size()) return E_INVALIDARG;
    // Sizes are in bytes and include the terminator: a text of 2 characters reports 6.
    const std::u16string& text = entries_[index];
    *schema = static_cast<LPWSTR>(Copy(schema_.c_str(), (schema_.size() + 1) * sizeof(char16_t)));
    *data = static_cast<BYTE*>(Copy(text.c_str(), (text.size() + 1) * sizeof(char16_t)));
    // One copy may have succeeded alone; free accepts null, so both can be passed to it.
    if (!*schema || !*data) {
      std::free(*schema);
      std::free(*data);
      return E_OUTOFMEMORY;
    }
    *type = BIDI_TEXT;
    *size = static_cast<ULONG>((text.size() + 1) * sizeof(char16_t));
    return S_OK;
  }
  HRESULT GetEnumCount(DWORD* count) override {
    if (!count) return E_POINTER;
    if (!sent_) return E_UNEXPECTED;
    *count = static_cast<DWORD>(entries_.size());
    return S_OK;
  }

  const std::u16string& schema() const { return schema_; }
  // Replaces the previous answer whole, so a request can be sent again.
  void Answer(HRESULT result, std::vector<std::u16string> entries) {
    sent_ = true;
    result_ = result;
    entries_ = std::move(entries);
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::u16string schema_;
  bool sent_ = false;
  HRESULT result_ = S_OK;
  std::vector<std::u16string> entries_;
};

class Session final : public IBidiSpl {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      // There is no destructor that closes the printer handle, so it has to happen before the
      // delete.
      UnbindDevice();
      delete this;
    }
    return n;
  }
  HRESULT BindDevice(LPCWSTR device, DWORD access) override {
    if (!device) return E_POINTER;
    if (access != BIDI_ACCESS_USER && access != BIDI_ACCESS_ADMINISTRATOR) return E_INVALIDARG;
    // Binding again needs UnbindDevice first; otherwise the open handle would be overwritten and
    // lost.
    if (queue_) return E_UNEXPECTED;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr,
                               access == BIDI_ACCESS_ADMINISTRATOR ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE};
    HANDLE h = nullptr;
    if (!OpenPrinterW(device, &h, &defaults)) return HRESULT_FROM_WIN32(GetLastError());
    queue_ = h;
    return S_OK;
  }
  HRESULT UnbindDevice() override {
    if (!queue_) return kNotBound;
    ClosePrinter(queue_);
    queue_ = nullptr;
    return S_OK;
  }
  HRESULT SendRecv(LPCWSTR action, IBidiRequest* request) override {
    if (!action || !request) return E_POINTER;
    if (!queue_) return kNotBound;
    // schema() and Answer are not part of the interface, so only requests of this class can be
    // served.
    auto* r = dynamic_cast<Request*>(request);
    if (!r) return E_INVALIDARG;
    if (Wide(action) != BIDI_ACTION_GET) return E_INVALIDARG;
    if (r->schema() != kDeviceIdSchema) {
      // The exchange itself counts as done: S_OK is returned and the caller finds the failure
      // through GetResult.
      r->Answer(E_NOTIMPL, {});
      return S_OK;
    }
    DWORD needed = 0;
    // The first call only learns the size needed, the second fills the buffer.
    GetPrinterW(queue_, 5, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!GetPrinterW(queue_, 5, buffer.data(), needed, &needed)) return HRESULT_FROM_WIN32(GetLastError());
    PRINTER_INFO_5W info;
    // The copied structure's strings still point into `buffer`, which must outlive their use.
    std::memcpy(&info, buffer.data(), sizeof info);
    std::string id;
    if (!kq::usb::DeviceIdOfPort(Wide(info.pPortName), id)) {
      // Read before any other call can change it. A missing file is reported as kNotSupported,
      // other errors as their HRESULT.
      const DWORD error = GetLastError();
      r->Answer(error == ERROR_FILE_NOT_FOUND ? kNotSupported : HRESULT_FROM_WIN32(error), {});
      return S_OK;
    }
    if (id.empty()) {
      r->Answer(S_OK, {});  // the printer reported no device id
      return S_OK;
    }
    r->Answer(S_OK, {kq::host::Utf8ToWide(id)});
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  HANDLE queue_ = nullptr;
};

}  // namespace

HRESULT CreateBidiSpl(IBidiSpl** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) Session();
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateBidiRequest(IBidiRequest** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) Request();
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Frees the schema and data blocks handed out by GetOutputData.
void BidiMemFree(void* block) { std::free(block); }
