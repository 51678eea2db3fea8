// procres: writes, at build time, the maintenance tool's check-pattern print jobs and the
// pictures of its procedure pages, with the resource script that embeds them.
//
//   procres <output folder>
//
// Each job is one complete page of the printer's print stream: the lead-in, the start command,
// the job-name record (the name the printer's panel shows while it holds the job), one group of
// raster rows that draw the pattern, the group summary and dot-count records, the end command
// and the final padding. The printer prints the job when the operator presses its Print button.
// Writes <folder>/<id>.qdp for every pattern, <folder>/<id>.bmp for every picture and
// <folder>/procres.rc with one `<id> QDP "<id>.qdp"` or `<id> BITMAP "<id>.bmp"` line each.
//
// The pictures are plain drawings (120 x 80 pixels, 24 bits): the platen seen from above with
// the sheet or shirt where the operator places it, its corners marked in red, red arrows at the
// printer's two Print buttons where the operator is to press them, and the printed examples of
// each adjustment with the right answer circled in red.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Ink { Colour, White, Special };

struct Pattern {
  int id;
  const char* name;
  Ink ink;
  // Whether pixel (x, y) of the pattern's 512 x 96 grid is inked.
  std::function<bool(int x, int y)> dot;
};

constexpr int kWidth = 512;  // pixels per row
constexpr int kRows = 96;
constexpr std::uint32_t kJobTime = 0x5F5E1000;  // fixed, so that a build is reproducible

