/* Compiled as C and linked against jobpeeklib.so: the public header is plain C and the entry
 * is exported under its name with its 64-bit result. */
#include <stdio.h>
#include <string.h>

#include "viewer/jobpeeklib.h"

static int failures = 0;

#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

int main(void) {
  ViewerArgs args;
  KQV6QuickProc entry = KQV6Quick;
  memset(&args, 0, sizeof args);

  CHECK(entry(NULL) == -1);
  args.mode = 2;
  CHECK(entry(&args) == -1);
  args.mode = 1; /* an empty path: no dialog */
  CHECK(entry(&args) == -1);
  return failures == 0 ? 0 : 1;
}
