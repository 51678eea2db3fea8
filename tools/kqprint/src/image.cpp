#include "image.h"

#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "converter.h"
#include "platform/host.h"
#include "platform/imaging.h"

namespace kqprint {

namespace img = kq::imaging;
namespace fs = std::filesystem;

ImagingSession::ImagingSession() {
  img::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (img::GdiplusStartup(&token, &input, nullptr) == img::Ok) token_ = token;
}

ImagingSession::~ImagingSession() {
  if (token_) img::GdiplusShutdown(token_);
}

namespace {

img::GpImage* Image(img::GpBitmap* b) { return reinterpret_cast<img::GpImage*>(b); }

struct Disposer {
  void operator()(img::GpBitmap* b) const {
    if (b) img::GdipDisposeImage(Image(b));
  }
};

// A property's value bytes, empty when the image has none.
std::vector<std::uint8_t> Property(img::GpBitmap* b, img::PROPID id, WORD type) {
  UINT size = 0;
  if (img::GdipGetPropertyItemSize(Image(b), id, &size) != img::Ok || size < sizeof(img::PropertyItem)) return {};
  std::vector<std::uint64_t> block(size / 8 + 1);
  auto* item = reinterpret_cast<img::PropertyItem*>(block.data());
  if (img::GdipGetPropertyItem(Image(b), id, size, item) != img::Ok || item->type != type) return {};
  const auto* value = static_cast<const std::uint8_t*>(item->value);
  return {value, value + item->length};
}

double Rational(const std::vector<std::uint8_t>& v) {
  if (v.size() != 8) return 0;
  std::uint32_t num = 0, den = 0;
  std::memcpy(&num, v.data(), 4);
  std::memcpy(&den, v.data() + 4, 4);
  return den ? static_cast<double>(num) / den : 0;
}

// The imaging reads files of the machine's root: the user's file is reached through a link in
// the root's temporary folder (a copy where a link cannot be made), removed afterwards.
class StagedFile {
 public:
  explicit StagedFile(const fs::path& file) {
    static std::atomic<unsigned> serial{0};  // images are read side by side
    const fs::path folder = kq::host::Root() / "Temp";
    std::error_code ec;
    fs::create_directories(folder, ec);
    staged_ =
        folder / ("kqprint-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + file.extension().string());
    fs::remove(staged_, ec);
    fs::create_symlink(fs::absolute(file, ec), staged_, ec);
    if (ec) fs::copy_file(file, staged_, fs::copy_options::overwrite_existing, ec);
    if (ec) staged_.clear();
  }
  ~StagedFile() {
    std::error_code ec;
    if (!staged_.empty()) fs::remove(staged_, ec);
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // The Windows form of the staged file; empty when it could not be made.
  std::u16string WindowsPath() const { return staged_.empty() ? u"" : kq::host::WindowsPathOf(staged_); }

 private:
  fs::path staged_;
};

// A row of `count` pixels of `step` bytes each, blue first, as red, green, blue.
void RgbOfBgr(const std::uint8_t* from, std::size_t step, std::uint8_t* to, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x, from += step, to += 3) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
  }
}

// A bitmap of 24-bit pixels, from its own rows (blue, green, red) without a converted copy.
bool CopyOwnRows(img::GpBitmap* b, LoadedImage& out) {
  const auto w = static_cast<std::size_t>(out.width);
  img::GpRect whole{0, 0, out.width, out.height};
  img::BitmapData data{};
  if (img::GdipBitmapLockBits(b, &whole, img::ImageLockModeRead, img::PixelFormat24bppRGB, &data) != img::Ok)
    return false;
  for (int y = 0; y < out.height; ++y) {
    const auto* from = static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::size_t>(y) * data.Stride;
    RgbOfBgr(from, 3, out.pixels.data() + static_cast<std::size_t>(y) * w * 3, w);
  }
  img::GdipBitmapUnlockBits(b, &data);
  return true;
}

// Any other bitmap through 32-bit locks in strips, so that the locked copy stays small; with
// alpha the colours are premultiplied.
bool CopyLockedStrips(img::GpBitmap* b, LoadedImage& out) {
  const auto w = static_cast<UINT>(out.width), h = static_cast<UINT>(out.height);
  const std::size_t channels = out.alpha ? 4 : 3;
  constexpr UINT kStrip = 256;
  for (UINT top = 0; top < h; top += kStrip) {
    const UINT rows = std::min(kStrip, h - top);
    img::GpRect rect{0, static_cast<INT>(top), static_cast<INT>(w), static_cast<INT>(rows)};
    img::BitmapData data{};
    if (img::GdipBitmapLockBits(b, &rect, img::ImageLockModeRead, img::PixelFormat32bppARGB, &data) != img::Ok)
      return false;
    for (UINT r = 0; r < rows; ++r) {
      const auto* from = static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::size_t>(r) * data.Stride;
      std::uint8_t* to = out.pixels.data() + (std::size_t{top} + r) * w * channels;
      // Locked pixels are blue, green, red, alpha.
      if (!out.alpha) {
        RgbOfBgr(from, 4, to, w);
        continue;
      }
      for (UINT x = 0; x < w; ++x, from += 4, to += 4) {
        const unsigned a = from[3];
        to[0] = static_cast<std::uint8_t>((from[2] * a + 127) / 255);
        to[1] = static_cast<std::uint8_t>((from[1] * a + 127) / 255);
        to[2] = static_cast<std::uint8_t>((from[0] * a + 127) / 255);
        to[3] = static_cast<std::uint8_t>(a);
      }
    }
    img::GdipBitmapUnlockBits(b, &data);
  }
  return true;
}

// The JPEG file's header, and its rows on a thread of their own; false (nothing read) for a file
// that is not a JPEG, is broken from its header on or is to be turned upright, which the whole
// reading handles.
bool StartRows(const StagedFile& staged, const std::string& name, LoadedImage& out) {
  img::JpegRows* rows = nullptr;
  img::JpegRowsInfo info;
  if (img::OpenJpegRows(staged.WindowsPath().c_str(), &rows, &info) != img::Ok) return false;
  if (info.orientation > 1) {
    img::CloseJpegRows(rows);
    return false;
  }
  try {
    out.pixels.resize(std::size_t{info.width} * info.height * 3);  // every row is read into
  } catch (const std::bad_alloc&) {
    img::CloseJpegRows(rows);
    return false;
  }
  out.width = static_cast<int>(info.width);
  out.height = static_cast<int>(info.height);
  if (info.ppiX > 0 && info.ppiY > 0) {
    out.ppiX = info.ppiX;
    out.ppiY = info.ppiY;
  }
  out.reading = std::make_unique<RowReading>(rows, out.pixels.data(), out.height, std::size_t{info.width} * 3, name);
  return true;
}

}  // namespace

RowReading::RowReading(img::JpegRows* source, std::uint8_t* pixels, int height, std::size_t rowBytes, std::string name)
    : height_(height),
      name_(std::move(name)),
      thread_([this, source, pixels, rowBytes] { Run(source, pixels, rowBytes); }) {}

RowReading::~RowReading() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  thread_.join();
}

