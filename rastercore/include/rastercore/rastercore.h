/* rastercore: the image-processing library of the printer driver.
 *
 * The rendering plug-in opens one image-processing handle per printed page, hands it the page
 * band by band, ends the page and closes the handle. Everything that reaches the printer leaves
 * the library through the caller's WriteCallback as bytes of the print stream.
 *
 * Ownership: the parameter blocks belong to the caller; OpenQDImgProcessParam copies them and
 * never writes into them. Handles belong to the caller until the matching close call.
 * Threads: a handle belongs to one calling thread at a time; the callback is only ever called on
 * that thread, inside an export call.
 * Errors: every export returns 0 (or a handle) on success and a negative code on failure. NULL
 * and the all-ones pointer value are invalid handles everywhere.
 */
#ifndef RASTERCORE_RASTERCORE_H
#define RASTERCORE_RASTERCORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define RASTERCORE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define RASTERCORE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define RASTERCORE_API __attribute__((visibility("default")))

/* The band header of the driver host (40 bytes, declared by the platform). Only biWidth and
 * biHeight are read. */
struct BITMAPINFOHEADER;

/* Platen, inks, job name and stream options. 384 bytes, little-endian, packed as declared. */
typedef struct QDPlatenParam {
  int32_t InkSet;               /* 0 colour only, 1 white only, 2 colour and white, 3 black only */
  int32_t SpecialInkSet;        /* 0 none, 1 PT ink pair, 2 JN ink pair */
  char PlatenName[36];          /* zero-terminated */
  int32_t PlatenWidth;          /* 1/600 inch */
  int32_t PlatenLength;         /* 1/600 inch */
  int32_t PlatenOffsetX;        /* 1/600 inch, may be negative */
  int32_t PlatenOffsetY;        /* 1/600 inch, may be negative */
  int32_t PlatenHeightSet;      /* non-zero: write the platen-height record */
  int32_t PlatenHeightValue;    /* low byte sent */
  int32_t CompressionMode;      /* 0 raw, 1 PackBits, 2 zlib */
  int32_t CompressionThreshold; /* percent of the raw size a packed row must stay below */
  int32_t Copies;
  uint8_t Reserved0[129];
  char DocumentName[128]; /* job name; may fill the field without a terminator */
  uint8_t Reserved1[3];
  int32_t HeadMoveMode; /* 0 or 1 */
  int32_t Reserved2;
  int32_t UniDirectional;
  int32_t ChecksumMode; /* 1: block checksums and the record copy file */
  int32_t SecondaryFlag;
  int32_t WhitePasses;
  int32_t BlackBackground;
  int32_t ColourMultiPass;
  int32_t DoublePrinting; /* 0 to 3 */
  int32_t NoLayerFlags;
  int32_t FilmMode; /* 0 garment, 2 film */
} QDPlatenParam;

/* Host information copied into the software-version and host-information records. */
typedef struct QDSystemInfoBlock {
  int32_t HostKind;
  uint32_t Versions[3];
  uint8_t OsVersion[4];
  uint8_t Processor[48];
  uint16_t Memory[3];
  uint8_t Spare[2];
} QDSystemInfoBlock;

/* Resolution, white ink, colour settings, table paths, mask file and host information.
 * 1,880 bytes, little-endian, packed as declared. Fields marked "out" are written by open into
 * the library's private copy. */
typedef struct QDImgProcessParam {
  int32_t ResolutionXCode; /* 3: 1,200 dpi; 4: 900 dpi; other: 600 dpi */
  int32_t ResolutionYCode; /* 3: 1,200 dpi; 4: 900 dpi; 0: 600 dpi */
  int32_t QualityMode;
  int32_t AutoSettingFixed;
  int32_t OutputLayout; /* 0, 1 or 2 */
  int32_t AutoSettingEnabled;
  int32_t WhiteInkUsed;
  int32_t WhiteInkVersion;
  int32_t InkSetCode;
  int32_t Reserved0;
  int32_t ChokeX;
  int32_t ChokeY;
  int32_t CutWhereColour;
  int32_t MaskCurveLevel;
  int32_t MaskLevel;
  int32_t MaskDerivedValue;
  int32_t Highlight;
  int32_t WhiteScale;     /* out */
  int32_t WhiteStepScale; /* out */
  int32_t WhiteUnits;     /* out */
  int32_t WhiteAmount;    /* percent */
  int32_t WhiteStepIndex;
  int32_t WhiteDitherMode;
  int32_t WhiteRowAmount; /* out */
  int32_t OptionFlagA;
  int32_t OptionFlagB;
  int32_t NonBleed;
  int32_t FastMode;
  int32_t TransparentColourOn;
  uint8_t TransparentColourRGB[4]; /* R, G, B, spare */
  int32_t ColourTolerance;
  int32_t Saturation;
  int32_t Brightness;
  int32_t Contrast;
  int32_t PauseOn;
  int32_t PauseSeconds;
  int32_t TwoLayerWhiteOn;
  int32_t TwoLayerWhiteSeconds;
  int32_t CyanAdjust;
  int32_t MagentaAdjust;
  int32_t YellowAdjust;
  int32_t BlackAdjust;
  int32_t Special1Adjust;
  int32_t Special2Adjust;
  int32_t NaturalColour;
  int32_t InkReduction;
  char CalibrationTablePath[260]; /* out with AutoSetting */
  char ColourLutPath[260];        /* out with AutoSetting */
  char ImproveTablePath[260];     /* out with AutoSetting */
  int32_t InkLimitResult;         /* out */
  int32_t Reserved1;              /* cleared at open */
  int32_t HalftoneType;           /* 0 to 6; out with AutoSetting */
  int32_t CurveOption;
  float InkLevelResult; /* out */
  int32_t Reserved2;
  int32_t CmyOffTables;
  int32_t MaskMode; /* 0 none, 1 write a trans file, 2 read one */
  char MaskFilePath[260];
  int32_t PlainWhiteCurve;
  int32_t PlaneFileEnabled;
  int32_t PlaneFileRowBytes;
  int32_t PlaneFileRows;
  char PlaneFilePath[260];
  int32_t EdParamFileEnabled;
  char EdParamFilePath[260];
  int32_t ChannelMask;
  int32_t DotValueMask;
  QDSystemInfoBlock SystemInfoBlock;
} QDImgProcessParam;

