/*
 * Implements rastercore's C entry points over one shared state, so that a test can script results
 * and afterwards inspect what the plug-in asked for. The open stores the plug-in's callback and
 * context, and later calls on that page write their short marker texts through them. The entry
 * points that take or return handles log their name first and check the handle afterwards, so
 * calls on a failed page are still visible. Pages and writers are small heap objects whose
 * addresses serve as handles until the matching close frees them.
 */
#include "fake_rastercore.h"

#include <cstring>

#include "platform/win.h"

namespace fake {
// One instance serves the whole process and has no lock, so a script set here is what the next
// entry point sees.
State& Get() {
  static State s;
  return s;
}
// Also clears the script and the stored callback, so a test sets its script after this call.
void Reset() { Get() = State{}; }
}  // namespace fake

namespace {

struct FakePage {
  int bands = 0;
};
struct FakeWriter {
  int rows = 0;
};

ImageProcessHandle Invalid() { return reinterpret_cast<ImageProcessHandle>(static_cast<std::intptr_t>(-1)); }
// Only null and the all-ones handle are refused; other values count as live objects.
bool Valid(const void* h) { return h && h != reinterpret_cast<const void*>(static_cast<std::intptr_t>(-1)); }

// Sends the text without its terminating zero, so "START" is 5 bytes, and with copyStream 0,
// meaning plain data. An open must have stored the callback before.
std::int32_t Emit(const char* text, std::int32_t pad, std::int32_t stream) {
  auto& s = fake::Get();
  const std::int32_t r = s.callback(text, static_cast<std::uint32_t>(std::strlen(text)), s.context, pad, stream, 0);
  s.callbackResults.push_back(r);
  return r;
}

// The copy takes width x height x bits / 8 bytes, without row padding: 10 x 2 pixels at 24 bits
// give 60 bytes. The height must be positive, because the product is computed unsigned.
void RecordBand(const uint8_t* bits, const BITMAPINFOHEADER* header, int32_t y) {
  auto& s = fake::Get();
  s.nullBits.push_back(bits == nullptr);
  s.bandY.push_back(y);
  fake::State::Band band{header->biWidth, header->biHeight, header->biBitCount, {}};
  if (bits)
    band.bytes.assign(bits,
                      bits + static_cast<std::size_t>(header->biWidth) * header->biHeight * header->biBitCount / 8);
  s.bands.push_back(std::move(band));
}

}  // namespace

extern "C" {

ImageProcessHandle OpenQDImgProcessParam(const QDPlatenParam* platen, const QDImgProcessParam* param, int32_t width,
                                         void* context, WriteCallback callback, int32_t* status) {
  auto& s = fake::Get();
  s.calls.push_back("Open");
  s.platen = *platen;
  s.image = *param;
  s.width = width;
  s.context = context;
  s.callback = callback;
  if (status) *status = s.script.openStatus;
  // The arguments are already recorded here, but nothing has been written: a failed open leaves no
  // START in the job.
  if (s.script.openStatus < 0) return Invalid();
  Emit("START", 1, 0);
  return reinterpret_cast<ImageProcessHandle>(new FakePage);
}

int32_t QDImgProcess(ImageProcessHandle handle, const uint8_t* bits, const BITMAPINFOHEADER* header, int32_t y, int32_t,
                     int32_t) {
  auto& s = fake::Get();
  s.calls.push_back("Band");
  RecordBand(bits, header, y);
  if (!Valid(handle)) return -21;
  if (s.script.bandResult < 0) return s.script.bandResult;
  // Each band adds one ROWS to every temporary stream, and the first failing write ends the band
  // with the callback's own code.
  if (s.script.useTempStreams) {
    for (int k = 1; k <= 3; ++k) {
      const std::int32_t r = Emit("ROWS", 1, k);
      if (r < 0) return r;
    }
  }
  return 0;
}

int32_t QDImgProcess_RGBA(ImageProcessHandle handle, const uint8_t* bits, const BITMAPINFOHEADER* header, int32_t y,
                          int32_t, int32_t) {
  auto& s = fake::Get();
  s.calls.push_back("BandRGBA");
  RecordBand(bits, header, y);
  if (!Valid(handle)) return -21;
  return s.script.bandResult < 0 ? s.script.bandResult : 0;
}

int32_t QDEndPage(ImageProcessHandle handle, int32_t) {
  auto& s = fake::Get();
  s.calls.push_back("EndPage");
  if (!Valid(handle)) return -23;
  // A scripted failure returns before SUMMARY and before the temporary streams are copied.
  if (s.script.endResult < 0) return s.script.endResult;
  std::int32_t r = Emit("SUMMARY", 1, 0);
  if (r < 0) return r;
  if (s.script.useTempStreams) {
    for (int k = 1; k <= 3; ++k) {
      // Null data with copyStream 1 asks the plug-in to copy the whole temporary stream k to the
      // spool, which is why this comes after the summary.
      r = s.callback(nullptr, 0, s.context, 0, k, 1);
      s.callbackResults.push_back(r);
      if (r < 0) return r;
    }
  }
  return 0;
}

int32_t CloseQDImgProcessParam(ImageProcessHandle handle) {
  auto& s = fake::Get();
  s.calls.push_back("Close");
  if (!Valid(handle)) return -20;
  Emit("END", 1, 0);
  // The page is freed even when the scripted close result is negative, so the handle is dead after
  // this call in either case.
  delete reinterpret_cast<FakePage*>(handle);
  return s.script.closeResult;
}

int32_t GetInfoVersion(void) { return 5; }

TransFileWriterHandle OpenQDMakeTransFileParam(ImageProcessHandle handle, int32_t, int32_t, int32_t, int32_t* status) {
  auto& s = fake::Get();
  s.calls.push_back("TransOpen");
  // As rastercore: a page that did not open has no stream writer for the trans file.
  if (!Valid(handle)) {
    if (status) *status = -871;
    return reinterpret_cast<TransFileWriterHandle>(Invalid());
  }
  // A negative scripted status still comes with a live writer, which the caller has to close.
  if (status) *status = s.script.transOpenStatus;
  return reinterpret_cast<TransFileWriterHandle>(new FakeWriter);
}

int32_t QDMakeTransFile(TransFileWriterHandle writer, const uint8_t* bits, const BITMAPINFOHEADER*, int32_t y) {
  auto& s = fake::Get();
  s.calls.push_back("TransBand");
  // These two lists are shared with the image bands, but bands gets no entry here. After one image
  // band and one trans band, nullBits holds two entries and bands one.
  s.nullBits.push_back(bits == nullptr);
  s.bandY.push_back(y);
  return Valid(writer) ? 0 : -876;
}

int32_t CloseQDMakeTransFileParam(TransFileWriterHandle writer) {
  fake::Get().calls.push_back("TransClose");
  if (!Valid(writer)) return -874;
  delete reinterpret_cast<FakeWriter*>(writer);
  return 0;
}

}  // extern "C"
