// Imaging: bitmaps loaded from files, pixel access and encoding to PNG, shaped after the flat
// interface of the platform's image library (GdiplusStartup, GdipCreateBitmapFromFile,
// GdipBitmapLockBits, GdipImageRotateFlip, GdipSaveImageToFile and their companions).
//
// Files are told apart by their first bytes, not their names, and decoded into these formats:
// - PNG, through libpng, of every bit depth and colour type: PixelFormat32bppARGB with an alpha
//   channel or a transparency chunk, else PixelFormat24bppRGB (grey and palette images are
//   expanded to RGB; 16-bit samples are cut to 8 bits). Its gAMA chunk is property 0x0301
//   (PropertyTagGamma, RATIONAL 100000 / gamma), the orientation of its eXIf chunk 0x0112.
// - JPEG, through libjpeg: PixelFormat24bppRGB (grey and CMYK pictures made RGB); the
//   orientation of its EXIF segment (APP1) is property 0x0112 (PropertyTagOrientation, SHORT).
// - BMP (BI_RGB with a 40-byte or later information header): 1, 4 and 8 bits through the
//   palette into PixelFormat24bppRGB, 24 bits as PixelFormat24bppRGB, 32 bits as
//   PixelFormat32bppRGB (no alpha); bottom-up and top-down rows.
// - GIF (87a and 89a), by our own reader: the first image (an animation's default frame) on
//   the logical screen; PixelFormat24bppRGB, or PixelFormat32bppARGB when a graphic-control
//   extension names a transparent index (those pixels, and the screen outside the image, then
//   have alpha 0; without one the screen outside the image is the background colour).
// - TIFF, through libtiff: the first directory, PixelFormat32bppARGB with an alpha sample, else
//   PixelFormat24bppRGB; rows as stored, its orientation tag (274) as property 0x0112.
// A file that states its pixel density has it as properties 0x011A and 0x011B (pixels per unit
// across and down, RATIONAL) with the unit 0x0128 (SHORT: 2 inch, 3 centimetre): a PNG's pHYs
// chunk in metres (as hundreds per centimetre), a JPEG's JFIF density (else its EXIF one), a
// TIFF's resolution tags (in thousandths), a BMP's pixels per metre. A file without one, or
// with an aspect ratio only, has none of the three.
// Other formats and variants (compressed or bit-field BMP) do not load (UnknownImageFormat);
// a broken, malformed or cut-off file gives OutOfMemory.
//
// The one encoder is PNG (MIME type "image/png"): 32bppARGB saves as 8-bit RGBA, 24bppRGB as
// 8-bit RGB, with a gAMA chunk while the image has property 0x0301. A failed save leaves no
// file. Calls need a started library (GdiplusStartup); an image is used by one thread at a time.
#pragma once

#include <cstdint>

#include "platform/com.h"
#include "platform/win.h"

namespace kq::imaging {

enum Status : int {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

using PixelFormat = std::int32_t;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;

using ARGB = std::uint32_t;  // 0xAARRGGBB; in memory the bytes blue, green, red, alpha
using PROPID = std::uint32_t;
constexpr PROPID PropertyTagOrientation = 0x0112;
constexpr PROPID PropertyTagXResolution = 0x011A;
constexpr PROPID PropertyTagYResolution = 0x011B;
constexpr PROPID PropertyTagResolutionUnit = 0x0128;
constexpr PROPID PropertyTagGamma = 0x0301;
// Values of PropertyTagResolutionUnit.
constexpr WORD ResolutionUnitInch = 2;
constexpr WORD ResolutionUnitCentimetre = 3;
constexpr WORD PropertyTagTypeShort = 3;
constexpr WORD PropertyTagTypeRational = 5;

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

struct GpImage;
struct GpBitmap;  // every bitmap is an image

struct GpRect {
  INT X, Y, Width, Height;
};

constexpr UINT ImageLockModeRead = 1;
constexpr UINT ImageLockModeWrite = 2;

struct BitmapData {
  UINT Width;
  UINT Height;
  INT Stride;
  std::int32_t PixelFormat;  // a PixelFormat value
  void* Scan0;
  UINT_PTR Reserved;
};

struct PropertyItem {
  PROPID id;
  ULONG length;  // bytes of value
  WORD type;
  void* value;  // in the same block, behind the item
};

enum RotateFlipType : int {
  RotateNoneFlipNone = 0,
  Rotate90FlipNone = 1,
  Rotate180FlipNone = 2,
  Rotate270FlipNone = 3,
  RotateNoneFlipX = 4,
  Rotate90FlipX = 5,
  Rotate180FlipX = 6,
  Rotate270FlipX = 7,
};

struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags;
  DWORD Version;
  DWORD SigCount;
  DWORD SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
};

struct EncoderParameters;

// The library's lifetime: every started token is shut down once. Only version 1 starts.
KQ_PLATFORM_API Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
KQ_PLATFORM_API void GdiplusShutdown(ULONG_PTR token);

// FileNotFound for a file that is not there, UnknownImageFormat for a format that is not read,
// OutOfMemory for a broken file of a format that is; WrongState before GdiplusStartup. An
// OutOfMemory of a picture larger than the readers take (2^28 pixels) or than memory holds leaves
// the thread's last error at ERROR_NOT_ENOUGH_MEMORY, one of a broken file at ERROR_INVALID_DATA.
KQ_PLATFORM_API Status GdipCreateBitmapFromFile(const WCHAR* fileName, GpBitmap** bitmap);
KQ_PLATFORM_API Status GdipDisposeImage(GpImage* image);
KQ_PLATFORM_API Status GdipGetImageWidth(GpImage* image, UINT* width);
KQ_PLATFORM_API Status GdipGetImageHeight(GpImage* image, UINT* height);
KQ_PLATFORM_API Status GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);

