// The C exports. Every export checks its handle first (NULL and the all-ones value are
// invalid), runs its work, and returns the documented code; no C++ exception crosses here.
#include <cstdint>
#include <new>

#include "codes.h"
#include "page.h"
#include "platform/win.h"
#include "rastercore/rastercore.h"

namespace {

using kq::raster::ExportCode;
using kq::raster::Page;

// The handle is the Page pointer itself, so the cast is the whole lookup. Null lets each export
// answer with its own invalid-handle code.
Page* PageOf(ImageProcessHandle handle) {
  if (!kq::raster::IsLiveHandle(handle)) return nullptr;
  return reinterpret_cast<Page*>(handle);
}

ImageProcessHandle InvalidHandle() { return reinterpret_cast<ImageProcessHandle>(static_cast<std::intptr_t>(-1)); }

// Returns the code of work, or onException if anything is thrown. Running out of memory and other
// exceptions end in the same code, so the caller chooses one that fits its export.
template <class F>
std::int32_t Guarded(std::int32_t onException, F&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return onException;
  } catch (...) {
    return onException;
  }
}

}  // namespace

extern "C" {

// On success the page's address becomes the handle that the band, end-page and close exports take.
// On failure the handle is all ones and the reason is in status, when the caller gave one.
ImageProcessHandle OpenQDImgProcessParam(const QDPlatenParam* platen, const QDImgProcessParam* param, int32_t width,
                                         void* context, WriteCallback callback, int32_t* status) {
  int32_t local = 0;
  // status may be null, but the code is still needed for the test after the guarded call, so it
  // then goes to a local.
  int32_t* out = status ? status : &local;
  // Set only once Page::Open has succeeded, so a failed result or an exception leaves it null.
  Page* page = nullptr;
  *out = Guarded(static_cast<int32_t>(ExportCode::NoMemory), [&]() -> int32_t {
    auto opened = Page::Open(platen, param, width, context, callback);
    if (!opened.ok()) return opened.code();
    page = opened.value();
    return 0;
  });
  // The failure value is all ones, not null, so a caller that compares the handle only with null
  // would take a failed open for a good one.
  if (*out < 0 || !page) return InvalidHandle();
  return reinterpret_cast<ImageProcessHandle>(page);
}

// The three band exports differ only in the pixel kind and the special plane they put into
// BandInput; Page::Band does the work for all of them. This one passes no special plane.
int32_t QDImgProcess(ImageProcessHandle handle, const uint8_t* bits, const BITMAPINFOHEADER* header, int32_t y,
                     int32_t diagnosticRowFlag, int32_t diagnosticColourValue) {
  Page* page = PageOf(handle);
  if (!page) return static_cast<int32_t>(ExportCode::BandInvalidHandle);
  // Once the handle is accepted, any exception from the band comes back as NoMemory, whatever its
  // cause.
  return Guarded(static_cast<int32_t>(ExportCode::NoMemory), [&] {
    return page
        ->Band(kq::raster::BandInput{bits, nullptr, header, y, diagnosticRowFlag, diagnosticColourValue,
                                     kq::raster::BandKind::Rgb24})
        .code();
  });
}

int32_t QDImgProcess_RGBA(ImageProcessHandle handle, const uint8_t* bits, const BITMAPINFOHEADER* header, int32_t y,
                          int32_t diagnosticRowFlag, int32_t diagnosticColourValue) {
  Page* page = PageOf(handle);
  if (!page) return static_cast<int32_t>(ExportCode::BandInvalidHandle);
  return Guarded(static_cast<int32_t>(ExportCode::NoMemory), [&] {
    return page
        ->Band(kq::raster::BandInput{bits, nullptr, header, y, diagnosticRowFlag, diagnosticColourValue,
                                     kq::raster::BandKind::Rgba32})
        .code();
  });
}

// The only band export that hands a separate special plane on to the page, next to the RGBA bits.
int32_t QDImgProcess_RGBA_PT(ImageProcessHandle handle, const uint8_t* bits, const uint8_t* specialPlane,
                             const BITMAPINFOHEADER* header, int32_t y, int32_t diagnosticRowFlag,
                             int32_t diagnosticColourValue) {
  Page* page = PageOf(handle);
  if (!page) return static_cast<int32_t>(ExportCode::BandInvalidHandle);
  return Guarded(static_cast<int32_t>(ExportCode::NoMemory), [&] {
    return page
        ->Band(kq::raster::BandInput{bits, specialPlane, header, y, diagnosticRowFlag, diagnosticColourValue,
                                     kq::raster::BandKind::Rgba32Special})
        .code();
  });
}

int32_t QDEndPage(ImageProcessHandle handle, int32_t diagnosticRowFlag) {
  Page* page = PageOf(handle);
  if (!page) return static_cast<int32_t>(ExportCode::EndPageInvalidHandle);
  return Guarded(static_cast<int32_t>(ExportCode::NoMemory), [&] { return page->EndPage(diagnosticRowFlag).code(); });
}

// The handle comes by value, so the caller's own copy still holds the old value after the page is
// closed.
int32_t CloseQDImgProcessParam(ImageProcessHandle handle) {
  Page* page = PageOf(handle);
  if (!page) return static_cast<int32_t>(ExportCode::CloseInvalidHandle);
  return Guarded(static_cast<int32_t>(ExportCode::NoMemory), [&] { return Page::Close(page).code(); });
}

// A constant that needs no handle, so it can be asked for before a page is opened.
int32_t GetInfoVersion(void) { return 5; }

// Opens a second kind of handle on top of an open page. It belongs to the two writer exports below
// and must not be given to the page exports, which would cast it to a Page.
TransFileWriterHandle OpenQDMakeTransFileParam(ImageProcessHandle handle, int32_t width, int32_t resolutionCode,
                                               int32_t platenCode, int32_t* status) {
  int32_t local = 0;
  int32_t* out = status ? status : &local;
  Page* page = PageOf(handle);
  void* writer = nullptr;
  *out = Guarded(static_cast<int32_t>(kq::raster::TransCode::WriterNoMemory), [&]() -> int32_t {
    // Tested inside the guarded work so that a bad page handle reaches status by the same route as
    // a failed open.
    if (!page) return static_cast<int32_t>(kq::raster::TransCode::WriterNoStream);
    auto opened = kq::raster::OpenTransFileWriter(*page, width, resolutionCode, platenCode);
    if (!opened.ok()) return opened.code();
    writer = opened.value();
    return 0;
  });
  if (*out < 0 || !writer) return reinterpret_cast<TransFileWriterHandle>(static_cast<std::intptr_t>(-1));
  return reinterpret_cast<TransFileWriterHandle>(writer);
}

int32_t QDMakeTransFile(TransFileWriterHandle writer, const uint8_t* bits, const BITMAPINFOHEADER* header, int32_t y) {
  if (!kq::raster::IsLiveHandle(writer)) return static_cast<int32_t>(kq::raster::TransCode::WriterInvalid);
  // An exception gives the same code as a bad writer handle, so the caller cannot tell the two
  // apart by the result.
  return Guarded(static_cast<int32_t>(kq::raster::TransCode::WriterInvalid),
                 [&] { return kq::raster::MakeTransFileRows(writer, bits, header, y).code(); });
}

int32_t CloseQDMakeTransFileParam(TransFileWriterHandle writer) {
  if (!kq::raster::IsLiveHandle(writer)) return static_cast<int32_t>(kq::raster::TransCode::WriterCloseInvalid);
  return Guarded(static_cast<int32_t>(kq::raster::TransCode::WriterCloseInvalid),
                 [&] { return kq::raster::CloseTransFileWriter(writer).code(); });
}

}  // extern "C"
