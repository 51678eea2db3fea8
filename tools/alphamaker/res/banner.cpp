// Build tool: writes the About box's banner (bitmap 129) and the resource script that names it.
// The banner is drawn here rather than kept as a binary file: a band that fades from deep
// blue to white, with the printer's four colour inks as squares at its left end.
//   alphamaker_banner <banner.bmp> <banner.rc>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 288;  // 187 x 24 dialog units at the dialog font of 96 dpi, rounded up
constexpr int kHeight = 36;

void Le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(int x, int y) {
  // Cyan, magenta, yellow and black squares of 20 pixels, 8 pixels apart, from x = 8.
  static constexpr Rgb kInks[4] = {{0, 160, 233}, {229, 0, 126}, {255, 241, 0}, {35, 24, 21}};
  if (y >= 8 && y < 28 && x >= 8 && x < 8 + 4 * 28 && (x - 8) % 28 < 20) return kInks[(x - 8) / 28];
  const int t = x * 255 / (kWidth - 1);
  return {20 + t * 235 / 255, 40 + t * 215 / 255, 110 + t * 145 / 255};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: alphamaker_banner <banner.bmp> <banner.rc>\n");
    return 2;
  }
  const int stride = (kWidth * 3 + 3) / 4 * 4;
  std::string bmp = "BM";
  Le(bmp, 54 + stride * kHeight, 4);
  Le(bmp, 0, 4);
  Le(bmp, 54, 4);
  Le(bmp, 40, 4);
  Le(bmp, kWidth, 4);
  Le(bmp, kHeight, 4);  // bottom-up
  Le(bmp, 1, 2);
  Le(bmp, 24, 2);
  Le(bmp, 0, 4);
  Le(bmp, stride * kHeight, 4);
  Le(bmp, 3780, 4);
  Le(bmp, 3780, 4);
  Le(bmp, 0, 4);  // colours used: no palette
  Le(bmp, 0, 4);  // important colours: all
  for (int y = kHeight - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = PixelAt(x, y);
      row.push_back(static_cast<char>(c.b));
      row.push_back(static_cast<char>(c.g));
      row.push_back(static_cast<char>(c.r));
    }
    row.resize(static_cast<std::size_t>(stride), '\0');
    bmp += row;
  }
  std::ofstream(argv[1], std::ios::binary) << bmp;
  std::ofstream rc(argv[2]);
  rc << "// alphamaker's About banner, written by the build.\nLANGUAGE 0, 0\n129 BITMAP \"" << argv[1] << "\"\n";
  return rc ? 0 : 1;
}
