/* The public header compiled as C, linked against rastercore.so: a plain page opens through the
 * exports and closes with its end command and padding. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "rastercore/rastercore.h"

static int Fail(const char* what) {
  fprintf(stderr, "rastercore C smoke test failed: %s\n", what);
  return 1;
}

/* Running totals of what the callback received; bytes includes the padding it was asked to add. */
struct Sink {
  uint64_t bytes;
  int calls;
};

static int32_t Write(const void* data, uint32_t size, void* context, int32_t padTo4, int32_t streamIndex,
                     int32_t copyStream) {
  struct Sink* sink = (struct Sink*)context;
  (void)data;
  /* The page uses a single stream, so another stream index or a copy request counts as a failed
     write. */
  if (streamIndex != 0 || copyStream != 0) return -1;
  sink->bytes += size;
  /* Rounding the total equals padding the record, because each record starts at a multiple of 4. */
  if (padTo4) sink->bytes = (sink->bytes + 3) & ~(uint64_t)3;
  sink->calls++;
  return 0;
}

int main(void) {
  ImageProcessHandle none = (ImageProcessHandle)(intptr_t)-1;
  QDPlatenParam platen;
  QDImgProcessParam param;
  struct Sink sink = {0, 0};
  /* Starts non-zero so that the check after the open proves a 0 was stored. */
  int32_t status = 1;
  ImageProcessHandle page;

  if (GetInfoVersion() != 5) return Fail("GetInfoVersion");
  if (CloseQDImgProcessParam(NULL) != -20) return Fail("close NULL");
  if (CloseQDImgProcessParam(none) != -20) return Fail("close -1");
  if (QDImgProcess(none, NULL, NULL, 0, 0, 0) != -21) return Fail("band -1");
  if (QDEndPage(NULL, 0) != -23) return Fail("end page NULL");
  /* Checks that a C compiler lays out both blocks at the expected sizes. */
  if (sizeof(QDPlatenParam) != 384 || sizeof(QDImgProcessParam) != 1880) return Fail("block sizes");

  /* Zeroing leaves OutputLayout at 0, which keeps the page on stream 0. */
  memset(&platen, 0, sizeof platen);
  memset(&param, 0, sizeof param);
  platen.InkSet = 0;
  platen.Copies = 1;
  param.WhiteAmount = 100;
  param.WhiteDitherMode = 2;
  param.HalftoneType = 6;
  /* The tables generated into the host root's driver folder before the test runs. */
  strcpy(param.CalibrationTablePath, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KQV6PTC_PT.qdc");
  strcpy(param.ColourLutPath, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KQV6PTN_CO.qdl");
  param.InkLimitResult = 300;
  param.InkLevelResult = 1.0f;
  page = OpenQDImgProcessParam(&platen, &param, 64, &sink, Write, &status);
  if (status != 0 || page == none) {
    fprintf(stderr, "open status %d\n", (int)status);
    return Fail("open");
  }
  if (CloseQDImgProcessParam(page) != 0) return Fail("close");
  /* The minimum adds lead-in, start command, end command and last padding block, 4,528 bytes; with
     the multiple of 2,048 the shortest page that passes is 6,144. */
  if (sink.bytes % 2048 != 0 || sink.bytes < 2432 + 32 + 16 + 2048) return Fail("page length");
  return 0;
}