void RowReading::Run(img::JpegRows* source, std::uint8_t* pixels, std::size_t rowBytes) {
  // A strip at a time, each told as soon as it is there.
  constexpr int kStrip = 64;
  for (int top = 0; top < height_;) {
    const int rows = std::min(kStrip, height_ - top);
    const bool read =
        img::ReadJpegRows(source, static_cast<UINT>(rows), pixels + static_cast<std::size_t>(top) * rowBytes,
                          static_cast<INT>(rowBytes)) == img::Ok;
    std::lock_guard lock(mutex_);
    if (!read) failure_ = "cannot read " + name_ + ": the image is damaged or cut short";
    top += rows;
    ready_ = read ? top : ready_;
    ended_ = !read || top == height_;
    changed_.notify_all();
    if (ended_ || stop_) break;
  }
  img::CloseJpegRows(source);
}

bool RowReading::WaitFor(int rows) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ready_ >= rows || ended_; });
  return ready_ >= rows;
}

std::string RowReading::Failure() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_; });
  return failure_;
}

namespace {

// The bitmap's stated resolution in pixels an inch, across and down swapped for a picture turned
// a quarter; none (left at 0) for a file that states none.
void TakeResolution(img::GpBitmap* bitmap, bool quarterTurned, LoadedImage& out) {
  const auto unit = Property(bitmap, img::PropertyTagResolutionUnit, img::PropertyTagTypeShort);
  if (unit.size() != 2) return;
  const int u = unit[0] | (unit[1] << 8);
  const double perInch = u == img::ResolutionUnitCentimetre ? 2.54 : u == img::ResolutionUnitInch ? 1.0 : 0.0;
  double x = Rational(Property(bitmap, img::PropertyTagXResolution, img::PropertyTagTypeRational)) * perInch;
  double y = Rational(Property(bitmap, img::PropertyTagYResolution, img::PropertyTagTypeRational)) * perInch;
  if (quarterTurned) std::swap(x, y);
  if (x > 0 && y > 0) {
    out.ppiX = x;
    out.ppiY = y;
  }
}

// Whether the user's file is there to be read; else why not.
bool Readable(const fs::path& file, const std::string& name, std::string& error) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    // A name that cannot even be looked at says why (no right to its folder, a loop of links).
    error = "cannot read " + name + ": " + (ec ? ec.message() : "there is no such file");
    return false;
  }
  if (!fs::is_regular_file(file, ec)) {
    error = "cannot read " + name + ": it is not a file";
    return false;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + name + ": " + std::generic_category().message(errno);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

bool LoadImage(const fs::path& file, LoadedImage& out, std::string& error, bool streamed) {
  out = LoadedImage{};
  const std::string name = file.string();
  if (!Readable(file, name, error)) return false;
  const StagedFile staged(file);
  if (staged.WindowsPath().empty()) {
    error = "cannot read " + name + ": no room for it in the machine's temporary folder";
    return false;
  }
  if (streamed && StartRows(staged, name, out)) return true;
  img::GpBitmap* raw = nullptr;
  const img::Status status = img::GdipCreateBitmapFromFile(staged.WindowsPath().c_str(), &raw);
  std::unique_ptr<img::GpBitmap, Disposer> bitmap(raw);
  switch (status) {
    case img::Ok: break;
    case img::UnknownImageFormat:
      error = "cannot read " + name + ": it is not an image of a format kqprint reads (PNG, JPEG, TIFF, BMP or GIF)";
      return false;
    case img::OutOfMemory:
      error = "cannot read " + name +
              (::GetLastError() == ERROR_NOT_ENOUGH_MEMORY
                   ? ": the image is too large to read (more than 268,435,456 pixels)"
                   : ": the image is damaged or cut short");
      return false;
    default: error = "cannot read " + name + ": it cannot be opened"; return false;
  }

  // Upright first; a quarter turn swaps the resolutions across and down.
  int orientation = 1;
  if (const auto o = Property(bitmap.get(), img::PropertyTagOrientation, img::PropertyTagTypeShort); o.size() == 2)
    orientation = o[0] | (o[1] << 8);
  if (orientation >= 2 && orientation <= 8 &&
      img::GdipImageRotateFlip(Image(bitmap.get()),
                               alphamaker::OrientationOperation(static_cast<short>(orientation))) != img::Ok) {
    error = "cannot read " + name + ": the image is too large to turn upright";
    return false;
  }
  TakeResolution(bitmap.get(), orientation >= 5 && orientation <= 8, out);

  UINT w = 0, h = 0;
  img::PixelFormat format = 0;
  img::GdipGetImageWidth(Image(bitmap.get()), &w);
  img::GdipGetImageHeight(Image(bitmap.get()), &h);
  img::GdipGetImagePixelFormat(Image(bitmap.get()), &format);
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.alpha = format == img::PixelFormat32bppARGB;
  bool copied = false;
  try {
    out.pixels.resize(std::size_t{w} * h * (out.alpha ? 4 : 3));  // every pixel is set below
    copied = format == img::PixelFormat24bppRGB ? CopyOwnRows(bitmap.get(), out) : CopyLockedStrips(bitmap.get(), out);
  } catch (const std::bad_alloc&) {
  }
  if (!copied) error = "cannot read " + name + ": the image is too large";
  return copied;
}

PageDrawer::Taps PageDrawer::MakeTaps(int sourceSize, int outputSize) {
  constexpr std::int32_t kOne = 4096;
  Taps t;
  t.start.reserve(static_cast<std::size_t>(outputSize) + 1);
  const double step = static_cast<double>(sourceSize) / outputSize;
  const double radius = std::max(1.0, step);
  for (int o = 0; o < outputSize; ++o) {
    t.start.push_back(static_cast<int>(t.index.size()));
    if (sourceSize == outputSize) {
      t.index.push_back(o);
      t.weight.push_back(kOne);
      continue;
    }
    // The source position of the output pixel's centre, and the tent around it.
    const double centre = (o + 0.5) * step - 0.5;
    const int first = static_cast<int>(std::floor(centre - radius)) + 1;
    const int last = static_cast<int>(std::ceil(centre + radius)) - 1;
    std::vector<std::pair<int, double>> taps;
    double sum = 0;
    for (int i = first; i <= last; ++i) {
      const double w = 1.0 - std::abs(i - centre) / radius;
      if (w <= 0) continue;
      const int at = std::clamp(i, 0, sourceSize - 1);  // the edge pixels stand for what lies beyond
      if (!taps.empty() && taps.back().first == at)
        taps.back().second += w;
      else
        taps.emplace_back(at, w);
      sum += w;
    }
    std::int32_t total = 0;
    std::size_t largest = 0;
    const std::size_t base = t.weight.size();
    for (std::size_t k = 0; k < taps.size(); ++k) {
      const auto w = static_cast<std::int32_t>(std::lround(taps[k].second / sum * kOne));
      t.index.push_back(taps[k].first);
      t.weight.push_back(w);
      total += w;
      if (w > t.weight[base + largest]) largest = k;
    }
    t.weight[base + largest] += kOne - total;  // the weights add up to exactly one
  }
  t.start.push_back(static_cast<int>(t.index.size()));
  // Positions of one or two taps each, as two taps a position.
  t.pairs = true;
  for (int o = 0; o < outputSize && t.pairs; ++o) t.pairs = t.start[o + 1] - t.start[o] <= 2;
  if (t.pairs) {
    for (int o = 0; o < outputSize; ++o) {
      const int k = t.start[o];
      const bool two = t.start[o + 1] - k == 2;
      t.first.push_back(t.index[k]);
      t.firstWeight.push_back(t.weight[k]);
      t.second.push_back(two ? t.index[k + 1] : t.index[k]);
      t.secondWeight.push_back(two ? t.weight[k + 1] : 0);
    }
  }
  return t;
}

PageDrawer::PageDrawer(const LoadedImage& image, const Placement& placement, bool rgbaPage)
    : image_(image),
      placement_(placement),
      rgbaPage_(rgbaPage),
      channels_(image.alpha ? 4 : 3),
      across_(MakeTaps(image.width, placement.width)),
      down_(MakeTaps(image.height, placement.height)) {
  // Enough slots for the source rows of one output row and the next.
  int most = 1;
  for (std::size_t o = 0; o + 1 < down_.start.size(); ++o) most = std::max(most, down_.start[o + 1] - down_.start[o]);
  ring_.assign(static_cast<std::size_t>(most) + 1,
               std::vector<std::uint16_t>(static_cast<std::size_t>(placement.width) * channels_));
  rowOfSlot_.assign(ring_.size(), -1);
}

namespace {

// A source row of C channels resampled across into row: per output column and channel, the mix
// in 1/256 of a level.
template <std::size_t C>
void AcrossRow(const std::uint8_t* source, const PageDrawer::Taps& across, int width, std::uint16_t* row) {
  if (across.pairs) {
    // At most two taps a position (an image made larger), the second of weight 0 where there is one.
    for (int o = 0; o < width; ++o) {
      const std::uint8_t* p = source + static_cast<std::size_t>(across.first[o]) * C;
      const std::uint8_t* q = source + static_cast<std::size_t>(across.second[o]) * C;
      const std::int32_t wp = across.firstWeight[o], wq = across.secondWeight[o];
      for (std::size_t ch = 0; ch < C; ++ch)
        row[static_cast<std::size_t>(o) * C + ch] = static_cast<std::uint16_t>((p[ch] * wp + q[ch] * wq + 8) >> 4);
    }
    return;
  }
  for (int o = 0; o < width; ++o) {
    std::int32_t sums[C] = {};
    for (int k = across.start[o]; k < across.start[o + 1]; ++k) {
      const std::uint8_t* p = source + static_cast<std::size_t>(across.index[k]) * C;
      const std::int32_t w = across.weight[k];
      for (std::size_t ch = 0; ch < C; ++ch) sums[ch] += p[ch] * w;
    }
    for (std::size_t ch = 0; ch < C; ++ch)
      row[static_cast<std::size_t>(o) * C + ch] = static_cast<std::uint16_t>((sums[ch] + 8) >> 4);
  }
}

// Two rows resampled across, mixed down into the bytes of a 24-bit row: `values` bytes of
// (a * wa + b * wb) in 1/2^20 of a level, rounded, at most 255.
void MixTwoRowsPlain(const std::uint16_t* a, const std::uint16_t* b, std::int32_t wa, std::int32_t wb,
                     std::uint8_t* row, std::size_t values, std::size_t from) {
  for (std::size_t i = from; i < values; ++i)
    row[i] = static_cast<std::uint8_t>(std::min<std::int32_t>(255, (a[i] * wa + b[i] * wb + (1 << 19)) >> 20));
}

// Eight values of the mix, in whole levels.
__attribute__((target("avx2"))) inline __m256i MixEight(const std::uint16_t* a, const std::uint16_t* b, __m256i wa,
                                                        __m256i wb) {
  const __m256i p = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
  const __m256i q = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(p, wa), _mm256_mullo_epi32(q, wb));
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << 19)), 20);
}

