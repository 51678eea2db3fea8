/* jobpeeklib: the print-data viewer's C boundary.
 *
 * The launcher and the messenger load jobpeeklib at run time by file name and call its one
 * export with a caller-owned ViewerArgs block, alive for the duration of the call. */
#ifndef KQ_VIEWER_JOBPEEKLIB_H
#define KQ_VIEWER_JOBPEEKLIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JOBPEEK_PATH_UNITS 260

typedef struct ViewerArgs {
  int32_t mode;                         /* 0 browse, 1 show one print file and ask to save it */
  int32_t flag;                         /* not read by the viewer */
  uint16_t path[JOBPEEK_PATH_UNITS];    /* UTF-16, NUL-terminated; the file of mode 1 */
} ViewerArgs;

/* The export, looked up by name (GetProcAddress(module, "KQV6Quick")) and called on the caller's
 * thread; it returns the signed 64-bit end code once its dialog has closed. */
typedef int64_t (*KQV6QuickProc)(ViewerArgs* args);

#ifdef __cplusplus
static_assert(sizeof(ViewerArgs) == 528, "ViewerArgs layout");
static_assert(offsetof(ViewerArgs, path) == 8, "ViewerArgs layout");
#else
_Static_assert(sizeof(ViewerArgs) == 528, "ViewerArgs layout");
_Static_assert(offsetof(ViewerArgs, path) == 8, "ViewerArgs layout");
#endif

#ifdef __cplusplus
}
#endif

#endif
