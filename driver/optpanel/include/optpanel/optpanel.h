/* The advanced-settings dialog library: its one export and the record it exchanges with the
 * UI plug-in. Plain C; the record is 27 int32 values, owned by the caller for the call. */
#ifndef OPTPANEL_OPTPANEL_H
#define OPTPANEL_OPTPANEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fields by index: 0-6 in (what the page's settings allow), 7-26 in and out. */
typedef struct AdvancedExchangeRecord {
  int32_t whiteUsed;          /* 0: the ink selection prints white */
  int32_t colorUsed;          /* 1: the ink selection prints colour */
  int32_t specialInks;        /* 2 */
  int32_t blackOnly;          /* 3: "Black Ink Only" */
  int32_t notBlackBackground; /* 4: "Use background black color" is off */
  int32_t fullResolution;     /* 5: 1200 x 1200 or 1200 x 1200 HQ */
  int32_t ecoMode;            /* 6 */
  int32_t transparentOn;      /* 7 */
  int32_t transparentIndex;   /* 8: selected entry of the colour list */
  int32_t transparentColor;   /* 9: out: COLORREF of the selected entry */
  int32_t customChosen;       /* 10: out */
  int32_t customSet;          /* 11 */
  int32_t customColor;        /* 12: COLORREF, 0 when none */
  int32_t toleranceCode;      /* 13: tolerance + 1; 0 reads as 31 */
  int32_t chokeWidth;         /* 14: 0..10 */
  int32_t minWhiteness;       /* 15: 0..6 */
  int32_t bleedReduction;     /* 16 */
  int32_t saturation;         /* 17: 0..40 */
  int32_t brightness;         /* 18 */
  int32_t contrast;           /* 19 */
  int32_t cyan;               /* 20: -5..5 */
  int32_t magenta;            /* 21 */
  int32_t yellow;             /* 22 */
  int32_t black;              /* 23 */
  int32_t special1;           /* 24: green */
  int32_t special2;           /* 25: orange */
  int32_t uniDirectional;     /* 26 */
} AdvancedExchangeRecord;

/* Shows the modal advanced-settings dialog with the record's values and its strings in the
 * given language, and writes the record back only when the user ends it with OK. Runs on the
 * caller's thread; returns 1 (OK), 2 (cancelled) or -1 when the dialog could not be shown. */
int32_t AdvancedDlg(AdvancedExchangeRecord* record, uint16_t langId);

#ifdef __cplusplus
}
static_assert(sizeof(AdvancedExchangeRecord) == 108, "the exchange record is 27 int32 values");
#endif

#endif