// The same, sixteen bytes a step; the saturating packs are the cap at 255 (no mix is below 0).
__attribute__((target("avx2"))) std::size_t MixTwoRowsAvx2(const std::uint16_t* a, const std::uint16_t* b,
                                                           std::int32_t wa, std::int32_t wb, std::uint8_t* row,
                                                           std::size_t values) {
  const __m256i va = _mm256_set1_epi32(wa), vb = _mm256_set1_epi32(wb);
  std::size_t i = 0;
  for (; i + 16 <= values; i += 16) {
    // Words of values 0-3 and 8-11, then 4-7 and 12-15: the lanes put back in order.
    const __m256i words = _mm256_packus_epi32(MixEight(a + i, b + i, va, vb), MixEight(a + i + 8, b + i + 8, va, vb));
    const __m256i ordered = _mm256_permute4x64_epi64(words, 0xD8);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(ordered), _mm256_extracti128_si256(ordered, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), bytes);
  }
  return i;
}

void MixTwoRows(const std::uint16_t* a, const std::uint16_t* b, std::int32_t wa, std::int32_t wb, std::uint8_t* row,
                std::size_t values) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const std::size_t done = avx2 ? MixTwoRowsAvx2(a, b, wa, wb, row, values) : 0;
  MixTwoRowsPlain(a, b, wa, wb, row, values, done);
}

}  // namespace

