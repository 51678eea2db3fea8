/*
 * Computes colour tables from simple formulas and writes them as binary or text files. Binary
 * tables start with a common 116-byte header followed by little-endian 16-bit values, appended in
 * the order a reader must expect them. WriteColourTables drives the whole set and takes the form,
 * channel count or variant of a table from its file name, so names and contents must stay in step.
 */
#include "drivertables/colourtables.h"
#include "drivertables/tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kq::drivertables {
namespace {

// The unsigned copy gives negative values their two's complement bytes.
void AppendLe32(Bytes& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void WriteBytes(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  f.close();  // a table cut short by a full disk is an error, not a table
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

// Halves round away from zero, so 2.5 gives 3.
int Round(double v) { return static_cast<int>(std::lround(v)); }

// A 256-entry curve x -> top * (x / 255)^gamma.
std::vector<std::uint16_t> PowerCurve(double gamma, double top) {
  // The top must fit 16 bits, as the cast would wrap a larger value.
  std::vector<std::uint16_t> c(256);
  for (int i = 0; i < 256; ++i) c[i] = static_cast<std::uint16_t>(Round(top * std::pow(i / 255.0, gamma)));
  return c;
}

}  // namespace

Bytes TableHeader(const std::string& name, std::int32_t a, std::int32_t b) {
  Bytes h(32, 0);
  // Copying at most 31 bytes keeps byte 31 zero, so the name is terminated even when it's cut.
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 31));
  AppendLe32(h, a);
  AppendLe32(h, b);
  // The two integers end at byte 40; the rest is zero fill, so table data starts at byte 116.
  h.resize(116, 0);
  return h;
}

void AppendLe16(Bytes& out, const std::vector<std::uint16_t>& values) {
  for (std::uint16_t v : values) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
}

// The output order is K, Y, C, M, then the two special inks, then white. Pure red gives K 0, Y
// 4080, C 0, M 4080 and 2040 for the first special ink.
std::vector<std::uint16_t> SeparateColour(int r, int g, int b, int channels) {
  // Complements, a partial black generation that starts in the mid tones, and a little
  // under-colour removal; special inks extend red-orange and green; white under everything but
  // the paper white.
  const double c = 255 - r, m = 255 - g, y = 255 - b;
  const double grey = std::min({c, m, y});
  // Black starts above a grey of 96 and reaches 216.75 at 255. RGB 0,0,0 therefore gives K 3468,
  // and with 130.05 removed from the others, 1999 for Y, C and M.
  const double k = grey <= 96 ? 0.0 : (grey - 96) * 255.0 / 159.0 * 0.85;
  const double ucr = k * 0.6;
  // The scale of 16 maps 255 to 4080; the clamp keeps the cast within range.
  auto amount = [](double v) { return static_cast<std::uint16_t>(std::clamp(Round(v * 16), 0, 4080)); };
  std::vector<std::uint16_t> out;
  out.push_back(amount(k));
  out.push_back(amount(y - ucr));
  out.push_back(amount(c - ucr));
  out.push_back(amount(m - ucr));
  const bool special = channels >= 6, white = channels == 5 || channels == 7;
  if (special) {
    out.push_back(amount(std::max(0.0, std::min(m, y) - c) * 0.5));  // orange
    out.push_back(amount(std::max(0.0, std::min(c, y) - m) * 0.5));  // green
  }
  if (white) out.push_back(r == 255 && g == 255 && b == 255 ? 0 : 4080);
  return out;
}

std::vector<std::uint16_t> LutGrid(int channels) {
  std::vector<std::uint16_t> grid;
  grid.reserve(std::size_t(channels) * 4913);
  // Node 16 would fall on 256, outside the 8-bit range, so it's placed on 255 and the last step is
  // 15 wide.
  auto coord = [](int i) { return i < 16 ? 16 * i : 255; };
  for (int i = 0; i <= 16; ++i)
    for (int j = 0; j <= 16; ++j)
      for (int k = 0; k <= 16; ++k) {
        // Blue varies fastest and red slowest, so node (i, j, k) starts at value ((i * 17 + j) *
        // 17 + k) * channels.
        const auto v = SeparateColour(coord(i), coord(j), coord(k), channels);
        grid.insert(grid.end(), v.begin(), v.end());
      }
  return grid;
}

Bytes LutFile(int channels) {
  // Four channels give kind 2 and a file of 116 + 4913 * 4 * 2 = 39420 bytes.
  Bytes out = TableHeader("Quodrini LUT File", channels - 2, 17);
  AppendLe16(out, LutGrid(channels));
  return out;
}

Bytes CalibrationFile(bool whiteForm) {
  Bytes out = TableHeader("Quodrini Calibration File", whiteForm ? 10 : 6, 16);
  // C, M, Y, K, first special, second special: slightly different linearisations.
  const double gammas[6] = {1.10, 1.05, 1.15, 1.20, 1.0, 1.0};
  // The top of 65280 is 255 * 256, which still fits 16 bits. An exponent above 1 lowers the middle
  // of the curve and one below 1 raises it: at input 128, 0.6 gives about 66 % of the top and 1.0
  // gives 50 %.
  for (double g : gammas) AppendLe16(out, PowerCurve(g, 65280));
  if (whiteForm)
    // W0 .. W40: the mask curve level makes the white rise faster.
    for (double g : {1.0, 0.9, 0.8, 0.7, 0.6}) AppendLe16(out, PowerCurve(g, 65280));
  return out;
}