RASTERCORE_STATIC_ASSERT(sizeof(float) == 4, "float32 fields");
RASTERCORE_STATIC_ASSERT(sizeof(QDSystemInfoBlock) == 76, "QDSystemInfoBlock is 76 bytes");
RASTERCORE_STATIC_ASSERT(offsetof(QDSystemInfoBlock, Versions) == 4, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDSystemInfoBlock, OsVersion) == 16, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDSystemInfoBlock, Processor) == 20, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDSystemInfoBlock, Memory) == 68, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDSystemInfoBlock, Spare) == 74, "layout");

RASTERCORE_STATIC_ASSERT(sizeof(QDPlatenParam) == 384, "QDPlatenParam is 384 bytes");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, InkSet) == 0, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, SpecialInkSet) == 4, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, PlatenName) == 8, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, PlatenWidth) == 44, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, PlatenLength) == 48, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, PlatenOffsetX) == 52, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, PlatenOffsetY) == 56, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, PlatenHeightSet) == 60, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, PlatenHeightValue) == 64, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, CompressionMode) == 68, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, CompressionThreshold) == 72, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, Copies) == 76, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, Reserved0) == 80, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, DocumentName) == 209, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, Reserved1) == 337, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, HeadMoveMode) == 340, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, Reserved2) == 344, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, UniDirectional) == 348, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, ChecksumMode) == 352, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, SecondaryFlag) == 356, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, WhitePasses) == 360, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, BlackBackground) == 364, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, ColourMultiPass) == 368, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, DoublePrinting) == 372, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, NoLayerFlags) == 376, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDPlatenParam, FilmMode) == 380, "layout");

RASTERCORE_STATIC_ASSERT(sizeof(QDImgProcessParam) == 1880, "QDImgProcessParam is 1,880 bytes");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, ResolutionXCode) == 0, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, ResolutionYCode) == 4, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, QualityMode) == 8, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, AutoSettingFixed) == 12, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, OutputLayout) == 16, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, AutoSettingEnabled) == 20, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, WhiteInkUsed) == 24, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, WhiteInkVersion) == 28, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, InkSetCode) == 32, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, Reserved0) == 36, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, ChokeX) == 40, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, ChokeY) == 44, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, CutWhereColour) == 48, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, MaskCurveLevel) == 52, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, MaskLevel) == 56, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, MaskDerivedValue) == 60, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, Highlight) == 64, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, WhiteScale) == 68, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, WhiteStepScale) == 72, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, WhiteUnits) == 76, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, WhiteAmount) == 80, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, WhiteStepIndex) == 84, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, WhiteDitherMode) == 88, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, WhiteRowAmount) == 92, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, OptionFlagA) == 96, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, OptionFlagB) == 100, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, NonBleed) == 104, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, FastMode) == 108, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, TransparentColourOn) == 112, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, TransparentColourRGB) == 116, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, ColourTolerance) == 120, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, Saturation) == 124, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, Brightness) == 128, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, Contrast) == 132, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, PauseOn) == 136, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, PauseSeconds) == 140, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, TwoLayerWhiteOn) == 144, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, TwoLayerWhiteSeconds) == 148, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, CyanAdjust) == 152, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, MagentaAdjust) == 156, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, YellowAdjust) == 160, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, BlackAdjust) == 164, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, Special1Adjust) == 168, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, Special2Adjust) == 172, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, NaturalColour) == 176, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, InkReduction) == 180, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, CalibrationTablePath) == 184, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, ColourLutPath) == 444, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, ImproveTablePath) == 704, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, InkLimitResult) == 964, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, Reserved1) == 968, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, HalftoneType) == 972, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, CurveOption) == 976, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, InkLevelResult) == 980, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, Reserved2) == 984, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, CmyOffTables) == 988, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, MaskMode) == 992, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, MaskFilePath) == 996, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, PlainWhiteCurve) == 1256, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, PlaneFileEnabled) == 1260, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, PlaneFileRowBytes) == 1264, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, PlaneFileRows) == 1268, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, PlaneFilePath) == 1272, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, EdParamFileEnabled) == 1532, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, EdParamFilePath) == 1536, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, ChannelMask) == 1796, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, DotValueMask) == 1800, "layout");
RASTERCORE_STATIC_ASSERT(offsetof(QDImgProcessParam, SystemInfoBlock) == 1804, "layout");

