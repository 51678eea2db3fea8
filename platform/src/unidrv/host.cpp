// The driver host: one job through a rendering plug-in, in the order the universal printer
// driver calls its plug-ins.
#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <string_view>

#include "platform/loader.h"
#include "platform/spooler.h"
#include "platform/unidrv.h"
#include "sheet_state.h"

namespace kq::unidrv {
namespace {

struct Job;

// The host's state of one job; PDEVOBJ.hEngine points to it, so that the host's own drawing
// functions (reached through the plug-in's hooks) find the job.
struct Job {
  const JobScript* script = nullptr;
  JobResult* result = nullptr;
  IPrintOemUni2* object = nullptr;
  PDEVOBJ* pdev = nullptr;  // the current PDEV
  int spoolWrites = 0;
  std::vector<SheetItem> driverItems;  // the universal driver's settings of the job
  const SheetItem* Feature(std::string_view keyword) const {
    for (const SheetItem& item : driverItems)
      if (!item.keyword.empty() && item.keyword == keyword && item.sel >= 0 &&
          static_cast<std::size_t>(item.sel) < item.optionKeywords.size())
        return &item;
    return nullptr;
  }
  void Log(std::string text) { result->calls.push_back(std::move(text)); }
  void Command(DWORD id) {
    if (!object || !pdev) return;
    INT commandResult = 0;
    Log("CommandCallback(" + std::to_string(id) + ")");
    object->CommandCallback(pdev, id, 0, nullptr, &commandResult);
  }
};

Job* JobOf(DHPDEV dhpdev) {
  auto* pdev = static_cast<PDEVOBJ*>(dhpdev);
  return pdev ? static_cast<Job*>(pdev->hEngine) : nullptr;
}
Job* JobOf(SURFOBJ* surface) { return surface ? JobOf(surface->dhpdev) : nullptr; }
void Reached(Job* job, const char* name) {
  if (job) job->Log(std::string("host:") + name);
}

// The host's own implementation of every function the plug-in may hook. Drawing is done by
// the application's page image, so these only record that they were reached; the document and
// page functions send the printer description's commands.
BOOL HostRealizeBrush(BRUSHOBJ*, SURFOBJ* s, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
  Reached(JobOf(s), "DrvRealizeBrush");
  return TRUE;
}
ULONG HostDitherColor(DHPDEV d, ULONG, ULONG, ULONG*) {
  Reached(JobOf(d), "DrvDitherColor");
  return 0;
}
BOOL HostCopyBits(SURFOBJ* s, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  Reached(JobOf(s), "DrvCopyBits");
  return TRUE;
}
BOOL HostBitBlt(SURFOBJ* s, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
                ROP4) {
  Reached(JobOf(s), "DrvBitBlt");
  return TRUE;
}
BOOL HostStretchBlt(SURFOBJ* s, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                    POINTL*, ULONG) {
  Reached(JobOf(s), "DrvStretchBlt");
  return TRUE;
}
BOOL HostTextOut(SURFOBJ* s, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  Reached(JobOf(s), "DrvTextOut");
  return TRUE;
}
BOOL HostStrokePath(SURFOBJ* s, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
  Reached(JobOf(s), "DrvStrokePath");
  return TRUE;
}
BOOL HostFillPath(SURFOBJ* s, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  Reached(JobOf(s), "DrvFillPath");
  return TRUE;
}
BOOL HostStrokeAndFillPath(SURFOBJ* s, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX,
                           FLONG) {
  Reached(JobOf(s), "DrvStrokeAndFillPath");
  return TRUE;
}
BOOL HostPaint(SURFOBJ* s, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  Reached(JobOf(s), "DrvPaint");
  return TRUE;
}
BOOL HostLineTo(SURFOBJ* s, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
  Reached(JobOf(s), "DrvLineTo");
  return TRUE;
}
BOOL HostStartPage(SURFOBJ* s) {
  Reached(JobOf(s), "DrvStartPage");
  return TRUE;
}
BOOL HostSendPage(SURFOBJ* s) {
  Job* job = JobOf(s);
  Reached(job, "DrvSendPage");
  if (job && !job->script->omitPageEnd) job->Command(kCmdPageEnd);
  return TRUE;
}
ULONG HostEscape(SURFOBJ* s, ULONG, ULONG, void*, ULONG, void*) {
  Reached(JobOf(s), "DrvEscape");
  return 0;
}
BOOL HostStartDoc(SURFOBJ* s, LPWSTR, DWORD) {
  Job* job = JobOf(s);
  Reached(job, "DrvStartDoc");
  if (job) {
    job->Command(kCmdJobStart);
    job->Command(job->script->resolutionCommand);
    job->Command(job->script->platenCommand);
  }
  return TRUE;
}
BOOL HostEndDoc(SURFOBJ* s, FLONG) {
  Job* job = JobOf(s);
  Reached(job, "DrvEndDoc");
  if (job) job->Command(kCmdJobEnd);
  return TRUE;
}
BOOL HostNextBand(SURFOBJ* s, POINTL*) {
  Reached(JobOf(s), "DrvNextBand");
  return TRUE;
}
BOOL HostStartBanding(SURFOBJ* s, POINTL*) {
  Reached(JobOf(s), "DrvStartBanding");
  return TRUE;
}
IFIMETRICS* HostQueryFont(DHPDEV d, ULONG_PTR, ULONG, ULONG_PTR*) {
  Reached(JobOf(d), "DrvQueryFont");
  return nullptr;
}
void* HostQueryFontTree(DHPDEV d, ULONG_PTR, ULONG, ULONG, ULONG_PTR*) {
  Reached(JobOf(d), "DrvQueryFontTree");
  return nullptr;
}
LONG HostQueryFontData(DHPDEV d, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, void*, ULONG) {
  Reached(JobOf(d), "DrvQueryFontData");
  return -1;
}
BOOL HostQueryAdvanceWidths(DHPDEV d, FONTOBJ*, ULONG, HGLYPH*, void*, ULONG) {
  Reached(JobOf(d), "DrvQueryAdvanceWidths");
  return FALSE;
}
ULONG HostFontManagement(SURFOBJ* s, FONTOBJ*, ULONG, ULONG, void*, ULONG, void*) {
  Reached(JobOf(s), "DrvFontManagement");
  return 0;
}
ULONG HostGetGlyphMode(DHPDEV d, FONTOBJ*) {
  Reached(JobOf(d), "DrvGetGlyphMode");
  return 0;
}
BOOL HostStretchBltROP(SURFOBJ* s, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                       POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  Reached(JobOf(s), "DrvStretchBltROP");
  return TRUE;
}
BOOL HostPlgBlt(SURFOBJ* s, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*, RECTL*,
                POINTL*, ULONG) {
  Reached(JobOf(s), "DrvPlgBlt");
  return TRUE;
}
BOOL HostTransparentBlt(SURFOBJ* s, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG) {
  Reached(JobOf(s), "DrvTransparentBlt");
  return TRUE;
}
BOOL HostAlphaBlend(SURFOBJ* s, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
  Reached(JobOf(s), "DrvAlphaBlend");
  return TRUE;
}
BOOL HostGradientFill(SURFOBJ* s, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, void*, ULONG, RECTL*, POINTL*, ULONG) {
  Reached(JobOf(s), "DrvGradientFill");
  return TRUE;
}

template <typename F>
DRVFN Fn(ULONG index, F f) {
  return DRVFN{index, reinterpret_cast<PFN>(f)};
}

// The host's table, in index order (the plug-in looks functions up by index, not position).
std::vector<DRVFN> HostFunctions() {
  return {Fn(INDEX_DrvRealizeBrush, HostRealizeBrush),
          Fn(INDEX_DrvDitherColor, HostDitherColor),
          Fn(INDEX_DrvStrokePath, HostStrokePath),
          Fn(INDEX_DrvFillPath, HostFillPath),
          Fn(INDEX_DrvStrokeAndFillPath, HostStrokeAndFillPath),
          Fn(INDEX_DrvPaint, HostPaint),
          Fn(INDEX_DrvBitBlt, HostBitBlt),
          Fn(INDEX_DrvCopyBits, HostCopyBits),
          Fn(INDEX_DrvStretchBlt, HostStretchBlt),
          Fn(INDEX_DrvTextOut, HostTextOut),
          Fn(INDEX_DrvEscape, HostEscape),
          Fn(INDEX_DrvQueryFont, HostQueryFont),
          Fn(INDEX_DrvQueryFontTree, HostQueryFontTree),
          Fn(INDEX_DrvQueryFontData, HostQueryFontData),
          Fn(INDEX_DrvLineTo, HostLineTo),
          Fn(INDEX_DrvSendPage, HostSendPage),
          Fn(INDEX_DrvStartPage, HostStartPage),
          Fn(INDEX_DrvEndDoc, HostEndDoc),
          Fn(INDEX_DrvStartDoc, HostStartDoc),
          Fn(INDEX_DrvGetGlyphMode, HostGetGlyphMode),
          Fn(INDEX_DrvFontManagement, HostFontManagement),
          Fn(INDEX_DrvQueryAdvanceWidths, HostQueryAdvanceWidths),
          Fn(INDEX_DrvStartBanding, HostStartBanding),
          Fn(INDEX_DrvNextBand, HostNextBand),
          Fn(INDEX_DrvGradientFill, HostGradientFill),
          Fn(INDEX_DrvStretchBltROP, HostStretchBltROP),
          Fn(INDEX_DrvPlgBlt, HostPlgBlt),
          Fn(INDEX_DrvAlphaBlend, HostAlphaBlend),
          Fn(INDEX_DrvTransparentBlt, HostTransparentBlt)};
}

// The services the host publishes to the plug-in. Lives on the host's stack for the job; its
// reference count only guards against a plug-in that releases more than it took.
class Services final : public IPrintOemDriverUni {
 public:
  explicit Services(Job& job) : job_(job) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPrintOemDriverUni) {
      *out = static_cast<IPrintOemDriverUni*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }
  LONG References() const { return refs_; }

