/*
 * Works out how large an image prints and where it lands on the platen. Place derives a size in
 * fractional page pixels from a resolution, lets a requested width, height or fit rescale it,
 * rounds it, and only then checks it against the platen and sets the corner. The string `from`
 * follows these steps and names the one that decided the size, for the result and for the error
 * message.
 */
#include "placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kqprint {

double PixelsToMm(double pixels) { return pixels * 25.4 / kPagePpi; }

std::string Length(double millimetres) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f mm (%.2f in)", millimetres, millimetres / 25.4);
  return text;
}

namespace {

// Rounds to a tenth, so a file's 299.9994 shows as "300 ppi".
std::string Ppi(double ppi) {
  char text[32];
  std::snprintf(text, sizeof text, "%g ppi", std::round(ppi * 10) / 10);
  return text;
}

int Pixels(double millimetres) { return static_cast<int>(std::lround(millimetres * kPagePpi / 25.4)); }

}  // namespace

bool Place(const ImageSize& image, const PlatenArea& platen, const PlacementRequest& request, Placement& out,
           std::string& error) {
  out = Placement{};
  if (image.width <= 0 || image.height <= 0) {
    error = "the image has no pixels";
    return false;
  }
  // The size at the image's resolution, in page pixels (kept fractional until placed).
  double ppiX = kDefaultPpi, ppiY = kDefaultPpi;
  std::string from = "no resolution in the file: " + Ppi(kDefaultPpi);
  if (request.ppi) {
    ppiX = ppiY = *request.ppi;
    from = Ppi(*request.ppi) + " by --ppi";
  } else if (image.ppiX > 0 && image.ppiY > 0) {
    ppiX = image.ppiX;
    ppiY = image.ppiY;
    from = "the file's resolution, " + (ppiX == ppiY ? Ppi(ppiX) : Ppi(ppiX) + " x " + Ppi(ppiY));
  }
  // 3000 pixels at 300 ppi give 3000 * 600 / 300 = 6000 page pixels, or 10 inches. Each direction
  // uses its own resolution, which keeps the proportions of an image whose two differ.
  double w = image.width * kPagePpi / ppiX;
  double h = image.height * kPagePpi / ppiY;
  if (request.widthMm) {
    const double to = *request.widthMm * kPagePpi / 25.4;
    // h has to be scaled before w is overwritten, because the factor needs the old width.
    h *= to / w;
    w = to;
    from = "--width";
  } else if (request.heightMm) {
    const double to = *request.heightMm * kPagePpi / 25.4;
    w *= to / h;
    h = to;
    from = "--height";
  }

  const int left = request.position == Position::Offset ? Pixels(request.offsetXmm) : 0;
  const int top = request.position == Position::Offset ? Pixels(request.offsetYmm) : 0;
  // This comes before the fitting, which needs at least one pixel of room each way for a scale
  // above zero.
  if (left >= platen.width || top >= platen.length) {
    error = "the offset " + Length(request.offsetXmm) + ", " + Length(request.offsetYmm) + " lies outside the platen " +
            platen.name + " (" + Length(PixelsToMm(platen.width)) + " x " + Length(PixelsToMm(platen.length)) + ")";
    return false;
  }
  if (request.fit) {
    // On a platen of 9600 x 12600 without an offset, 6000 x 6000 gets min(1.6, 2.1) = 1.6 and
    // becomes 9600 x 9600. The scale may exceed 1, so a small image is enlarged.
    const double scale = std::min((platen.width - left) / w, (platen.length - top) / h);
    w *= scale;
    h *= scale;
    from = "--fit";
  }
  // A very thin image could round to 0, and the resolutions below divide by these sizes.
  out.width = std::max(1, static_cast<int>(std::lround(w)));
  out.height = std::max(1, static_cast<int>(std::lround(h)));
  // Fitting rounds to the nearest pixel, which may be one past the room.
  if (request.fit) {
    out.width = std::min(out.width, platen.width - left);
    out.height = std::min(out.height, platen.length - top);
  }
  out.ppiX = image.width * kPagePpi / out.width;
  out.ppiY = image.height * kPagePpi / out.height;
  out.sizeFrom = from;

  const double overX = out.width + left - platen.width, overY = out.height + top - platen.length;
  if (overX > 0 || overY > 0) {
    std::string how;
    if (request.position == Position::Offset) {
      if (overX > 0) how = Length(PixelsToMm(overX)) + " past the right edge";
      if (overY > 0) how += (how.empty() ? "" : " and ") + Length(PixelsToMm(overY)) + " past the bottom edge";
      how = "and at its offset runs " + how + " of the platen";
    } else {
      if (overX > 0) how = Length(PixelsToMm(overX)) + " wider";
      if (overY > 0) how += (how.empty() ? "" : " and ") + Length(PixelsToMm(overY)) + " longer";
      how += " than the platen";
    }
    error = "the image is " + Length(PixelsToMm(out.width)) + " x " + Length(PixelsToMm(out.height)) + " (" + from +
            "), " + how + " " + platen.name + " (" + Length(PixelsToMm(platen.width)) + " x " +
            Length(PixelsToMm(platen.length)) + "); print it smaller with --fit, --width or --height" +
            (request.widthMm || request.heightMm || request.fit ? "" : ", or at a higher --ppi");
    return false;
  }
  switch (request.position) {
    case Position::Centre:
      // The division drops a half, so an odd spare pixel ends up on the right or at the bottom.
      out.x = (platen.width - out.width) / 2;
      out.y = (platen.length - out.height) / 2;
      break;
    case Position::TopLeft: break;
    case Position::Offset:
      out.x = left;
      out.y = top;
      break;
  }
  return true;
}

}  // namespace kqprint