/* Opaque handles. */
typedef struct RasterImageProcess* ImageProcessHandle;
typedef struct RasterTransFileWriter* TransFileWriterHandle;

/* The caller's output function. A write call (copyStream 0) appends size bytes at data to the
 * stream streamIndex (0 the job stream, 1 to 3 the caller's temporary streams); with padTo4
 * non-zero the caller then appends zero bytes until that stream's length is a multiple of 4.
 * A copy call (data NULL, size 0, padTo4 0, copyStream 1) appends the whole temporary stream
 * streamIndex to stream 0. A negative result means failure. */
typedef int32_t (*WriteCallback)(const void* data, uint32_t size, void* context, int32_t padTo4, int32_t streamIndex,
                                 int32_t copyStream);

/* Opens the page. Copies both blocks; on failure sets *status negative, releases everything it
 * made and returns the all-ones handle value. status may be NULL. -26: no print-mode row
 * matches the settings; -27: the print mode has more groups than the file-output layout
 * (OutputLayout 1) has streams, so it cannot be printed to a file. A failed open has written
 * nothing through the callback when the trans file it reads is missing or damaged. */
RASTERCORE_API ImageProcessHandle OpenQDImgProcessParam(const QDPlatenParam* platen, const QDImgProcessParam* param,
                                                        int32_t width, void* context, WriteCallback callback,
                                                        int32_t* status);

/* One band of 24-bit rows (3 bytes a pixel, rows packed); bits NULL is a blank band. The band
 * is converted on worker threads that the call starts and joins before it returns; the
 * callback is called on the calling thread only. Bands come in page order; the rows of a band
 * with a white outline cut leave the page up to the choke radius later (the rest at the page
 * end). With 900-dpi rows (ResolutionYCode 4) the odd rows of each band are doubled, so the
 * page's height depends on the band heights: callers use even band heights.
 * -21 invalid handle, -22 a header that does not fit the page, -47 no memory or no thread,
 * else the code of the failing stage; any failure latches the page's error. */
RASTERCORE_API int32_t QDImgProcess(ImageProcessHandle handle, const uint8_t* bits,
                                    const struct BITMAPINFOHEADER* header, int32_t y, int32_t diagnosticRowFlag,
                                    int32_t diagnosticColourValue);
/* As QDImgProcess with 4 bytes a pixel (three colour bytes, then alpha). */
RASTERCORE_API int32_t QDImgProcess_RGBA(ImageProcessHandle handle, const uint8_t* bits,
                                         const struct BITMAPINFOHEADER* header, int32_t y, int32_t diagnosticRowFlag,
                                         int32_t diagnosticColourValue);
/* As QDImgProcess_RGBA with a special-colour plane of 2 bytes a pixel. */
RASTERCORE_API int32_t QDImgProcess_RGBA_PT(ImageProcessHandle handle, const uint8_t* bits, const uint8_t* specialPlane,
                                            const struct BITMAPINFOHEADER* header, int32_t y, int32_t diagnosticRowFlag,
                                            int32_t diagnosticColourValue);

/* Ends the page: the summary records. Returns 0 without work after a failed band call. */
RASTERCORE_API int32_t QDEndPage(ImageProcessHandle handle, int32_t diagnosticRowFlag);

/* Writes the end command and the final padding (unless a band call failed) and releases the
 * handle. The handle is invalid afterwards, whatever the result. */
RASTERCORE_API int32_t CloseQDImgProcessParam(ImageProcessHandle handle);

/* The interface version: 5. */
RASTERCORE_API int32_t GetInfoVersion(void);

/* The trans-file writer of a page that makes a transparency mask (MaskMode 1): it writes the
 * mask records on the page's job stream, the only bytes of such a job. Open: -871 without a
 * page, -870 for a width outside 1..65,535, -873 no memory. QDMakeTransFile takes 24-bit rows
 * at the stride of a device-independent bitmap (width x 3 rounded up to 4), or NULL for white
 * rows; -876 invalid writer, -875 a band of another width. Close it before QDEndPage; -874 for
 * an invalid writer. */
RASTERCORE_API TransFileWriterHandle OpenQDMakeTransFileParam(ImageProcessHandle handle, int32_t width,
                                                              int32_t resolutionCode, int32_t platenCode,
                                                              int32_t* status);
RASTERCORE_API int32_t QDMakeTransFile(TransFileWriterHandle writer, const uint8_t* bits,
                                       const struct BITMAPINFOHEADER* header, int32_t y);
RASTERCORE_API int32_t CloseQDMakeTransFileParam(TransFileWriterHandle writer);

#ifdef __cplusplus
}
#endif

#endif /* RASTERCORE_RASTERCORE_H */