Bytes ImproveFile() {
  Bytes out = TableHeader("Quodrini Improve File", 7, 10);
  for (int level = 0; level < 5; ++level) {
    // Level 0 is the identity; higher levels add a growing S-shaped contrast.
    std::vector<std::uint16_t> c(256);
    for (int i = 0; i < 256; ++i) {
      const double x = i / 255.0;
      // The sine lowers the dark half and raises the light half. At input 64, level 0 gives 256
      // and level 4 gives 174. Even at level 4 the slope stays positive, so the curve never turns
      // back.
      const double s = x - level * 0.02 * std::sin(2 * 3.14159265358979 * x);
      c[i] = static_cast<std::uint16_t>(std::clamp(Round(std::clamp(s, 0.0, 1.0) * 1020), 0, 1020));
    }
    // Both ends are set outright, so they don't depend on how the sine term rounds.
    c[0] = 0;
    c[255] = 1020;
    AppendLe16(out, c);
  }
  return out;
}

Bytes ChromaFile() {
  Bytes out = TableHeader("Quodrini Chroma File", 1, 0);
  // The added arch is zero at both ends, which stay at 0 and 1020. At input 128, level 4 adds 102
  // to 512 and gives 614.
  for (int level = 1; level <= 4; ++level) {
    std::vector<std::uint16_t> c(256);
    for (int i = 0; i < 256; ++i)
      c[i] = static_cast<std::uint16_t>(std::min(1020, 4 * i + Round(level * 0.1 * 4 * i * (255 - i) / 255.0)));
    AppendLe16(out, c);
  }
  return out;
}

std::string GammaFileText() {
  std::ostringstream t;
  for (int k = 0; k < 11; ++k) {
    // The lines run from 0.60 to 1.40 in steps of 0.08, with the neutral 1.00 in the middle at k =
    // 5.
    const double g = 1.0 + 0.08 * (k - 5);
    char line[32];
    std::snprintf(line, sizeof line, "%.2f,%.2f\r\n", g, g);
    t << line;
  }
  return t.str();
}

std::string WhiteTableText(int variant) {
  std::ostringstream t;
  t << "L,N,H0,H1,H2,H3,H4,H5,H6,H7,H8,H9,H10,H11\r\n";
  // Light colours need the most white under them; the highlight variant raises the dark end.
  const int base = 30 + 5 * variant;
  for (int row = 0; row < 9; ++row) {
    // The ninth row would be 256 and is cut to 255.
    const int L = std::min(255, row * 32);
    t << L;
    // Rises from base at L = 0 to 100 at L = 255. Variant 5 has base 55 and gives 77 at L = 128,
    // so blues get 82 and yellows 72.
    const int achromatic = std::min(100, base + (100 - base) * L / 255);
    t << ',' << achromatic;
    for (int h = 0; h < 12; ++h) {
      // Blues and purples (sectors 7..10) a little more, yellows (sector 2) a little less.
      const int bias = (h >= 7 && h <= 10) ? 5 : (h == 2 ? -5 : 0);
      t << ',' << std::clamp(achromatic + bias, 0, 100);
    }
    t << "\r\n";
  }
  return t.str();
}

int LutChannelsOfName(const std::string& name) {
  // The prefix itself contains PT and must be dropped before the search, or every name would count
  // as having special inks. A name shorter than the prefix makes substr throw.
  const std::string tail = name.substr(std::string("KQV6PTN_").size());
  // White is a W at the start of the tail or after an underscore: WCMYK gives 5, HR_WPTCMYK_W1
  // gives 7 and HR_PTCO gives 6.
  const bool white = tail.rfind('W', 0) == 0 || tail.find("_W") != std::string::npos;
  const bool special = tail.find("PT") != std::string::npos || tail.find("JN") != std::string::npos;
  return 4 + (special ? 2 : 0) + (white ? 1 : 0);
}

std::vector<std::string> CalibrationFileNames() { return CalibrationTableNames(); }

std::vector<std::string> LutFileNames() { return ColourLutNames(); }

std::string LutFileNameFor(int channels) {
  for (const auto& name : ColourLutNames())
    if (LutChannelsOfName(name) == channels) return name;
  return {};
}

// The names end in a single digit, which WriteColourTables turns into the variant number.
std::vector<std::string> WhiteTableFileNames() {
  std::vector<std::string> names;
  for (int n = 5; n <= 9; ++n) {
    names.push_back("KQV6PT.qdw" + std::to_string(n));
    names.push_back("KQV6PT_HR.qdw" + std::to_string(n));
  }
  for (int n = 1; n <= 9; ++n) names.push_back("KQV6PT_HR_ECO.qdw" + std::to_string(n));
  return names;
}

void WriteColourTables(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (const auto& name : CalibrationFileNames()) {
    const Bytes b = CalibrationFile(name.rfind("KQV6PTN_", 0) == 0);
    WriteBytes(folder / name, b.data(), b.size());
  }
  for (const auto& name : LutFileNames()) {
    const Bytes b = LutFile(LutChannelsOfName(name));
    WriteBytes(folder / name, b.data(), b.size());
  }
  const Bytes improve = ImproveFile(), chroma = ChromaFile();
  WriteBytes(folder / "KQV6PTN.qdia", improve.data(), improve.size());
  WriteBytes(folder / "KQV6PT.qdcp", chroma.data(), chroma.size());
  const std::string gamma = GammaFileText();
  WriteBytes(folder / "KQV6PT.qdcb", gamma.data(), gamma.size());
  for (const auto& name : WhiteTableFileNames()) {
    const std::string t = WhiteTableText(name.back() - '0');
    WriteBytes(folder / name, t.data(), t.size());
  }
}

}  // namespace kq::drivertables
