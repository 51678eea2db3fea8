// The page flow of the rendering plug-in: the PDEV state, the command callback, every band
// through rastercore and the page end.
#include <algorithm>
#include <cstring>
#include <new>

#include "driver/devmode.h"
#include "hosthelpers/hostenv.h"
#include "platform/loader.h"
#include "platform/shell.h"
#include "render_object.h"
#include "rendershim.h"

namespace kq::rendershim {
namespace {

using kq::driver::OemPrivateDevmode;

OemPrivateDevmode* PartOf(PDEVOBJ* pdev) { return pdev ? static_cast<OemPrivateDevmode*>(pdev->pOEMDM) : nullptr; }

// The page's failures reach the user once: a blocking message per band would hold the job.
void Report(OEMPDEV* state, int code) {
  if (code >= 0 || state->messageShown) return;
  state->messageShown = true;
  QDLog(code);
}

// The folder of this module's own file, in the ANSI code page, with its trailing separator.
std::string OwnFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(hosthelpers::OwnModule(), path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::string folder(path, n);
  const std::size_t cut = folder.find_last_of('\\');
  return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

// A table path that fits its 260-byte field; a path that would be cut stays empty.
void SetPathIfEmpty(char (&field)[260], const std::string& path) {
  if (field[0] != 0 || path.size() >= sizeof field) return;
  std::memcpy(field, path.c_str(), path.size() + 1);
}

}  // namespace

OEMPDEV* CreatePdevState(const DRVENABLEDATA* host) {
  auto* state = new (std::nothrow) OEMPDEV();
  if (!state) return nullptr;
  for (ULONG i = 0; i < kHookCount; ++i) {
    state->savedDdi[i] = nullptr;
    if (!host || !host->pdrvfn) continue;
    for (ULONG k = 0; k < host->c; ++k) {
      if (host->pdrvfn[k].iFunc == kHookTable[i].iFunc) {
        state->savedDdi[i] = host->pdrvfn[k].pfn;
        break;
      }
    }
  }
  return state;
}

void FreePdevState(OEMPDEV* state) { delete state; }

void AbandonOpenPage(OEMPDEV* state) {
  if (state->pageState == PageState::Ended) return;
  // The spool stream takes nothing more: an unfinished page must not end as if complete.
  if (state->sink) state->sink->services = nullptr;
  if (state->transWriter) {
    CloseQDMakeTransFileParam(state->transWriter);
    state->transWriter = nullptr;
  }
  if (state->imageHandle) {
    CloseQDImgProcessParam(state->imageHandle);
    state->imageHandle = nullptr;
  }
  if (state->sink) {
    DestroyOutputSink(state->sink);
    state->sink = nullptr;
  }
}

int BeginImagePage(PDEVOBJ* pdev, OEMPDEV* state, IPrintOemDriverUni* services, std::int32_t bandWidth) {
  const OemPrivateDevmode* part = PartOf(pdev);
  if (!part) return kCodeNoSink;
  int rc = BuildImgProcessParam(state->page, *part);
  if (rc < 0) return rc;

  int code = 0;
  OutputSink* sink = CreateOutputSink(pdev, services, &code);
  if (!sink) {
    state->sinkFailed = true;
    return code;
  }
  state->sink = sink;

  BYTE copies[256] = {};
  DWORD needed = 0;
  if (!services || FAILED(services->DrvGetStandardVariable(pdev, SVI_COPIES, copies, sizeof copies, &needed)))
    return kCodeNoCopies;
  std::int32_t copyCount = 0;
  std::memcpy(&copyCount, copies, sizeof copyCount);
  state->page.platenParams.Copies = copyCount;

  if (state->page.imageParams.AutoSettingEnabled != 0) {
    const std::string folder = OwnFolder();
    SetPathIfEmpty(state->page.imageParams.CalibrationTablePath,
                   folder + (state->page.imageParams.ResolutionXCode == 3 ? "KQV6PTC_HR_PT.qdc" : "KQV6PTC_PT.qdc"));
    SetPathIfEmpty(state->page.imageParams.ColourLutPath, folder + "KQV6PTN_WCMYK.qdl");
  }
  if (copyCount <= 0) return kCodeBadCopies;

  const QDPlatenParam platen = state->page.platenParams;
  const QDImgProcessParam image = state->page.imageParams;
  std::int32_t status = 0;
  state->imageHandle = OpenQDImgProcessParam(&platen, &image, bandWidth, sink, WriteOutputCallback, &status);
  return status;
}

int EndImagePage(PDEVOBJ*, OEMPDEV* state) {
  if (state->pageState == PageState::Ended) return 0;
  state->pageState = PageState::Ended;
  if (state->transWriter) {
    CloseQDMakeTransFileParam(state->transWriter);
    state->transWriter = nullptr;
  }
  const int e = QDEndPage(state->imageHandle, state->page.platenParams.NoLayerFlags);
  int c = 0, s = 0;
  if (state->imageHandle) {
    c = CloseQDImgProcessParam(state->imageHandle);
    state->imageHandle = nullptr;
  }
  if (state->sinkFailed) {
    s = kCodeBadCopies;
    state->sinkFailed = false;
  } else if (state->sink) {
    DestroyOutputSink(state->sink);
    state->sink = nullptr;
  }
  const int low = std::min(s, c);
  const int result = low < 0 ? low : e;
  // Failures already reported by the page start or by rastercore's own latch.
  if (result == kRasterEndPageInvalidHandle || result == kRasterTransCloseInvalid ||
      result == kRasterCloseInvalidHandle || result == kCodeBadCopies)
    return 0;
  Report(state, result);
  return result;
}

HRESULT ProcessBand(PDEVOBJ* pdev, OEMPDEV* state, IPrintOemDriverUni* services, BYTE* bits, BITMAPINFOHEADER* header,
                    IPPARAMS* params, BYTE** result) {
  *result = reinterpret_cast<BYTE*>(static_cast<std::uintptr_t>(TRUE));
  const OemPrivateDevmode* part = PartOf(pdev);
  int status = 0;
  auto fail = [&](int code) {
    Report(state, code);
    *result = nullptr;
    return E_FAIL;
  };
  if (!part) return fail(kCodeNoSink);

  if (part->outputMode == 2) {
    char path[sizeof part->transFilePath + 1] = {};
    std::memcpy(path, part->transFilePath, sizeof part->transFilePath);
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return fail(kCodeTransFileMissing);
  }
  if (state->pageState == PageState::FirstBandDue) {
    status = BeginImagePage(pdev, state, services, header->biWidth);
    if (part->outputMode == 1) {
      std::int32_t writerStatus = 0;
      state->transWriter =
          OpenQDMakeTransFileParam(state->imageHandle, header->biWidth, part->resolution, part->platen, &writerStatus);
      // The page start's own failure is the one the user is told of, not the writer's that
      // follows from it.
      if (status >= 0) status = writerStatus;
    }
    state->pageState = PageState::Printing;
  }
  if (state->pageState == PageState::Ended) return S_OK;
  if (status < 0) return fail(status);

  const std::uint8_t* band = params->bBlankBand == 1 ? nullptr : bits;
  const std::int32_t y = params->ptOffset.y;
  std::int32_t r;
  // A 32-bit band (an application that draws with transparency) goes through the band call
  // that takes its alpha, so that nothing, not even white, prints where the page is transparent.
  if (state->transWriter)
    r = QDMakeTransFile(state->transWriter, band, header, y);
  else if (header->biBitCount == 32)
    r = QDImgProcess_RGBA(state->imageHandle, band, header, y, state->page.platenParams.NoLayerFlags,
                          state->page.imageParams.PlainWhiteCurve);
  else
    r = QDImgProcess(state->imageHandle, band, header, y, state->page.platenParams.NoLayerFlags,
                     state->page.imageParams.PlainWhiteCurve);
  if (r < 0) return fail(r);
  return S_OK;
}

void HandleCommand(PDEVOBJ* pdev, OEMPDEV* state, IPrintOemDriverUni* services, RenderObject* object, DWORD id) {
  switch (id) {
    case kCommandJobStart: return;
    case kCommandJobEnd:
      // The job's last bytes wait in the buffer until here: a job that loses them is not
      // complete, and the user is told so.
      if (!object->SpoolWrite(pdev, nullptr, 0)) Report(state, kCodeSpoolWrite);
      return;
    case kCommandPageEnd:
      if (services) EndImagePage(pdev, state);
      return;
    case kCommandResolution100:
    case kCommandResolution105:
    case kCommandResolution108:
    case kCommandResolution110:
    case kCommandResolution111: {
      const OemPrivateDevmode* part = PartOf(pdev);
      const std::int32_t resolution = part ? part->resolution : 0;
      std::int32_t x = 0, y = 0;
      if (resolution == 1 || resolution == 4) {
        x = 3;
        y = 3;
      } else if (resolution == 2) {
        x = 3;
        y = 4;
      } else if (resolution == 3) {
        x = 3;
        y = 0;
      }
      state->page.imageParams.ResolutionXCode = x;
      state->page.imageParams.ResolutionYCode = y;
      return;
    }
    default:
      if (id >= kCommandFirstPlaten) state->page.platenId = static_cast<std::int32_t>(id);
      return;
  }
}

}  // namespace kq::rendershim