  // A feature of the printer description by its keyword: the keyword of its selected option.
  HRESULT DrvGetDriverSetting(PDEVOBJ* pdev, const char* feature, void* output, DWORD size, DWORD* needed,
                              DWORD* options) override {
    const SheetItem* item = pdev && feature ? job_.Feature(feature) : nullptr;
    if (!item) return E_INVALIDARG;
    const std::string& option = item->optionKeywords[static_cast<std::size_t>(item->sel)];
    const auto n = static_cast<DWORD>(option.size() + 1);
    if (needed) *needed = n;
    if (options) *options = 1;
    if (!output || size < n) return E_OUTOFMEMORY;
    std::memcpy(output, option.c_str(), n);
    return S_OK;
  }
  HRESULT DrvWriteSpoolBuf(PDEVOBJ* pdev, const void* buffer, DWORD size, DWORD* written) override {
    if (written) *written = 0;
    if (!pdev || (!buffer && size)) return E_INVALIDARG;
    const JobScript& script = *job_.script;
    if (script.failSpoolWriteAfter >= 0 && job_.spoolWrites >= script.failSpoolWriteAfter) return E_FAIL;
    ++job_.spoolWrites;
    job_.result->spoolBytes += size;
    DWORD done = 0;
    if (job_.result->pluginSpools) {
      if (FAILED(job_.object->WritePrinter(pdev, const_cast<void*>(buffer), size, &done))) return E_FAIL;
    } else if (!::WritePrinter(pdev->hPrinter, buffer, size, &done)) {
      if (!job_.result->spoolError) job_.result->spoolError = GetLastError();
      return E_FAIL;
    }
    if (written) *written = done;
    return done == size ? S_OK : E_FAIL;
  }
  HRESULT DrvXMoveTo(PDEVOBJ*, INT, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT DrvYMoveTo(PDEVOBJ*, INT, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT DrvGetStandardVariable(PDEVOBJ* pdev, DWORD index, void* buffer, DWORD size, DWORD* needed) override {
    if (needed) *needed = sizeof(DWORD);
    if (job_.script->failStandardVariable || !pdev) return E_FAIL;
    DWORD value = 0;
    switch (index) {
      case SVI_COPIES: value = job_.script->copies; break;
      default: return E_NOTIMPL;
    }
    if (!buffer || size < sizeof value) return E_FAIL;
    std::memcpy(buffer, &value, sizeof value);
    return S_OK;
  }
  HRESULT DrvGetGPDData(PDEVOBJ*, DWORD, void*, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT DrvWriteAbortBuf(PDEVOBJ*, const void*, DWORD, DWORD) override { return E_NOTIMPL; }

 private:
  Job& job_;
  LONG refs_ = 1;
};

// One PDEV of the job: the host's object and the plug-in's surface on it.
struct Pdev {
  PDEVOBJ obj{};
  SURFOBJ surface{};
  bool enabled = false;
};

// The plug-in's functions by index from its EnableDriver table.
struct Hooks {
  std::vector<DRVFN> table;
  PFN Find(ULONG index) const {
    for (const DRVFN& f : table)
      if (f.iFunc == index) return f.pfn;
    return nullptr;
  }
};

const char* const kMethodNames[] = {
    "CommandCallback",    "Compression",      "DevMode",      "DisableDriver", "DisablePDEV",    "DownloadCharGlyph",
    "DownloadFontHeader", "DriverDMS",        "EnableDriver", "EnablePDEV",    "FilterGraphics", "GetInfo",
    "HalftonePattern",    "ImageProcessing",  "MemoryUsage",  "OutputCharStr", "ResetPDEV",      "SendFontCmd",
    "TextOutAsBitmap",    "TTDownloadMethod", "TTYGetInfo",   "WritePrinter"};

// An image page as the application draws it: the image at the script's place on a white page
// of the script's size (else the image's own).
DrawnPage ImagePage(const JobScript& script, const PageImage& image) {
  DrawnPage page;
  page.width = script.pageWidth > 0 ? script.pageWidth : image.width;
  page.height = script.pageHeight > 0 ? script.pageHeight : image.height;
  const int left = script.imageX, top = script.imageY;
  page.draw = [&image, left, top, width = (page.width + 3) / 4 * 4](int bandTop, int rows, std::uint8_t* bits,
                                                                    std::size_t stride) {
    for (int r = 0; r < rows; ++r) {
      const int y = bandTop + r - top;
      if (y < 0 || y >= image.height) continue;
      const int from = std::max(0, -left), to = std::min(image.width, width - left);
      if (from >= to) continue;
      std::memcpy(bits + static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(left + from) * 3,
                  &image.rgb[(static_cast<std::size_t>(y) * image.width + from) * 3],
                  static_cast<std::size_t>(to - from) * 3);
    }
  };
  return page;
}

// A band's bytes all say "nothing drawn": white, or alpha 0.
bool BlankBand(const std::vector<BYTE>& band, bool rgba) {
  if (!rgba) return std::all_of(band.begin(), band.end(), [](BYTE b) { return b == 0xFF; });
  for (std::size_t i = 3; i < band.size(); i += 4)
    if (band[i] != 0) return false;
  return true;
}

}  // namespace

JobResult RunJob(const PluginSpec& plugin, const JobScript& script) {
  JobResult result;
  Job job;
  job.script = &script;
  job.result = &result;

  HMODULE module = nullptr;
  LPFNGETCLASSOBJECT getClassObject = plugin.getClassObject;
  if (!getClassObject) {
    module = LoadLibraryW(plugin.module.c_str());
    if (!module) {
      result.hr = HRESULT_FROM_WIN32(GetLastError());
      return result;
    }
    getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  }
  auto unload = [&] {
    if (module) FreeLibrary(module);
  };
  if (!getClassObject) {
    result.hr = CLASS_E_CLASSNOTAVAILABLE;
    unload();
    return result;
  }

  // The object: factory, an IUnknown, then the rendering interface.
  IClassFactory* factory = nullptr;
  result.hr = getClassObject(plugin.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(result.hr) || !factory) {
    unload();
    return result;
  }
  IUnknown* unknown = nullptr;
  result.hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  factory->Release();
  if (FAILED(result.hr) || !unknown) {
    unload();
    return result;
  }
  IPrintOemUni2* object = nullptr;
  result.hr = unknown->QueryInterface(IID_IPrintOemUni2, reinterpret_cast<void**>(&object));
  unknown->Release();
  if (FAILED(result.hr) || !object) {
    unload();
    return result;
  }
  job.object = object;

  Services services(job);
  job.Log("PublishDriverInterface");
  HRESULT hr = object->PublishDriverInterface(&services);
  if (FAILED(hr) && SUCCEEDED(result.hr)) result.hr = hr;

  DWORD signature = 0, version = 0, needed = 0;
  job.Log("GetInfo(1)");
  object->GetInfo(OEMGI_GETSIGNATURE, &signature, sizeof signature, &needed);
  job.Log("GetInfo(3)");
  object->GetInfo(OEMGI_GETVERSION, &version, sizeof version, &needed);

  HANDLE printer = nullptr;
  if (!OpenPrinterW(script.queue.c_str(), &printer, nullptr)) {
    result.hr = HRESULT_FROM_WIN32(GetLastError());
    object->Release();
    unload();
    return result;
  }

  // The job's settings: the size, the defaults, then the application's part merged in.
  OEMDMPARAM dm{};
  dm.cbSize = sizeof dm;
  dm.hPrinter = printer;
  job.Log("DevMode(1)");
  object->DevMode(OEMDM_SIZE, &dm);
  std::vector<std::uint8_t> part(std::max<DWORD>(dm.cbBufSize, 12), 0);
  dm.pOEMDMOut = part.data();
  job.Log("DevMode(2)");
  object->DevMode(OEMDM_DEFAULT, &dm);
  if (!script.privatePart.empty()) {
    std::vector<std::uint8_t> in = script.privatePart;
    dm.pOEMDMIn = in.data();
    job.Log("DevMode(4)");
    object->DevMode(OEMDM_MERGE, &dm);
    dm.pOEMDMIn = nullptr;
  }
  if (script.editPart) script.editPart(part);
  result.privatePart = part;

  DEVMODEW publicDm{};
  publicDm.dmSize = sizeof publicDm;
  publicDm.dmDriverExtra = static_cast<WORD>(part.size());
  publicDm.dmCopies = static_cast<SHORT>(script.copies);
  job.driverItems = script.driverItems.empty() ? StandardSheetItems() : script.driverItems;
  for (const SheetItem& item : job.driverItems) FollowMediaType(publicDm, item.dmPub, item.sel);

  for (const char* name : kMethodNames) object->GetImplementedMethod(name);

  DRVENABLEDATA pluginTable{};
  job.Log("EnableDriver");
  object->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof pluginTable, &pluginTable);
  Hooks hooks;
  if (pluginTable.pdrvfn) hooks.table.assign(pluginTable.pdrvfn, pluginTable.pdrvfn + pluginTable.c);

  std::vector<DRVFN> hostFunctions = HostFunctions();
  std::u16string printerName = script.queue;

  auto enablePdev = [&](Pdev& p) {
    p.obj = PDEVOBJ{};
    p.obj.hEngine = &job;
    p.obj.pOEMDM = part.data();
    p.obj.pPublicDM = &publicDm;
    p.obj.hPrinter = printer;
    p.surface = SURFOBJ{};
    p.surface.dhpdev = &p.obj;
    GDIINFO gdi{};
    DEVINFO devInfo{};
    DRVENABLEDATA host{PRINTER_OEMINTF_VERSION, static_cast<ULONG>(hostFunctions.size()), hostFunctions.data()};
    PDEVOEM pdevOem = nullptr;
    job.Log("EnablePDEV");
    HRESULT e = object->EnablePDEV(&p.obj, printerName.data(), 0, nullptr, sizeof gdi, &gdi, sizeof devInfo, &devInfo,
                                   &host, &pdevOem);
    if (FAILED(e)) return e;
    p.obj.pdevOEM = pdevOem;
    p.enabled = true;
    result.graphicsCaps = devInfo.flGraphicsCaps;
    return S_OK;
  };
  auto disablePdev = [&](Pdev& p) {
    if (!p.enabled) return;
    job.Log("DisablePDEV");
    object->DisablePDEV(&p.obj);
    p.enabled = false;
  };
  // A hooked function: the plug-in's when it hooks the index, else the host's own.
  auto fn = [&](ULONG index) -> PFN {
    if (PFN f = hooks.Find(index)) return f;
    for (const DRVFN& f : hostFunctions)
      if (f.iFunc == index) return f.pfn;
    return nullptr;
  };

  std::vector<WCHAR> docName(script.document.begin(), script.document.end());
  docName.push_back(0);

  std::vector<DrawnPage> imagePages;
  if (script.drawnPages.empty())
    for (const PageImage& image : script.pages) imagePages.push_back(ImagePage(script, image));
  const std::vector<DrawnPage>& pages = script.drawnPages.empty() ? imagePages : script.drawnPages;

  // One page as the host bands it onto the current PDEV, up to the page's end.
  // The spooler counts the document's pages at their boundaries, as the graphics engine's page
  // calls tell it.
  auto printPage = [&](Pdev& p, std::size_t pageIndex, bool spooling) {
    const DrawnPage& page = pages[pageIndex];
    const int pixelBytes = page.rgba ? 4 : 3;
    const int pageWidth = page.rgba ? page.width : (page.width + 3) / 4 * 4;
    if (spooling && !StartPagePrinter(printer) && SUCCEEDED(result.hr)) result.hr = HRESULT_FROM_WIN32(GetLastError());
    job.Log("DrvStartPage");
    reinterpret_cast<PFN_DrvStartPage>(fn(INDEX_DrvStartPage))(&p.surface);
    POINTL origin{0, 0};
    job.Log("DrvStartBanding");
    reinterpret_cast<PFN_DrvStartBanding>(fn(INDEX_DrvStartBanding))(&p.surface, &origin);
    const int bandHeight = std::max(1, script.bandHeight);
    const std::size_t stride = static_cast<std::size_t>(pageWidth) * pixelBytes;
    // The application draws band n + 1 on a helper thread while the plug-in works on band n: two
    // buffers take turns, and the drawing of a band always finishes before the plug-in gets it.
    struct Drawn {
      std::vector<BYTE> bits;
      bool blank = false;
    };
    auto drawBand = [&page, stride, bandHeight](Drawn& into, int top) {
      const int rows = std::min(bandHeight, page.height - top);
      into.bits.assign(static_cast<std::size_t>(rows) * stride, page.rgba ? 0x00 : 0xFF);
      if (page.draw) page.draw(top, rows, into.bits.data(), stride);
      into.blank = BlankBand(into.bits, page.rgba);
    };
    Drawn drawn[2];
    std::future<void> ahead;
    if (page.height > 0) drawBand(drawn[0], 0);
    for (int top = 0, turn = 0; top < page.height; top += bandHeight, turn ^= 1) {
      const int rows = std::min(bandHeight, page.height - top);
      std::vector<BYTE>& band = drawn[turn].bits;
      if (top + bandHeight < page.height)
        ahead = std::async(std::launch::async, drawBand, std::ref(drawn[turn ^ 1]), top + bandHeight);
      // The next band is drawn whole even when this band's processing throws.
      struct Join {
        std::future<void>& f;
        ~Join() {
          if (f.valid()) f.wait();
        }
      } join{ahead};
      BITMAPINFOHEADER header{};
      header.biSize = sizeof header;
      header.biWidth = pageWidth;
      header.biHeight = rows;
      header.biPlanes = 1;
      header.biBitCount = static_cast<WORD>(pixelBytes * 8);
      header.biSizeImage = static_cast<DWORD>(band.size());
      IPPARAMS ip{};
      ip.dwSize = sizeof ip;
      ip.ptOffset = POINT{0, top};
      ip.bBanding = TRUE;
      ip.bBlankBand = drawn[turn].blank ? TRUE : FALSE;
      BYTE* bitmap = nullptr;
      job.Log("ImageProcessing(" + std::to_string(top) + "," + std::to_string(rows) + ")");
      result.bandResults.push_back(object->ImageProcessing(&p.obj, band.data(), &header, nullptr, 0, &ip, &bitmap));
      result.bandBitmaps.push_back(bitmap);
      if (script.bandDone) script.bandDone(pageIndex, top + rows, page.height, result.bandResults.back());
      job.Log("DrvNextBand");
      origin = POINTL{0, top + rows};
      reinterpret_cast<PFN_DrvNextBand>(fn(INDEX_DrvNextBand))(&p.surface, &origin);
      if (ahead.valid()) ahead.get();  // the drawing's own exception, if it threw
    }
    job.Log("DrvSendPage");
    reinterpret_cast<PFN_DrvSendPage>(fn(INDEX_DrvSendPage))(&p.surface);
    if (spooling && !EndPagePrinter(printer) && SUCCEEDED(result.hr)) result.hr = HRESULT_FROM_WIN32(GetLastError());
  };

  // One device context: a PDEV, one spooler document on it, the given pages, the document's
  // end and the PDEV's end. Returns false when the PDEV could not be enabled.
  Pdev pdevs[2];
  auto printDocument = [&](std::size_t firstPage, std::size_t endPage) {
    Pdev* current = &pdevs[0];
    const HRESULT enabled = enablePdev(*current);
    if (FAILED(enabled)) {
      result.hr = enabled;
      return false;
    }
    job.pdev = &current->obj;
    // Decides how spool output leaves the plug-in: through its WritePrinter, or directly.
    if (!script.skipProbe) {
      job.Log("WritePrinter(probe)");
      result.pluginSpools = object->WritePrinter(&current->obj, nullptr, 0, nullptr) == S_OK;
    }

    DOC_INFO_1W docInfo{docName.data(), nullptr, const_cast<WCHAR*>(u"RAW")};
    const DWORD jobId = StartDocPrinterW(printer, 1, reinterpret_cast<const BYTE*>(&docInfo));
    if (!jobId && SUCCEEDED(result.hr)) result.hr = HRESULT_FROM_WIN32(GetLastError());
    if (!result.jobId) result.jobId = jobId;
    if (jobId) result.jobIds.push_back(jobId);

    job.Log("DrvStartDoc");
    reinterpret_cast<PFN_DrvStartDoc>(fn(INDEX_DrvStartDoc))(&current->surface, docName.data(), jobId);

    for (std::size_t pageIndex = firstPage; pageIndex < endPage; ++pageIndex) {
      if (pageIndex > firstPage && script.resetPdevBetweenPages) {
        Pdev* next = current == &pdevs[0] ? &pdevs[1] : &pdevs[0];
        if (SUCCEEDED(enablePdev(*next))) {
          job.Log("ResetPDEV");
          object->ResetPDEV(&current->obj, &next->obj);
          disablePdev(*current);
          current = next;
          job.pdev = &current->obj;
        }
      }
      printPage(*current, pageIndex, jobId != 0);
    }

    job.Log("DrvEndDoc");
    reinterpret_cast<PFN_DrvEndDoc>(fn(INDEX_DrvEndDoc))(&current->surface, 0);
    // An abandoned document stays open on the handle, and closing the handle cancels the job.
    const bool abandoned = jobId && script.endDocument && !script.endDocument(jobId);
    if (abandoned) result.abandoned = true;
    if (jobId && !abandoned && !EndDocPrinter(printer) && SUCCEEDED(result.hr))
      result.hr = HRESULT_FROM_WIN32(GetLastError());
    disablePdev(*current);
    job.pdev = nullptr;
    return true;
  };

  if (script.newDcPerPage) {
    // An application that creates a device context for every page: each page is a document
    // (a spooler job) of its own on a fresh PDEV.
    for (std::size_t pageIndex = 0; pageIndex < pages.size(); ++pageIndex)
      if (!printDocument(pageIndex, pageIndex + 1)) break;
  } else {
    printDocument(0, pages.size());
  }
  job.pdev = nullptr;
  ClosePrinter(printer);

  job.Log("DisableDriver");
  object->DisableDriver();
  job.Log("Release");
  object->Release();
  unload();
  return result;
}

}  // namespace kq::unidrv
