/* The public header compiled as C, linked against rastercore.so. */
#include <stdint.h>
#include <stdio.h>

#include "rastercore/rastercore.h"

static int Fail(const char* what) {
  fprintf(stderr, "rastercore C smoke test failed: %s\n", what);
  return 1;
}

int main(void) {
  ImageProcessHandle none = (ImageProcessHandle)(intptr_t)-1;
  if (GetInfoVersion() != 5) return Fail("GetInfoVersion");
  if (CloseQDImgProcessParam(NULL) != -20) return Fail("close NULL");
  if (CloseQDImgProcessParam(none) != -20) return Fail("close -1");
  if (QDImgProcess(none, NULL, NULL, 0, 0, 0) != -21) return Fail("band -1");
  if (QDEndPage(NULL, 0) != -23) return Fail("end page NULL");
  if (sizeof(QDPlatenParam) != 384 || sizeof(QDImgProcessParam) != 1880) return Fail("block sizes");
  return 0;
}