// A source row resampled across: per output column and channel, the mix in 1/256 of a level.
const std::uint16_t* PageDrawer::Across(int sourceRow) {
  const std::size_t slot = static_cast<std::size_t>(sourceRow) % ring_.size();
  std::vector<std::uint16_t>& row = ring_[slot];
  if (rowOfSlot_[slot] == sourceRow) return row.data();
  rowOfSlot_[slot] = sourceRow;
  // A row the reading never reached leaves the slot as it was: a page drawn from a broken file
  // is not printed.
  if (image_.reading && !image_.reading->WaitFor(sourceRow + 1)) return row.data();
  const std::size_t c = static_cast<std::size_t>(channels_);
  const std::uint8_t* source = image_.pixels.data() + static_cast<std::size_t>(sourceRow) * image_.width * c;
  if (c == 4)
    AcrossRow<4>(source, across_, placement_.width, row.data());
  else
    AcrossRow<3>(source, across_, placement_.width, row.data());
  return row.data();
}

void PageDrawer::Draw(int top, int rows, std::uint8_t* bits, std::size_t stride) {
  const std::size_t c = static_cast<std::size_t>(channels_);
  const std::size_t out = rgbaPage_ ? 4 : 3;
  const int from = std::max(top, placement_.y), to = std::min(top + rows, placement_.y + placement_.height);
  std::vector<std::int32_t> sums(static_cast<std::size_t>(placement_.width) * c);
  for (int y = from; y < to; ++y) {
    const int o = y - placement_.y;
    const int first = down_.start[o], taps = down_.start[o + 1] - first;
    std::int32_t* sum = sums.data();
    const std::size_t values = sums.size();
    std::uint8_t* row =
        bits + static_cast<std::size_t>(y - top) * stride + static_cast<std::size_t>(placement_.x) * out;
    if (taps == 2) {
      // Two rows mixed, as every row of an image made larger: in one pass, and for colour
      // without alpha onto a 24-bit page (the values are the page's bytes in order) straight
      // into the band.
      const std::uint16_t* a = Across(down_.index[first]);
      const std::uint16_t* b = Across(down_.index[first + 1]);
      const std::int32_t wa = down_.weight[first], wb = down_.weight[first + 1];
      if (c == 3 && out == 3) {
        MixTwoRows(a, b, wa, wb, row, values);
        continue;
      }
      for (std::size_t i = 0; i < values; ++i) sum[i] = a[i] * wa + b[i] * wb;
    } else {
      std::fill(sums.begin(), sums.end(), 0);
      for (int k = first; k < first + taps; ++k) {
        const std::uint16_t* across = Across(down_.index[k]);
        const std::int32_t w = down_.weight[k];
        for (std::size_t i = 0; i < values; ++i) sum[i] += across[i] * w;
      }
    }
    if (c == 3 && out == 3) {
      for (std::size_t i = 0; i < values; ++i)
        row[i] = static_cast<std::uint8_t>(std::min<std::int32_t>(255, (sum[i] + (1 << 19)) >> 20));
      continue;
    }
    for (int x = 0; x < placement_.width; ++x, row += out) {
      std::uint8_t v[4] = {0, 0, 0, 255};
      for (std::size_t ch = 0; ch < c; ++ch)
        v[ch] = static_cast<std::uint8_t>(
            std::min<std::int32_t>(255, (sums[static_cast<std::size_t>(x) * c + ch] + (1 << 19)) >> 20));
      if (c == 4 && rgbaPage_) {
        // Back from premultiplied colour; a pixel without alpha has no colour.
        const unsigned a = v[3];
        for (int ch = 0; ch < 3; ++ch)
          v[ch] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (v[ch] * 255u + a / 2) / a));
      } else if (c == 4) {
        // Over the white page.
        for (int ch = 0; ch < 3; ++ch) v[ch] = static_cast<std::uint8_t>(std::min(255u, v[ch] + 255u - v[3]));
      }
      std::memcpy(row, v, out);
    }
  }
}

}  // namespace kqprint
