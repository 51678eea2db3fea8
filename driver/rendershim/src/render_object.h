// The rendering plug-in's object: the host's IPrintOemUni2.
#pragma once

#include "driver/plugin_object.h"
#include "rendershim.h"

namespace kq::rendershim {

// SpoolWrite passes data on in blocks of this size: 5,000 bytes go out as two blocks of 2,048 and
// leave 904 waiting.
constexpr DWORD kSpoolBufferSize = 2048;

// The host reaches this object through IPrintOemUni2 and owns it by reference count; the private
// destructor keeps other code from deleting it or putting it on the stack. The base keeps the
// first host services published to it, and calls such as FilterGraphics write through them.
class RenderObject final : public driver::PluginObject<RenderObject, IPrintOemUni2, IID_IPrintOemUni2,
                                                       IPrintOemDriverUni, IID_IPrintOemDriverUni> {
 public:
  RenderObject();

  HRESULT GetInfo(DWORD mode, void* buffer, DWORD size, DWORD* needed) override;
  HRESULT DevMode(DWORD mode, OEMDMPARAM* param) override;
  HRESULT EnableDriver(DWORD version, DWORD size, DRVENABLEDATA* data) override;
  HRESULT DisableDriver() override;
  HRESULT EnablePDEV(PDEVOBJ* pdevobj, WCHAR* printerName, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                     GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, DRVENABLEDATA* hostFunctions,
                     PDEVOEM* pdevOem) override;
  HRESULT DisablePDEV(PDEVOBJ* pdevobj) override;
  HRESULT ResetPDEV(PDEVOBJ* oldPdev, PDEVOBJ* newPdev) override;
  HRESULT GetImplementedMethod(const char* methodName) override;
  HRESULT DriverDMS(void*, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT CommandCallback(PDEVOBJ* pdevobj, DWORD callbackId, DWORD count, DWORD* params, INT* result) override;
  HRESULT ImageProcessing(PDEVOBJ* pdevobj, BYTE* bits, BITMAPINFOHEADER* header, BYTE* colourTable, DWORD callbackId,
                          IPPARAMS* params, BYTE** result) override;
  HRESULT FilterGraphics(PDEVOBJ* pdevobj, BYTE* buffer, DWORD length) override;
  // GetImplementedMethod answers S_OK for this name although the call itself returns E_NOTIMPL, so
  // the two answers have to be read separately.
  HRESULT Compression(PDEVOBJ*, BYTE*, BYTE*, DWORD, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT HalftonePattern(PDEVOBJ*, BYTE*, DWORD, DWORD, DWORD, DWORD, void*, DWORD) override { return E_NOTIMPL; }
  HRESULT MemoryUsage(PDEVOBJ*, OEMMEMORYUSAGE*) override { return E_NOTIMPL; }
  HRESULT DownloadFontHeader(PDEVOBJ*, UNIFONTOBJ*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DownloadCharGlyph(PDEVOBJ*, UNIFONTOBJ*, HGLYPH, DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT TTDownloadMethod(PDEVOBJ*, UNIFONTOBJ*, DWORD*) override { return E_NOTIMPL; }
  HRESULT OutputCharStr(PDEVOBJ*, UNIFONTOBJ*, DWORD, DWORD, void*) override { return E_NOTIMPL; }
  HRESULT SendFontCmd(PDEVOBJ*, UNIFONTOBJ*, FINVOCATION*) override { return E_NOTIMPL; }
  HRESULT TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                          MIX) override {
    return E_NOTIMPL;
  }
  HRESULT TTYGetInfo(PDEVOBJ*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
  // A call with a null buffer, length 0 and a null written pointer is a probe and must return
  // S_OK. With data, the bytes still waiting in buffer_ count as written too.
  HRESULT WritePrinter(PDEVOBJ* pdevobj, void* buffer, DWORD length, DWORD* written) override;

  // The buffered spool write on the PDEV's queue handle: full 2,048-byte blocks go to the
  // spooler, the rest waits; no data flushes what waits.
  BOOL SpoolWrite(PDEVOBJ* pdev, const void* data, DWORD length);
  DWORD BufferedBytes() const { return fill_; }

 private:
  // The base class needs this to reach the private destructor.
  friend PluginObject;
  ~RenderObject() = default;
  // Number of waiting bytes at the front of buffer_. They belong to the object, not to a PDEV, and
  // the defaulted destructor sends nothing, so they must be flushed through SpoolWrite before the
  // last Release.
  DWORD fill_ = 0;
  BYTE buffer_[kSpoolBufferSize] = {};
};

}  // namespace kq::rendershim
