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

#define JOBPEEK_API __attribute__((visibility("default")))
#define JOBPEEK_PATH_UNITS 260

typedef struct ViewerArgs {
  int32_t mode;                      /* 0 browse, 1 show one print file and ask to save it */
  int32_t flag;                      /* not read by the viewer */
  uint16_t path[JOBPEEK_PATH_UNITS]; /* UTF-16, NUL-terminated; the file of mode 1 */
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

/* Shows the print-data viewer and returns when its dialog has closed. Runs on the caller's
 * thread (one viewer at a time in the process); `args` belongs to the caller.
 *   mode 0: the main dialog opens the host process's first command-line argument, else its
 *           file chooser; the result is the dialog's end code (2 for Close).
 *   mode 1: a print file (first four bytes zero) is shown with a Save button: Save ends with
 *           1 | ((start flags & 0xE0) << 3) (low byte 1: save it; 256 and above: the job has
 *           special inks, saved as ".qdv6e", else ".qdv6"); any other close, or a file that does
 *           not load, gives 2. A trans file is offered for saving as ".qdtr" and gives -1, as
 *           does an empty path or a file that is empty or cannot be read.
 *   any other mode, or a null args: -1. */
JOBPEEK_API int64_t KQV6Quick(ViewerArgs* args);

#ifdef __cplusplus
}
#endif

#endif
