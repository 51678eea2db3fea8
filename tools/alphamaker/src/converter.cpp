/*
 * Turns an image file into a PNG whose pure white is transparent, and picks the user interface
 * language. ConvertDroppedFiles derives each output path and hands the pair to
 * ConvertWhiteToTransparent, which holds GDI+ open for just that one file: load, edit the pixels,
 * turn the image, drop its gamma, save. ChooseUiLanguage is independent of this path; it tries the
 * file name's token before the registry.
 */
#include "converter.h"

#include <cstring>

#include "hosthelpers/hostenv.h"
#include "hosthelpers/model_table.h"

namespace alphamaker {

namespace img = kq::imaging;

// Each operation turns clockwise first and flips afterwards. For tag 5, the rows 0 1 2 / 3 4 5
// become 3 0 / 4 1 / 5 2 by the turn and 0 3 / 1 4 / 2 5 by the flip.
img::RotateFlipType OrientationOperation(short orientation) {
  switch (orientation) {
    case 2: return img::RotateNoneFlipX;
    case 3: return img::Rotate180FlipNone;
    case 4: return img::Rotate180FlipX;
    case 5: return img::Rotate90FlipX;
    case 6: return img::Rotate90FlipNone;
    case 7: return img::Rotate270FlipX;
    case 8: return img::Rotate270FlipNone;
    default: return img::RotateNoneFlipNone;
  }
}

namespace {

// The encoder whose MIME type is exactly "image/png"; a zero id when there is none (the save
// then fails).
CLSID PngEncoder() {
  CLSID none{};
  UINT count = 0, size = 0;
  if (img::GdipGetImageEncodersSize(&count, &size) != img::Ok || size == 0) return none;
  // 64-bit elements align the block for the structures placed in it, and size / 8 + 1 rounds up:
  // 100 bytes take 13 elements. The block also holds the strings the entries point to, so it must
  // outlive the search.
  std::vector<std::uint64_t> block(size / 8 + 1);
  auto* encoders = reinterpret_cast<img::ImageCodecInfo*>(block.data());
  if (img::GdipGetImageEncoders(count, size, encoders) != img::Ok) return none;
  for (UINT i = 0; i < count; ++i)
    if (encoders[i].MimeType && std::u16string_view(encoders[i].MimeType) == u"image/png") return encoders[i].Clsid;
  return none;
}

void ApplyOrientation(img::GpBitmap* bitmap) {
  auto* image = reinterpret_cast<img::GpImage*>(bitmap);
  UINT size = 0;
  // A property no larger than its own header has no value bytes behind it. As with a missing tag,
  // the image stays as it is.
  if (img::GdipGetPropertyItemSize(image, img::PropertyTagOrientation, &size) != img::Ok ||
      size <= sizeof(img::PropertyItem))
    return;
  std::vector<std::uint64_t> block(size / 8 + 1);
  auto* item = reinterpret_cast<img::PropertyItem*>(block.data());
  if (img::GdipGetPropertyItem(image, img::PropertyTagOrientation, size, item) != img::Ok || !item->value ||
      item->length < 2)
    return;
  short orientation = 0;
  // Copied as bytes because the value is an untyped pointer; the tag is a 16-bit number.
  std::memcpy(&orientation, item->value, sizeof orientation);
  const img::RotateFlipType op = OrientationOperation(orientation);
  if (op != img::RotateNoneFlipNone) img::GdipImageRotateFlip(image, op);
}

}  // namespace

// The image must be disposed of before GDI+ shuts down, and the early return needs its own
// shutdown.
int ConvertWhiteToTransparent(const WCHAR* input, const WCHAR* output) {
  ULONG_PTR token = 0;
  img::GdiplusStartupInput startup;
  img::GdiplusStartup(&token, &startup, nullptr);
  img::GpBitmap* bitmap = nullptr;
  if (img::GdipCreateBitmapFromFile(input, &bitmap) != img::Ok || !bitmap) {
    img::GdiplusShutdown(token);
    return -2;
  }
  auto* image = reinterpret_cast<img::GpImage*>(bitmap);
  UINT width = 0, height = 0;
  img::GdipGetImageWidth(image, &width);
  img::GdipGetImageHeight(image, &height);
  const img::GpRect whole{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  img::BitmapData data{};
  // The pixels are seen as 32-bit ARGB whatever the image's format. Write mode makes the unlock
  // put them back in the image's own format, so the cleared alpha is lost where that format has
  // none, as with JPEG.
  if (img::GdipBitmapLockBits(bitmap, &whole, img::ImageLockModeRead | img::ImageLockModeWrite,
                              img::PixelFormat32bppARGB, &data) == img::Ok) {
    auto* bytes = static_cast<BYTE*>(data.Scan0);
    // The stride is in bytes: 3 x 2 pixels have a stride of 12, giving 12 * 2 / 4 = 6 pixels.
    const std::size_t pixels = static_cast<std::size_t>(data.Stride) * data.Height / 4;
    for (std::size_t i = 0; i < pixels; ++i) {
      BYTE* p = bytes + i * 4;  // blue, green, red, alpha
      // Only the alpha changes, so the colour stays white beneath it. A single channel at 254
      // keeps the pixel as it was.
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) p[3] = 0;
    }
    img::GdipBitmapUnlockBits(bitmap, &data);
  }
  ApplyOrientation(bitmap);
  // Otherwise the gamma read from the input would be carried into the saved PNG.
  img::GdipRemovePropertyItem(image, img::PropertyTagGamma);
  const CLSID encoder = PngEncoder();
  img::GdipSaveImageToFile(image, output, &encoder, nullptr);
  img::GdipDisposeImage(image);
  img::GdiplusShutdown(token);
  return 0;
}

std::u16string OutputPathOf(std::u16string_view input) {
  // 251 characters and the 8 of the suffix make 259, which with a terminator fills MAX_PATH
  // exactly.
  return std::u16string(input.substr(0, std::min<std::size_t>(input.size(), 251))) + u"_out.png";
}

void ConvertDroppedFiles(const std::vector<std::u16string>& paths) {
  for (const auto& path : paths) {
    const std::u16string input = path.substr(0, std::min<std::size_t>(path.size(), MAX_PATH - 1));
    const std::u16string output = OutputPathOf(input);
    // Ignoring the result lets the files after one that cannot be loaded still be converted.
    ConvertWhiteToTransparent(input.c_str(), output.c_str());  // nothing is shown either way
  }
}

LANGID ParseLanguageToken(std::u16string_view fileName) {
  // The converter's own tokens: "spn" where the other programs read "spa".
  static constexpr hosthelpers::LanguageToken kTokens[] = {
      {u"eng", 1033}, {u"chi", 2052}, {u"fre", 1036}, {u"ger", 1031}, {u"spn", 3082},
      {u"ita", 1040}, {u"jpn", 1041}, {u"kor", 1042}, {u"rus", 1049}, {u"tur", 1055}};
  return hosthelpers::ParseLanguageToken(fileName, kTokens);
}

LANGID ChooseUiLanguage(std::u16string_view fileName) {
  // A result of 0 means that the name holds no token.
  if (const LANGID token = ParseLanguageToken(fileName)) return token;
  return hosthelpers::ReadSetupLanguage(hosthelpers::GetToolsRegistryKey(hosthelpers::kModelKqvPro));
}

}  // namespace alphamaker