// The locked rectangle in the asked format: PixelFormat32bppARGB (not premultiplied), or
// PixelFormat24bppRGB for a bitmap of that format, whose own rows are then handed out (Stride
// the bitmap's row, no copy made). With ImageLockModeWrite, unlocking writes 32bppARGB pixels
// back in the bitmap's own format (a format without alpha drops it). One lock at a time
// (ObjectBusy).
KQ_PLATFORM_API Status GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format,
                                          BitmapData* data);
KQ_PLATFORM_API Status GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data);
KQ_PLATFORM_API Status GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
KQ_PLATFORM_API Status GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color);

// Properties: the two-call protocol of the item's size (item and value), PropertyNotFound for
// an id the image does not have.
KQ_PLATFORM_API Status GdipGetPropertyItemSize(GpImage* image, PROPID id, UINT* size);
KQ_PLATFORM_API Status GdipGetPropertyItem(GpImage* image, PROPID id, UINT size, PropertyItem* buffer);
KQ_PLATFORM_API Status GdipRemovePropertyItem(GpImage* image, PROPID id);

KQ_PLATFORM_API Status GdipImageRotateFlip(GpImage* image, RotateFlipType type);

// The encoders: the two-call protocol of the list's count and byte size.
KQ_PLATFORM_API Status GdipGetImageEncodersSize(UINT* count, UINT* size);
KQ_PLATFORM_API Status GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);
// FileNotFound for an encoder id that is not the PNG encoder's, Win32Error when the file
// cannot be written (none is left behind).
KQ_PLATFORM_API Status GdipSaveImageToFile(GpImage* image, const WCHAR* fileName, const CLSID* encoder,
                                           const EncoderParameters* parameters);

// The platform's own, beside the flat interface: a JPEG file decoded a run of rows at a time,
// from the top, into rows of red, green and blue bytes, so that a program can use the top of a
// large picture while the rest is still being decoded. OpenJpegRows reads the file (a name of
// the root, as for GdipCreateBitmapFromFile) and its header: Ok with its size, EXIF orientation
// and density; FileNotFound; UnknownImageFormat for a file that is not a JPEG; OutOfMemory for a
// broken header or a picture past the size a bitmap may have (the last error as there).
// ReadJpegRows decodes the next `count` rows (fewer at the bottom; none after it) into rows of
// `stride` bytes: OutOfMemory when the file proves broken or cut short, after which it gives no
// more rows. The pixels are those a bitmap of the same file has. One thread at a time.
struct JpegRows;
struct JpegRowsInfo {
  UINT width = 0;
  UINT height = 0;
  int orientation = 0;        // the EXIF orientation tag, 0 when there is none
  double ppiX = 0, ppiY = 0;  // the density the file states, in pixels an inch; 0 when none
};
KQ_PLATFORM_API Status OpenJpegRows(const WCHAR* fileName, JpegRows** rows, JpegRowsInfo* info);
KQ_PLATFORM_API Status ReadJpegRows(JpegRows* rows, UINT count, BYTE* pixels, INT stride);
KQ_PLATFORM_API void CloseJpegRows(JpegRows* rows);

// A bitmap of that size and format, every pixel zero (transparent black); for tests and tools.
KQ_PLATFORM_API Status GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                                 GpBitmap** bitmap);

}  // namespace kq::imaging