void BE16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void BE32(Bytes& b, std::uint32_t v) {
  BE16(b, v >> 16);
  BE16(b, v & 0xFFFF);
}
void LE32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A sharp command: "##", opcode, payload length, payload, zero padding to a multiple of 4.
void Sharp(Bytes& out, std::uint16_t opcode, const Bytes& payload) {
  out.push_back('#');
  out.push_back('#');
  BE16(out, opcode);
  BE32(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  while (out.size() % 4) out.push_back(0);
}

Bytes Job(const Pattern& p) {
  Bytes out(2432, 0);
  const std::uint8_t flags = p.ink == Ink::White ? 0x14 : (p.ink == Ink::Special ? 0x50 : 0x10);
  const Bytes start = {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x50, 0x00};
  out.insert(out.end(), start.begin(), start.end());
  LE32(out, kJobTime);
  out.push_back(flags);
  out.push_back(1);  // one group
  out.push_back(4);  // planes
  out.push_back(0);  // output layout
  out.resize(out.size() + 16, 0);

  Sharp(out, 0x6F, Bytes(4, 0));
  Sharp(out, 0x33,
        Bytes{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Bytes count(8, 0);
  count[1] = 1;
  Sharp(out, 0x05, count);
  Bytes name(p.name, p.name + std::char_traits<char>::length(p.name));
  name.push_back(0);
  Sharp(out, 0x22, name);

  // Graphics start of the one group: colour group 1 (white kind 1 for the white patterns),
  // 600 x 600 dpi, raw rows.
  Bytes graphics(16, 0);
  graphics[0] = 1;
  graphics[1] = p.ink == Ink::White ? 1 : 0;
  graphics[6] = 600 >> 8, graphics[7] = 600 & 0xFF, graphics[8] = 600 >> 8, graphics[9] = 600 & 0xFF;
  if (p.ink == Ink::Special) graphics[15] = 2;
  const std::size_t graphicsAt = out.size();
  Sharp(out, 0x50, graphics);
  Sharp(out, 0x0B, Bytes(8, 0));

  const std::uint16_t raster = p.ink == Ink::White ? 0x5B : (p.ink == Ink::Special ? 0xAB : 0x57);
  std::uint32_t lineFeeds = 0;
  std::uint64_t dots = 0;
  for (int y = 0; y < kRows; ++y) {
    Bytes row;
    for (int x = 0; x < kWidth; x += 8) {
      std::uint8_t b = 0;
      for (int k = 0; k < 8; ++k)
        if (p.dot(x + k, y)) b |= static_cast<std::uint8_t>(0x80 >> k), ++dots;
      row.push_back(b);
    }
    Bytes feed(8, 0);
    feed[0] = static_cast<std::uint8_t>(y >> 8), feed[1] = static_cast<std::uint8_t>(y);
    Sharp(out, 0x56, feed);
    ++lineFeeds;
    Bytes rec;
    BE16(rec, 0);
    BE16(rec, kWidth - 1);
    rec.insert(rec.end(), row.begin(), row.end());
    Sharp(out, raster, rec);
  }
  const auto sinceGraphics = static_cast<std::uint32_t>(out.size() - graphicsAt);
  Bytes end(16, 0);
  Sharp(out, 0x51, end);

  // Group summary: the graphics-start payload, the length since it, the first row, line feeds.
  Bytes summary = graphics;
  BE32(summary, sinceGraphics);
  BE16(summary, 0);
  BE16(summary, 0);
  BE32(summary, lineFeeds);
  BE32(summary, 0);
  Sharp(out, 0x54, summary);
  Bytes counts;
  for (std::uint8_t ink = 0; ink < 8; ++ink) {
    counts.push_back(ink);
    counts.resize(counts.size() + 3, 0);
    BE32(counts, 0);
    BE32(counts, ink == 0 ? static_cast<std::uint32_t>(dots) : 0);
    BE32(counts, 0);
  }
  BE32(counts, 0);
  BE32(counts, 0);
  Sharp(out, 0x53, counts);

  const Bytes tail = {0x1B, 0x7C, 0x31, 0x30, 0x24, 0x00, 0x00, 0x00};
  out.insert(out.end(), tail.begin(), tail.end());
  LE32(out, kJobTime);
  BE16(out, 0);
  BE16(out, 152 + 32);
  out.resize((out.size() / 2048 + 1) * 2048 + 2048, 0);
  return out;
}

// Nine blocks of vertical lines, the n-th block's lines shifted by n pixels every other row
// (firing timing, pattern numbers 1 to 9).
bool FiringDot(int x, int y) {
  const int block = x / 56;
  if (block > 8 || x % 56 > 48) return false;
  const int shift = (y / 2) % 2 ? block - 4 : 0;
  return ((x + shift) % 4) == 0;
}
// Bands of ink, one every 12 rows, across the whole width (the platen's feed).
bool FeedingDot(int x, int y) { return (y % 12) < 6 && (x + y) % 2 == 0; }
bool FeedingDot2(int x, int y) { return (y % 8) < 3; }
// Line pairs -8 to +8: head A's line and head B's line, their spacing growing with the number.
bool HeadPositionDot(int x, int y) {
  const int pair = x / 30;
  if (pair > 16) return false;
  const int at = x % 30;
  return at == 4 || at == 14 + (pair - 8) / 2;
}
// Nine density patches -4 to +4.
bool DensityDot(int x, int y) {
  const int patch = x / 56;
  if (patch > 8 || x % 56 > 48) return false;
  return (x * 7 + y * 3) % 9 <= patch;
}
// A matrix of squares with white lines between them.
bool AlignmentDot(int x, int y) { return x % 38 > 2 && y % 7 > 1 && x < 13 * 38; }

// ---- Pictures ----------------------------------------------------------------------------------

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{230, 0, 0}, kFrame{200, 200, 205}, kPlaten{110, 110, 118},
    kGrey{150, 150, 150};

class Picture {
 public:
  static constexpr int kW = 120, kH = 80;
  Picture() : px_(kW * kH, kWhite) {}
  void Put(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < kW && y < kH) px_[static_cast<std::size_t>(y * kW + x)] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Put(x, y, c);
  }
  void Frame(int x0, int y0, int x1, int y1, Rgb c) {
    for (int x = x0; x < x1; ++x) Put(x, y0, c), Put(x, y1 - 1, c);
    for (int y = y0; y < y1; ++y) Put(x0, y, c), Put(x1 - 1, y, c);
  }
  void Circle(int cx, int cy, int r, Rgb c) {
    for (int a = 0; a < 360; ++a) {
      const double t = a * 3.14159265358979 / 180.0;
      Put(cx + static_cast<int>(r * std::cos(t)), cy + static_cast<int>(r * std::sin(t)), c);
    }
  }
  // A sheet placed on the platen with its corners marked.
  void Sheet(int x0, int y0, int x1, int y1, Rgb c) {
    Fill(x0, y0, x1, y1, c);
    for (int k = 0; k < 4; ++k) {
      Put(x0 + k, y0, kRed), Put(x0, y0 + k, kRed), Put(x1 - 1 - k, y0, kRed), Put(x1 - 1, y0 + k, kRed);
      Put(x0 + k, y1 - 1, kRed), Put(x0, y1 - 1 - k, kRed), Put(x1 - 1 - k, y1 - 1, kRed),
          Put(x1 - 1, y1 - 1 - k, kRed);
    }
  }
  Bytes Bmp() const {
    const std::uint32_t stride = (kW * 3 + 3) / 4 * 4;
    const std::uint32_t size = 54 + stride * kH;
    Bytes b = {'B', 'M'};
    LE32(b, size);
    LE32(b, 0);
    LE32(b, 54);
    LE32(b, 40);
    LE32(b, kW);
    LE32(b, kH);
    b.push_back(1), b.push_back(0), b.push_back(24), b.push_back(0);
    LE32(b, 0);
    LE32(b, stride * kH);
    LE32(b, 2835);
    LE32(b, 2835);
    LE32(b, 0);
    LE32(b, 0);
    for (int y = kH - 1; y >= 0; --y) {  // bottom-up rows
      for (int x = 0; x < kW; ++x) {
        const Rgb c = px_[static_cast<std::size_t>(y * kW + x)];
        b.push_back(c.b), b.push_back(c.g), b.push_back(c.r);
      }
      for (std::uint32_t k = kW * 3; k < stride; ++k) b.push_back(0);
    }
    return b;
  }

 private:
  std::vector<Rgb> px_;
};

enum class Place { FrontCentreLandscape, Middle, FrontRightPortrait, FrontCentrePortrait, Shirt };

// The printer seen from above: its frame, the platen, the medium, and with `arrows` the red
// arrows at the two Print buttons at the front corners.
Picture PlatenScene(Place place, Rgb medium, bool arrows) {
  Picture p;
  p.Fill(0, 0, Picture::kW, Picture::kH, kFrame);
  p.Fill(28, 6, 92, 70, kPlaten);
  switch (place) {
    case Place::FrontCentreLandscape: p.Sheet(36, 42, 84, 68, medium); break;
    case Place::Middle: p.Sheet(38, 22, 82, 54, medium); break;
    case Place::FrontRightPortrait: p.Sheet(66, 34, 90, 68, medium); break;
    case Place::FrontCentrePortrait: p.Sheet(48, 34, 72, 68, medium); break;
    case Place::Shirt:
      p.Fill(34, 12, 86, 26, medium);  // sleeves
      p.Fill(44, 12, 76, 68, medium);  // body
      break;
  }
  p.Fill(6, 70, 18, 76, kGrey), p.Fill(102, 70, 114, 76, kGrey);  // the Print buttons
  if (arrows) {
    for (int k = 0; k < 8; ++k) {
      p.Fill(12 - k / 2, 60 + k, 13 + k / 2, 61 + k, kRed);
      p.Fill(108 - k / 2, 60 + k, 109 + k / 2, 61 + k, kRed);
    }
  }
  return p;
}

// A row of `n` printed samples drawn by `sample`, sample `circled` ringed in red.
Picture Samples(int n, int circled, const std::function<void(Picture&, int x0, int x1, int k)>& sample) {
  Picture p;
  const int w = Picture::kW / n;
  for (int k = 0; k < n; ++k) sample(p, k * w + 1, (k + 1) * w - 1, k);
  if (circled >= 0) p.Circle(circled * w + w / 2, 40, w / 2 + 2, kRed);
  return p;
}

// A 13 x 13 alignment matrix on `ground`; `good` leaves no white line in the centre square.
Picture Matrix(Rgb ground, bool good) {
  Picture p;
  p.Fill(0, 0, Picture::kW, Picture::kH, ground);
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 13; ++j) {
      const int x = 8 + i * 8, y = 2 + j * 6;
      p.Fill(x, y, x + 7, y + 5, kGrey);
      const bool centre = i == 6 && j == 6;
      if (!(centre && good)) p.Fill(x + 3, y, x + 4, y + 5, kWhite);
    }
  p.Frame(8 + 6 * 8 - 1, 2 + 6 * 6 - 1, 8 + 6 * 8 + 8, 2 + 6 * 6 + 6, kRed);
  return p;
}

// Vertical lines, straight or with every other row shifted by `shift` pixels.
void Lines(Picture& p, int x0, int x1, int shift) {
  for (int y = 10; y < 70; ++y)
    for (int x = x0; x < x1; x += 3) p.Put(x + ((y / 2) % 2 ? shift : 0), y, kBlack);
}

std::vector<std::pair<int, Picture>> Pictures() {
  std::vector<std::pair<int, Picture>> out;
  const auto add = [&](int id, Picture p) { out.emplace_back(id, std::move(p)); };
  add(182, PlatenScene(Place::FrontCentreLandscape, kWhite, false));
  add(183, PlatenScene(Place::FrontCentreLandscape, kWhite, true));
  add(187, PlatenScene(Place::Middle, kBlack, false));
  add(188, PlatenScene(Place::Middle, kBlack, true));
  add(199, PlatenScene(Place::FrontRightPortrait, kWhite, false));
  add(200, PlatenScene(Place::FrontRightPortrait, kWhite, true));
  add(190, PlatenScene(Place::FrontRightPortrait, kWhite, false));
  add(191, PlatenScene(Place::FrontRightPortrait, kWhite, true));
  add(201, PlatenScene(Place::FrontRightPortrait, kBlack, false));
  add(198, PlatenScene(Place::FrontRightPortrait, kBlack, true));
  add(202, PlatenScene(Place::Shirt, kBlack, false));
  add(203, PlatenScene(Place::Shirt, kBlack, true));
  add(205, PlatenScene(Place::FrontCentrePortrait, kWhite, false));
  add(206, PlatenScene(Place::FrontCentrePortrait, kWhite, true));
  // Density patches -4 to +4, uniform at 0.
  add(194, Samples(9, 4, [](Picture& p, int x0, int x1, int k) {
        const auto v = static_cast<std::uint8_t>(40 + std::abs(k - 4) * 25);
        p.Fill(x0, 24, x1, 56, Rgb{v, v, v});
      }));
  // Nine firing patterns, 2 the smoothest.
  add(195, Samples(9, 1, [](Picture& p, int x0, int x1, int k) { Lines(p, x0, x1, std::abs(k - 1)); }));
  add(196, Samples(3, -1, [](Picture& p, int x0, int x1, int) { Lines(p, x0, x1, 0); }));
  add(197, Samples(3, -1, [](Picture& p, int x0, int x1, int k) { Lines(p, x0, x1, 1 + k); }));
  add(184, Matrix(kBlack, false));  // on a T-shirt
  add(185, Matrix(kBlack, true));
  add(186, Matrix(Rgb{20, 20, 20}, false));  // on black paper
  add(189, Matrix(Rgb{20, 20, 20}, true));
  // Line pairs -4 to +4, uniform at 0.
  add(192, Samples(9, 4, [](Picture& p, int x0, int, int k) {
        for (int y = 14; y < 66; ++y) p.Put(x0 + 3, y, kBlack), p.Put(x0 + 7 + (k - 4) / 2, y, kBlack);
      }));
  // Feeding patterns: forward +1 to +7 (+4 the most even), reverse -8 to -2 (-5).
  const auto bands = [](Picture& p, int x0, int x1, int k, int best) {
    for (int y = 10; y < 70; ++y)
      if ((y % 6) < 3 + std::abs(k - best) % 3) p.Fill(x0, y, x1, y + 1, kGrey);
  };
  add(207, Samples(7, 3, [&](Picture& p, int x0, int x1, int k) { bands(p, x0, x1, k, 3); }));
  add(208, Samples(7, 3, [&](Picture& p, int x0, int x1, int k) { bands(p, x0, x1, k, 3); }));
  add(211, Samples(3, 1, [&](Picture& p, int x0, int x1, int k) { bands(p, x0, x1, k, 1); }));
  add(212, Samples(3, 1, [&](Picture& p, int x0, int x1, int k) { bands(p, x0, x1, k, 1); }));
  add(209, Samples(3, -1, [&](Picture& p, int x0, int x1, int k) { bands(p, x0, x1, k + 1, 0); }));
  add(210, Samples(3, -1, [&](Picture& p, int x0, int x1, int k) { bands(p, x0, x1, k + 1, 0); }));
  return out;
}

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: procres <output folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  const Pattern patterns[] = {
      {167, "FIRING CHK COLOR_A", Ink::Colour, FiringDot},
      {168, "FIRING CHK COLOR_B", Ink::Colour, FiringDot},
      {169, "FIRING CHK WHITE_A", Ink::White, FiringDot},
      {170, "FIRING CHK WHITE_B", Ink::White, FiringDot},
      {171, "FIRING CHK PLVM_A", Ink::Special, FiringDot},
      {172, "FIRING CHK PLVM_B", Ink::Special, FiringDot},
      {175, "FEEDING PATTERN(1)", Ink::Colour, FeedingDot},
      {176, "FEEDING PATTERN(2)", Ink::Colour, FeedingDot2},
      {179, "HEAD POSITION ADJUSTMENT_COLOR", Ink::Colour, HeadPositionDot},
      {180, "HEAD POSITION ADJUSTMENT_WHITE", Ink::White, HeadPositionDot},
      {181, "HEAD POSITION ADJUSTMENT_PLVM", Ink::Special, HeadPositionDot},
      {515, "COLOR ADJUSTMENT_COLOR", Ink::Colour, DensityDot},
      {516, "COLOR ADJUSTMENT_PLVM", Ink::Special, DensityDot},
      {520, "ALIGN CHK_COLOR", Ink::White, AlignmentDot},
      {521, "ALIGN CHK_COLOR", Ink::White, AlignmentDot},
      {522, "ALIGN CHK_PLVM", Ink::White, AlignmentDot},
      {523, "ALIGN CHK_PLVM", Ink::White, AlignmentDot},
  };
  std::string rc = "// Written by procres: the check-pattern jobs and pictures of the procedure pages.\n";
  const auto write = [&](const std::string& file, const Bytes& bytes) {
    if (WriteFile(dir / file, bytes)) return true;
    std::fprintf(stderr, "procres: cannot write %s\n", (dir / file).c_str());
    return false;
  };
  for (const auto& p : patterns) {
    const std::string file = std::to_string(p.id) + ".qdp";
    if (!write(file, Job(p))) return 1;
    rc += std::to_string(p.id) + " QDP \"" + file + "\"\n";
  }
  for (const auto& [id, picture] : Pictures()) {
    const std::string file = std::to_string(id) + ".bmp";
    if (!write(file, picture.Bmp())) return 1;
    rc += std::to_string(id) + " BITMAP \"" + file + "\"\n";
  }
  return write("procres.rc", Bytes(rc.begin(), rc.end())) ? 0 : 1;
}
