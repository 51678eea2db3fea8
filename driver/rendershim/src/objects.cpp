// The rendering plug-in's object and the module's two entry points.
#include <cstring>
#include <new>

#include "driver/devmode.h"
#include "platform/spooler.h"
#include "render_object.h"
#include "rendershim.h"

namespace kq::rendershim {
namespace {

// The host obtains a RenderObject through the class factory, calls EnableDriver for the hook table
// and EnablePDEV for a state per device, and then sends commands and bands that work on that state
// until DisablePDEV frees it. Output written through WritePrinter gathers in the object's buffer
// and reaches the spooler when the buffer is full or flushed. This count is shared by the objects,
// the factory and DllCanUnloadNow, so all of them must use the same one.
kq::com::ServerCount g_count;  // live plug-in objects and server locks

// The 22 methods the driver host may call with real work or a documented answer.
const char* const kImplemented[] = {
    "CommandCallback",    "Compression",      "DevMode",      "DisableDriver", "DisablePDEV",    "DownloadCharGlyph",
    "DownloadFontHeader", "DriverDMS",        "EnableDriver", "EnablePDEV",    "FilterGraphics", "GetInfo",
    "HalftonePattern",    "ImageProcessing",  "MemoryUsage",  "OutputCharStr", "ResetPDEV",      "SendFontCmd",
    "TextOutAsBitmap",    "TTDownloadMethod", "TTYGetInfo",   "WritePrinter"};

}  // namespace

RenderObject::RenderObject() : PluginObject(g_count) {}

namespace {

// The module's class factory makes its objects with this.
IUnknown* MakeObject() { return new (std::nothrow) RenderObject(); }

}  // namespace

// A caller may ask first with no buffer: for the signature and the version, needed is set to 4
// before the buffer is checked, so the failed call still tells the size.
HRESULT RenderObject::GetInfo(DWORD mode, void* buffer, DWORD size, DWORD* needed) {
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  if (mode == OEMGI_GETPUBLISHERINFO) {
    *needed = 8;
    return E_FAIL;
  }
  if (mode != OEMGI_GETSIGNATURE && mode != OEMGI_GETVERSION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  *needed = 4;
  if (!buffer || size < 4) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  const DWORD value = mode == OEMGI_GETSIGNATURE ? driver::kDevmodeSignature : driver::kDevmodeVersion;
  // The value is copied as bytes, so the caller's buffer need not be aligned for a DWORD.
  std::memcpy(buffer, &value, 4);
  return S_OK;
}

HRESULT RenderObject::DevMode(DWORD mode, OEMDMPARAM* param) { return driver::hrOEMDevMode(mode, param); }

HRESULT RenderObject::EnableDriver(DWORD, DWORD, DRVENABLEDATA* data) {
  if (!data) return E_FAIL;
  data->iDriverVersion = PRINTER_OEMINTF_VERSION;
  data->c = kHookCount;
  // The structure's field is not const, hence the cast. The host keeps the pointer after this
  // call, which works because the table is static.
  data->pdrvfn = const_cast<DRVFN*>(kHookTable);
  return S_OK;
}

HRESULT RenderObject::DisableDriver() {
  ReleaseServices();
  return S_OK;
}

HRESULT RenderObject::EnablePDEV(PDEVOBJ*, WCHAR*, ULONG, HSURF*, ULONG, GDIINFO*, ULONG, DEVINFO* devInfo,
                                 DRVENABLEDATA* hostFunctions, PDEVOEM* pdevOem) {
  if (!pdevOem) return E_FAIL;
  // The state is handed to the host through pdevOem and belongs to that PDEV until DisablePDEV
  // frees it.
  OEMPDEV* state = CreatePdevState(hostFunctions);
  if (!state) return E_FAIL;
  // The flag is added with an OR so that the capabilities already set by the host remain.
  if (devInfo) devInfo->flGraphicsCaps |= GCAPS_ICM;
  *pdevOem = state;
  return S_OK;
}

HRESULT RenderObject::DisablePDEV(PDEVOBJ* pdev) {
  if (pdev && pdev->pdevOEM) {
    // The open page must be abandoned while the state still exists, so this comes before the free.
    // Clearing the pointer afterwards makes a second call do nothing and makes the hooks find no
    // state.
    AbandonOpenPage(static_cast<OEMPDEV*>(pdev->pdevOEM));
    FreePdevState(static_cast<OEMPDEV*>(pdev->pdevOEM));
    pdev->pdevOEM = nullptr;
  }
  return S_OK;
}

// The new PDEV takes over the old one's settings by copying the whole state. The page's handle and
// sink are then cleared in the copy, since otherwise two states would refer to the same page. If
// either state is absent nothing is copied, and the call still succeeds.
HRESULT RenderObject::ResetPDEV(PDEVOBJ* oldPdev, PDEVOBJ* newPdev) {
  if (oldPdev && newPdev && oldPdev->pdevOEM && newPdev->pdevOEM) {
    auto* from = static_cast<OEMPDEV*>(oldPdev->pdevOEM);
    auto* to = static_cast<OEMPDEV*>(newPdev->pdevOEM);
    *to = *from;
    // The page's handle and sink stay with the old PDEV.
    to->imageHandle = nullptr;
    to->sink = nullptr;
    to->sinkFailed = false;
  }
  return S_OK;
}

// The comparison is exact and case-sensitive. A method that gains real work must also be added to
// kImplemented, or the host is told that it is absent.
HRESULT RenderObject::GetImplementedMethod(const char* name) {
  if (!name) return S_FALSE;
  for (const char* m : kImplemented)
    if (std::strcmp(m, name) == 0) return S_OK;
  return S_FALSE;
}

HRESULT RenderObject::CommandCallback(PDEVOBJ* pdev, DWORD id, DWORD, DWORD*, INT* result) {
  if (pdev && pdev->pdevOEM) HandleCommand(pdev, static_cast<OEMPDEV*>(pdev->pdevOEM), help_, this, id);
  if (result) *result = 0;
  return S_OK;
}

// A missing argument clears result before failing, so the caller is not left with an old pointer.
// bits is not part of the check and goes to ProcessBand as it came.
HRESULT RenderObject::ImageProcessing(PDEVOBJ* pdev, BYTE* bits, BITMAPINFOHEADER* header, BYTE*, DWORD,
                                      IPPARAMS* params, BYTE** result) {
  if (!pdev || !pdev->pdevOEM || !header || !params || !result) {
    if (result) *result = nullptr;
    return E_FAIL;
  }
  return ProcessBand(pdev, static_cast<OEMPDEV*>(pdev->pdevOEM), help_, bits, header, params, result);
}

HRESULT RenderObject::FilterGraphics(PDEVOBJ* pdev, BYTE* buffer, DWORD length) {
  DWORD written = 0;
  if (!help_ || FAILED(help_->DrvWriteSpoolBuf(pdev, buffer, length, &written))) return S_FALSE;
  // A partial write counts as a failure here; the remainder is not sent again.
  return written == length ? S_OK : S_FALSE;
}

HRESULT RenderObject::WritePrinter(PDEVOBJ* pdev, void* buffer, DWORD length, DWORD* written) {
  // SpoolWrite takes a null pointer or a zero length as a request to flush, so an empty write from
  // the host must stop here.
  if (!pdev || !buffer || length == 0) return S_OK;
  const BOOL ok = SpoolWrite(pdev, buffer, length);
  // Success means that the bytes were taken into the buffer or sent; some may still wait there for
  // a later flush.
  if (written) *written = ok ? length : 0;
  return ok ? S_OK : E_FAIL;
}

namespace {

// Hands all size bytes to the spooler: a queue may take fewer than it is given in one call, and
// the rest follows in further calls. A call that fails, or takes nothing, fails the write.
BOOL WriteWhole(HANDLE printer, const std::uint8_t* data, DWORD size) {
  while (size > 0) {
    DWORD done = 0;
    // The check of done against size keeps the unsigned subtraction below from wrapping, and the
    // check for zero keeps the loop from running forever. If 60 of 100 bytes are taken, the next
    // call offers the other 40.
    if (!::WritePrinter(printer, data, size, &done) || done == 0 || done > size) return FALSE;
    data += done;
    size -= done;
  }
  return TRUE;
}

}  // namespace

BOOL RenderObject::SpoolWrite(PDEVOBJ* pdev, const void* data, DWORD length) {
  if (!data || length == 0) {
    // Flush.
    if (fill_ == 0) return TRUE;
    const BOOL ok = WriteWhole(pdev->hPrinter, buffer_, fill_);
    // The buffer counts as empty even if the write failed, so the same bytes are not sent again by
    // the next flush.
    fill_ = 0;
    return ok;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  DWORD left = length;
  // The comparison includes equality, so a buffer that becomes exactly full is written at once and
  // fill_ stays below kSpoolBufferSize after a successful call. With a size of 8, 5 bytes waiting
  // and 12 arriving, 3 complete the first block, 8 make a second, and 1 remains.
  while (left >= kSpoolBufferSize - fill_) {
    const DWORD room = kSpoolBufferSize - fill_;
    std::memcpy(buffer_ + fill_, bytes, room);
    bytes += room;
    left -= room;
    if (!WriteWhole(pdev->hPrinter, buffer_, kSpoolBufferSize)) return FALSE;
    fill_ = 0;
  }
  // The loop has ended, so left is smaller than the free room and the copy fits.
  std::memcpy(buffer_ + fill_, bytes, left);
  fill_ += left;
  return TRUE;
}

}  // namespace kq::rendershim

// The module's entry points (exported by name; the module's export map keeps only these, the
// plug-in's other C names stay inside).
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  // The factory gets MakeObject, which returns null when memory runs out instead of throwing
  // across the COM boundary.
  return kq::com::GetServerClassObject(clsid, iid, out, kq::rendershim::CLSID_OEMRENDER, kq::rendershim::MakeObject,
                                       kq::rendershim::g_count);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // The answer rests on the same count that the objects and the factory use.
  return kq::com::CanUnloadServer(kq::rendershim::g_count);
}
