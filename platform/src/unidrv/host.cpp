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

// The faults a test asked of the host's side, behind one seam so that the job's own path reads
// without them.
class FaultSeam {
 public:
  explicit FaultSeam(const JobScript::HostFaults& faults) : faults_(faults) {}
  // Counts the spool writes that pass; refuses the ones after the asked number.
  bool RefusesSpoolWrite() {
    if (faults_.spoolWriteAfter >= 0 && passedWrites_ >= faults_.spoolWriteAfter) return true;
    ++passedWrites_;
    return false;
  }
  bool RefusesStandardVariable() const { return faults_.standardVariable; }
  bool Probes() const { return !faults_.skipProbe; }
  bool SendsPageEnd() const { return !faults_.omitPageEnd; }

 private:
  const JobScript::HostFaults& faults_;
  int passedWrites_ = 0;
};

// The host's state of one job; PDEVOBJ.hEngine points to it, so that the host's own drawing
// functions (reached through the plug-in's hooks) find the job.
struct Job {
  Job(const JobScript& s, JobResult& r) : script(s), result(r), faults(s.faults) {}
  const JobScript& script;
  JobResult& result;
  FaultSeam faults;
  IPrintOemUni2* object = nullptr;
  PDEVOBJ* pdev = nullptr;             // the current PDEV
  std::vector<SheetItem> driverItems;  // the universal driver's settings of the job
  const SheetItem* Feature(std::string_view keyword) const {
    for (const SheetItem& item : driverItems)
      if (!item.keyword.empty() && item.keyword == keyword && item.sel >= 0 &&
          static_cast<std::size_t>(item.sel) < item.optionKeywords.size())
        return &item;
    return nullptr;
  }
  void Log(std::string text) { result.calls.push_back(std::move(text)); }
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
  if (job && job->faults.SendsPageEnd()) job->Command(kCmdPageEnd);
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
    job->Command(job->script.resolutionCommand);
    job->Command(job->script.platenCommand);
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
    if (job_.faults.RefusesSpoolWrite()) return E_FAIL;
    job_.result.spoolBytes += size;
    DWORD done = 0;
    if (job_.result.pluginSpools) {
      if (FAILED(job_.object->WritePrinter(pdev, const_cast<void*>(buffer), size, &done))) return E_FAIL;
    } else if (!::WritePrinter(pdev->hPrinter, buffer, size, &done)) {
      if (!job_.result.spoolError) job_.result.spoolError = GetLastError();
      return E_FAIL;
    }
    if (written) *written = done;
    return done == size ? S_OK : E_FAIL;
  }
  HRESULT DrvXMoveTo(PDEVOBJ*, INT, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT DrvYMoveTo(PDEVOBJ*, INT, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT DrvGetStandardVariable(PDEVOBJ* pdev, DWORD index, void* buffer, DWORD size, DWORD* needed) override {
    if (needed) *needed = sizeof(DWORD);
    if (job_.faults.RefusesStandardVariable() || !pdev) return E_FAIL;
    DWORD value = 0;
    switch (index) {
      case SVI_COPIES: value = job_.script.copies; break;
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

// The plug-in's module (unless its description gives the class-object function) and its rendering
// object, released in reverse order at the latest when the holder goes.
class Plugin {
 public:
  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin() {
    Release();
    if (module_) FreeLibrary(module_);
  }

  // Creates the object: the factory, an IUnknown, then the rendering interface. Returns the
  // last step's result; object() stays null when a step failed.
  HRESULT Create(const PluginSpec& spec) {
    LPFNGETCLASSOBJECT getClassObject = spec.getClassObject;
    if (!getClassObject) {
      module_ = LoadLibraryW(spec.module.c_str());
      if (!module_) return HRESULT_FROM_WIN32(GetLastError());
      getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module_, "DllGetClassObject"));
    }
    if (!getClassObject) return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(spec.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || !factory) return hr;
    IUnknown* unknown = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    factory->Release();
    if (FAILED(hr) || !unknown) return hr;
    IPrintOemUni2* object = nullptr;
    hr = unknown->QueryInterface(IID_IPrintOemUni2, reinterpret_cast<void**>(&object));
    unknown->Release();
    if (SUCCEEDED(hr)) object_ = object;
    return hr;
  }
  IPrintOemUni2* object() const { return object_; }
  void Release() {
    if (object_) object_->Release();
    object_ = nullptr;
  }

 private:
  HMODULE module_ = nullptr;
  IPrintOemUni2* object_ = nullptr;
};

// A band of the page as the application drew it.
struct DrawnBand {
  std::vector<BYTE> bits;
  bool blank = false;
};

// A page's band geometry: 32-bit rows of the page's width, or 24-bit rows widened to whole DWORDs.
struct BandShape {
  BandShape(const DrawnPage& page, int bandRows)
      : pixelBytes(page.rgba ? 4 : 3),
        width(page.rgba ? page.width : (page.width + 3) / 4 * 4),
        stride(static_cast<std::size_t>(width) * pixelBytes),
        rows(std::max(1, bandRows)) {}
  int pixelBytes;
  int width;
  std::size_t stride;
  int rows;  // rows a band (the last band may be shorter)
};

// The application's drawing of the band at top, on the blank page.
void DrawBand(const DrawnPage& page, const BandShape& shape, DrawnBand& into, int top) {
  const int rows = std::min(shape.rows, page.height - top);
  into.bits.assign(static_cast<std::size_t>(rows) * shape.stride, page.rgba ? 0x00 : 0xFF);
  if (page.draw) page.draw(top, rows, into.bits.data(), shape.stride);
  into.blank = BlankBand(into.bits, page.rgba);
}

// One job through the plug-in, in the universal driver's order of calls.
class JobRun {
 public:
  JobRun(const PluginSpec& spec, const JobScript& script, JobResult& result)
      : spec_(spec), script_(script), result_(result), job_(script, result), services_(job_) {}
  void Run();

 private:
  bool CreateObject();
  void Introduce();
  void PrepareSettings();
  void EnableDriver();
  void PreparePages();
  HRESULT EnablePdev(Pdev& p);
  void DisablePdev(Pdev& p);
  PFN Fn(ULONG index) const;
  bool PrintDocument(std::size_t firstPage, std::size_t endPage);
  void SwitchPdev(Pdev*& current);
  void StartDocument(Pdev& p, DWORD& jobId);
  void EndDocument(Pdev& p, DWORD jobId);
  void PrintPage(Pdev& p, std::size_t pageIndex, bool spooling);
  void ProcessBand(Pdev& p, std::size_t pageIndex, const BandShape& shape, int top, DrawnBand& band, bool spooling);
  void KeepFirstFailure(HRESULT hr) {
    if (FAILED(hr) && SUCCEEDED(result_.hr)) result_.hr = hr;
  }
  void KeepSpoolerFailure(BOOL ok) {
    if (!ok) KeepFirstFailure(HRESULT_FROM_WIN32(GetLastError()));
  }
  void Log(std::string text) { job_.Log(std::move(text)); }

  const PluginSpec& spec_;
  const JobScript& script_;
  JobResult& result_;
  Job job_;
  Services services_;
  Plugin plugin_;
  IPrintOemUni2* object_ = nullptr;
  HANDLE printer_ = nullptr;
  std::vector<std::uint8_t> part_;
  DEVMODEW publicDm_{};
  Hooks hooks_;
  std::vector<DRVFN> hostFunctions_ = HostFunctions();
  std::u16string printerName_;
  std::vector<WCHAR> docName_;
  std::vector<DrawnPage> imagePages_;
  const std::vector<DrawnPage>* pages_ = nullptr;
  Pdev pdevs_[2];
};

void JobRun::Run() {
  if (!CreateObject()) return;
  Introduce();
  if (!OpenPrinterW(script_.queue.c_str(), &printer_, nullptr)) {
    result_.hr = HRESULT_FROM_WIN32(GetLastError());
    return;
  }
  PrepareSettings();
  EnableDriver();
  PreparePages();
  if (script_.newDcPerPage) {
    // An application that creates a device context for every page: each page is a document
    // (a spooler job) of its own on a fresh PDEV.
    for (std::size_t pageIndex = 0; pageIndex < pages_->size(); ++pageIndex)
      if (!PrintDocument(pageIndex, pageIndex + 1)) break;
  } else {
    PrintDocument(0, pages_->size());
  }
  job_.pdev = nullptr;
  ClosePrinter(printer_);
  Log("DisableDriver");
  object_->DisableDriver();
  Log("Release");
  plugin_.Release();
}

bool JobRun::CreateObject() {
  result_.hr = plugin_.Create(spec_);
  object_ = plugin_.object();
  job_.object = object_;
  return SUCCEEDED(result_.hr) && object_;
}

// The host's services published, then the plug-in's signature and version asked.
void JobRun::Introduce() {
  Log("PublishDriverInterface");
  KeepFirstFailure(object_->PublishDriverInterface(&services_));
  DWORD signature = 0, version = 0, needed = 0;
  Log("GetInfo(1)");
  object_->GetInfo(OEMGI_GETSIGNATURE, &signature, sizeof signature, &needed);
  Log("GetInfo(3)");
  object_->GetInfo(OEMGI_GETVERSION, &version, sizeof version, &needed);
}

// The job's settings: the size, the defaults, then the application's part merged in.
void JobRun::PrepareSettings() {
  OEMDMPARAM dm{};
  dm.cbSize = sizeof dm;
  dm.hPrinter = printer_;
  Log("DevMode(1)");
  object_->DevMode(OEMDM_SIZE, &dm);
  part_.assign(std::max<DWORD>(dm.cbBufSize, 12), 0);
  dm.pOEMDMOut = part_.data();
  Log("DevMode(2)");
  object_->DevMode(OEMDM_DEFAULT, &dm);
  if (!script_.privatePart.empty()) {
    std::vector<std::uint8_t> in = script_.privatePart;
    dm.pOEMDMIn = in.data();
    Log("DevMode(4)");
    object_->DevMode(OEMDM_MERGE, &dm);
    dm.pOEMDMIn = nullptr;
  }
  if (script_.editPart) script_.editPart(part_);
  result_.privatePart = part_;

  publicDm_.dmSize = sizeof publicDm_;
  publicDm_.dmDriverExtra = static_cast<WORD>(part_.size());
  publicDm_.dmCopies = static_cast<SHORT>(script_.copies);
  job_.driverItems = script_.driverItems.empty() ? StandardSheetItems() : script_.driverItems;
  for (const SheetItem& item : job_.driverItems) FollowMediaType(publicDm_, item.dmPub, item.sel);
}

// The plug-in's methods asked for, then its hooks taken from its EnableDriver table.
void JobRun::EnableDriver() {
  for (const char* name : kMethodNames) object_->GetImplementedMethod(name);
  DRVENABLEDATA pluginTable{};
  Log("EnableDriver");
  object_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof pluginTable, &pluginTable);
  if (pluginTable.pdrvfn) hooks_.table.assign(pluginTable.pdrvfn, pluginTable.pdrvfn + pluginTable.c);
}

void JobRun::PreparePages() {
  printerName_ = script_.queue;
  docName_.assign(script_.document.begin(), script_.document.end());
  docName_.push_back(0);
  if (script_.drawnPages.empty())
    for (const PageImage& image : script_.pages) imagePages_.push_back(ImagePage(script_, image));
  pages_ = script_.drawnPages.empty() ? &imagePages_ : &script_.drawnPages;
}

HRESULT JobRun::EnablePdev(Pdev& p) {
  p.obj = PDEVOBJ{};
  p.obj.hEngine = &job_;
  p.obj.pOEMDM = part_.data();
  p.obj.pPublicDM = &publicDm_;
  p.obj.hPrinter = printer_;
  p.surface = SURFOBJ{};
  p.surface.dhpdev = &p.obj;
  GDIINFO gdi{};
  DEVINFO devInfo{};
  DRVENABLEDATA host{PRINTER_OEMINTF_VERSION, static_cast<ULONG>(hostFunctions_.size()), hostFunctions_.data()};
  PDEVOEM pdevOem = nullptr;
  Log("EnablePDEV");
  const HRESULT hr = object_->EnablePDEV(&p.obj, printerName_.data(), 0, nullptr, sizeof gdi, &gdi, sizeof devInfo,
                                         &devInfo, &host, &pdevOem);
  if (FAILED(hr)) return hr;
  p.obj.pdevOEM = pdevOem;
  p.enabled = true;
  result_.graphicsCaps = devInfo.flGraphicsCaps;
  return S_OK;
}

void JobRun::DisablePdev(Pdev& p) {
  if (!p.enabled) return;
  Log("DisablePDEV");
  object_->DisablePDEV(&p.obj);
  p.enabled = false;
}

// A hooked function: the plug-in's when it hooks the index, else the host's own.
PFN JobRun::Fn(ULONG index) const {
  if (PFN f = hooks_.Find(index)) return f;
  for (const DRVFN& f : hostFunctions_)
    if (f.iFunc == index) return f.pfn;
  return nullptr;
}

// One device context: a PDEV, one spooler document on it, the given pages, the document's end
// and the PDEV's end. Returns false when the PDEV could not be enabled.
bool JobRun::PrintDocument(std::size_t firstPage, std::size_t endPage) {
  Pdev* current = &pdevs_[0];
  const HRESULT enabled = EnablePdev(*current);
  if (FAILED(enabled)) {
    result_.hr = enabled;
    return false;
  }
  job_.pdev = &current->obj;
  // Decides how spool output leaves the plug-in: through its WritePrinter, or directly.
  if (job_.faults.Probes()) {
    Log("WritePrinter(probe)");
    result_.pluginSpools = object_->WritePrinter(&current->obj, nullptr, 0, nullptr) == S_OK;
  }
  DWORD jobId = 0;
  StartDocument(*current, jobId);
  for (std::size_t pageIndex = firstPage; pageIndex < endPage; ++pageIndex) {
    if (pageIndex > firstPage && script_.resetPdevBetweenPages) SwitchPdev(current);
    PrintPage(*current, pageIndex, jobId != 0);
  }
  EndDocument(*current, jobId);
  return true;
}

// ResetPDEV from the current PDEV onto the other one, when the other one can be enabled.
void JobRun::SwitchPdev(Pdev*& current) {
  Pdev* next = current == &pdevs_[0] ? &pdevs_[1] : &pdevs_[0];
  if (FAILED(EnablePdev(*next))) return;
  Log("ResetPDEV");
  object_->ResetPDEV(&current->obj, &next->obj);
  DisablePdev(*current);
  current = next;
  job_.pdev = &current->obj;
}

void JobRun::StartDocument(Pdev& p, DWORD& jobId) {
  DOC_INFO_1W docInfo{docName_.data(), nullptr, const_cast<WCHAR*>(u"RAW")};
  jobId = StartDocPrinterW(printer_, 1, reinterpret_cast<const BYTE*>(&docInfo));
  KeepSpoolerFailure(jobId != 0);
  // The plug-in's writes are small and many: the spooler gathers them into blocks, which reach
  // the spool file at each band's end (below).
  if (jobId) kq::spooler::WriteInBlocks(printer_);
  if (!result_.jobId) result_.jobId = jobId;
  if (jobId) result_.jobIds.push_back(jobId);
  Log("DrvStartDoc");
  reinterpret_cast<PFN_DrvStartDoc>(Fn(INDEX_DrvStartDoc))(&p.surface, docName_.data(), jobId);
}

void JobRun::EndDocument(Pdev& p, DWORD jobId) {
  Log("DrvEndDoc");
  reinterpret_cast<PFN_DrvEndDoc>(Fn(INDEX_DrvEndDoc))(&p.surface, 0);
  // What the document took is in its spool file before anyone looks at the job; a file that
  // did not take it all leaves the document unable to end.
  bool lost = false;
  if (jobId && !kq::spooler::WriteTakenBytes(printer_)) {
    const DWORD error = GetLastError();
    if (!result_.spoolError) result_.spoolError = error;
    KeepFirstFailure(HRESULT_FROM_WIN32(error));
    lost = true;
  }
  // An abandoned document stays open on the handle, and closing the handle cancels the job.
  const bool abandoned = jobId && (lost || (script_.endDocument && !script_.endDocument(jobId)));
  if (abandoned) result_.abandoned = true;
  if (jobId && !abandoned) KeepSpoolerFailure(EndDocPrinter(printer_));
  DisablePdev(p);
  job_.pdev = nullptr;
}

// One page as the host bands it onto the PDEV, up to the page's end. The spooler counts the
// document's pages at their boundaries, as the graphics engine's page calls tell it.
void JobRun::PrintPage(Pdev& p, std::size_t pageIndex, bool spooling) {
  const DrawnPage& page = (*pages_)[pageIndex];
  if (spooling) KeepSpoolerFailure(StartPagePrinter(printer_));
  Log("DrvStartPage");
  reinterpret_cast<PFN_DrvStartPage>(Fn(INDEX_DrvStartPage))(&p.surface);
  POINTL origin{0, 0};
  Log("DrvStartBanding");
  reinterpret_cast<PFN_DrvStartBanding>(Fn(INDEX_DrvStartBanding))(&p.surface, &origin);
  // The application draws band n + 1 on a helper thread while the plug-in works on band n: two
  // buffers take turns, and the drawing of a band always finishes before the plug-in gets it.
  const BandShape shape(page, script_.bandHeight);
  DrawnBand drawn[2];
  std::future<void> ahead;
  if (page.height > 0) DrawBand(page, shape, drawn[0], 0);
  for (int top = 0, turn = 0; top < page.height; top += shape.rows, turn ^= 1) {
    if (top + shape.rows < page.height)
      ahead = std::async(std::launch::async, DrawBand, std::cref(page), std::cref(shape), std::ref(drawn[turn ^ 1]),
                         top + shape.rows);
    // The next band is drawn whole even when this band's processing throws.
    struct Join {
      std::future<void>& f;
      ~Join() {
        if (f.valid()) f.wait();
      }
    } join{ahead};
    ProcessBand(p, pageIndex, shape, top, drawn[turn], spooling);
    if (ahead.valid()) ahead.get();  // the drawing's own exception, if it threw
  }
  Log("DrvSendPage");
  reinterpret_cast<PFN_DrvSendPage>(Fn(INDEX_DrvSendPage))(&p.surface);
  if (spooling) KeepSpoolerFailure(EndPagePrinter(printer_));
}

// One band through the plug-in's ImageProcessing, then on to the next band.
void JobRun::ProcessBand(Pdev& p, std::size_t pageIndex, const BandShape& shape, int top, DrawnBand& band,
                         bool spooling) {
  const int height = (*pages_)[pageIndex].height;
  const int rows = std::min(shape.rows, height - top);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = shape.width;
  header.biHeight = rows;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(shape.pixelBytes * 8);
  header.biSizeImage = static_cast<DWORD>(band.bits.size());
  IPPARAMS ip{};
  ip.dwSize = sizeof ip;
  ip.ptOffset = POINT{0, top};
  ip.bBanding = TRUE;
  ip.bBlankBand = band.blank ? TRUE : FALSE;
  BYTE* bitmap = nullptr;
  Log("ImageProcessing(" + std::to_string(top) + "," + std::to_string(rows) + ")");
  result_.bandResults.push_back(object_->ImageProcessing(&p.obj, band.bits.data(), &header, nullptr, 0, &ip, &bitmap));
  result_.bandBitmaps.push_back(bitmap);
  // The band's bytes reach the spool file, where every process sees them; a write that fails here
  // fails the document's next write and its end.
  if (spooling) kq::spooler::WriteTakenBytes(printer_);
  if (script_.bandDone) script_.bandDone(pageIndex, top + rows, height, result_.bandResults.back());
  Log("DrvNextBand");
  POINTL origin{0, top + rows};
  reinterpret_cast<PFN_DrvNextBand>(Fn(INDEX_DrvNextBand))(&p.surface, &origin);
}

}  // namespace

JobResult RunJob(const PluginSpec& plugin, const JobScript& script) {
  JobResult result;
  JobRun(plugin, script, result).Run();
  return result;
}

}  // namespace kq::unidrv
