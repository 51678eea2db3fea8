// kqicon: writes a program's icon file at build time, so that no icon image is kept in the
// sources. The picture is drawn from a shape name and two colours:
//
//   kqicon <output.ico> <shape> <fill RRGGBB> <outline RRGGBB>
//
// shapes: drop (an ink drop), chip (a chip with pins), checker (a checkerboard square), balloon
// (a speech balloon). The file holds a 16 x 16 and a 32 x 32 image, each a 32-bit DIB with
// alpha and its AND mask, as icon files do.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kqicon: %s\n", what.c_str());
  std::exit(1);
}

std::uint32_t Colour(const std::string& hex) {
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    Fail("a colour is six hex digits RRGGBB, not " + hex);
  return static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
}

// Whether the point (x, y) of the unit square lies inside the shape.
using Shape = std::function<bool(double, double)>;

Shape ShapeNamed(const std::string& name) {
  if (name == "drop")
    return [](double x, double y) {
      double dx = x - 0.5, dy = y - 0.62;
      if (dx * dx + dy * dy <= 0.30 * 0.30) return true;
      return y >= 0.08 && y <= 0.62 && std::fabs(dx) <= (y - 0.08) * 0.52;
    };
  if (name == "chip")
    return [](double x, double y) {
      if (x >= 0.22 && x <= 0.78 && y >= 0.18 && y <= 0.82) return true;
      for (double pin : {0.30, 0.50, 0.70})
        if (std::fabs(y - pin) <= 0.05 && ((x >= 0.06 && x < 0.22) || (x > 0.78 && x <= 0.94))) return true;
      return false;
    };
  if (name == "checker") return [](double x, double y) { return x >= 0.08 && x <= 0.92 && y >= 0.08 && y <= 0.92; };
  if (name == "balloon")
    return [](double x, double y) {
      if (x >= 0.08 && x <= 0.92 && y >= 0.12 && y <= 0.66) return true;
      return y > 0.66 && y <= 0.90 && x >= 0.25 && x <= 0.25 + (0.90 - y) * 0.9;
    };
  Fail("unknown shape " + name);
}

void Put16(std::vector<unsigned char>& b, unsigned v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// One image: BITMAPINFOHEADER (height doubled for the mask), the BGRA rows bottom-up, then the
// AND mask rows (1 = transparent) bottom-up, each padded to 32 bits.
std::vector<unsigned char> Image(int size, const Shape& inside, bool checker, std::uint32_t fill,
                                 std::uint32_t outline) {
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(size) * size, 0);
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < size && y < size && inside((x + 0.5) / size, (y + 0.5) / size);
  };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      if (!in(x, y)) continue;
      bool edge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
      std::uint32_t c = fill;
      if (checker && ((x * 4 / size + y * 4 / size) % 2)) c = 0xFFFFFF;
      argb[static_cast<std::size_t>(y) * size + x] = 0xFF000000u | (edge ? outline : c);
    }
  std::vector<unsigned char> b;
  int maskStride = ((size + 31) / 32) * 4;
  std::uint32_t pixels = static_cast<std::uint32_t>(size * size * 4),
                mask = static_cast<std::uint32_t>(maskStride * size);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(size));
  Put32(b, static_cast<std::uint32_t>(size * 2));
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, 0);  // BI_RGB
  Put32(b, pixels + mask);
  for (int k = 0; k < 4; ++k) Put32(b, 0);
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) {
      std::uint32_t p = argb[static_cast<std::size_t>(y) * size + x];
      b.push_back(static_cast<unsigned char>(p));        // blue
      b.push_back(static_cast<unsigned char>(p >> 8));   // green
      b.push_back(static_cast<unsigned char>(p >> 16));  // red
      b.push_back(static_cast<unsigned char>(p >> 24));  // alpha
    }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<unsigned char> row(static_cast<std::size_t>(maskStride), 0);
    for (int x = 0; x < size; ++x)
      if (!(argb[static_cast<std::size_t>(y) * size + x] >> 24))
        row[static_cast<std::size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kqicon <output.ico> <drop|chip|checker|balloon> <fill RRGGBB> <outline RRGGBB>\n");
    return 2;
  }
  std::string shape = argv[2];
  Shape inside = ShapeNamed(shape);
  std::uint32_t fill = Colour(argv[3]), outline = Colour(argv[4]);
  std::vector<std::vector<unsigned char>> images;
  for (int size : {16, 32}) images.push_back(Image(size, inside, shape == "checker", fill, outline));
  std::vector<unsigned char> file;
  Put16(file, 0);
  Put16(file, 1);  // an icon
  Put16(file, static_cast<unsigned>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  int sizes[] = {16, 32};
  for (std::size_t i = 0; i < images.size(); ++i) {
    file.push_back(static_cast<unsigned char>(sizes[i]));
    file.push_back(static_cast<unsigned char>(sizes[i]));
    file.push_back(0);  // colours: more than 256
    file.push_back(0);
    Put16(file, 1);   // planes
    Put16(file, 32);  // bits a pixel
    Put32(file, static_cast<std::uint32_t>(images[i].size()));
    Put32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& img : images) file.insert(file.end(), img.begin(), img.end());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out) Fail(std::string("cannot write ") + argv[1]);
  return 0;
}
