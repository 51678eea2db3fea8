// The spooler's bidirectional-communication objects: a bidi session bound to a queue and the
// requests sent through it. Only the device-id schema is answered: for a queue on a USB port it
// is the IEEE 1284 device id of the printer plugged into that port.
//
// Objects are reference counted (Release frees them at zero). Call results are HRESULTs; a
// request's own result (GetResult) is the spooler's error value for that request: 0, 50 for a
// queue whose port has no USB printer, E_NOTIMPL for an unknown schema. A printer that reports
// no device id answers with no entries.
#pragma once

#include "platform/win.h"

constexpr DWORD BIDI_ACCESS_ADMINISTRATOR = 0x1;
constexpr DWORD BIDI_ACCESS_USER = 0x2;

enum BIDI_TYPE : DWORD {
  BIDI_NULL = 0,
  BIDI_INT = 1,
  BIDI_FLOAT = 2,
  BIDI_BOOL = 3,
  BIDI_STRING = 4,
  BIDI_TEXT = 5,
  BIDI_ENUM = 6,
  BIDI_BLOB = 7,
};

inline constexpr char16_t BIDI_ACTION_GET[] = u"Get";

class IBidiRequest {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetSchema(LPCWSTR schema) = 0;
  // The request's result once it was sent.
  virtual HRESULT GetResult(HRESULT* result) = 0;
  // Entry `index` of the answer: its schema and its data, both allocated for the caller, who
  // frees them with BidiMemFree.
  virtual HRESULT GetOutputData(DWORD index, LPWSTR* schema, DWORD* type, BYTE** data, ULONG* size) = 0;
  virtual HRESULT GetEnumCount(DWORD* count) = 0;

 protected:
  ~IBidiRequest() = default;
};

class IBidiSpl {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Binds the session to a queue (HRESULT_FROM_WIN32 of the open's error when it fails).
  virtual HRESULT BindDevice(LPCWSTR device, DWORD access) = 0;
  virtual HRESULT UnbindDevice() = 0;
  virtual HRESULT SendRecv(LPCWSTR action, IBidiRequest* request) = 0;

 protected:
  ~IBidiSpl() = default;
};

// The class objects of the spooler's bidi interface (S_OK and a new object with one reference).
KQ_PLATFORM_API HRESULT CreateBidiSpl(IBidiSpl** out);
KQ_PLATFORM_API HRESULT CreateBidiRequest(IBidiRequest** out);
KQ_PLATFORM_API void BidiMemFree(void* block);
