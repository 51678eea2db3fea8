// The user's image: read through the platform's imaging (PNG, JPEG, TIFF, BMP, GIF) with its
// orientation applied and its stated resolution, and drawn onto the driver's page band by band
// at the size and place the placement gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "placement.h"
#include "platform/pixel_buffer.h"

namespace kqprint {

// Pixels top-down without padding: red, green, blue, or with alpha red, green, blue and alpha
// premultiplied (each colour already scaled by its alpha), so that resampling mixes no colour
// of a transparent pixel into its neighbours.
struct LoadedImage {
  int width = 0;
  int height = 0;
  bool alpha = false;  // the file has transparency (an alpha channel or a transparent colour)
  kq::host::PixelBuffer pixels;
  double ppiX = 0, ppiY = 0;  // the resolution the file states, after the orientation; 0 when none

  ImageSize Size() const { return {width, height, ppiX, ppiY}; }
};

// Reads an image file. False with a message for a missing or unreadable file, a format the
// imaging does not read, or a damaged or cut-off file. Needs a started imaging library.
bool LoadImage(const std::filesystem::path& file, LoadedImage& out, std::string& error);

// The imaging library for the life of the object.
class ImagingSession {
 public:
  ImagingSession();
  ~ImagingSession();
  ImagingSession(const ImagingSession&) = delete;
  ImagingSession& operator=(const ImagingSession&) = delete;
  bool started() const { return token_ != 0; }

 private:
  std::uintptr_t token_ = 0;
};

// Draws the image, resampled to its placement, into the bands of a page: each output pixel is
// the tent-filtered mix of the source pixels around it (wider than one pixel when the image is
// made smaller, so that every source pixel counts). Bands come in page order; one source row is
// resampled across once and kept while the output rows need it. Outside the image the band
// keeps what it holds (the blank page). A 24-bit page of an image with alpha gets the image
// composed over white.
class PageDrawer {
 public:
  PageDrawer(const LoadedImage& image, const Placement& placement, bool rgbaPage);
  // Rows top .. top + rows - 1 of the page into bits (rows of stride bytes, 3 or 4 a pixel).
  void Draw(int top, int rows, std::uint8_t* bits, std::size_t stride);

  // Taps of one output position: source indexes and weights in 1/4096 that add up to 4096.
  struct Taps {
    std::vector<int> start;  // per output position, its first tap; one more entry at the end
    std::vector<int> index;
    std::vector<std::int32_t> weight;
    // When no position has more than two taps: each position's two (the second of weight 0 for
    // a position of one tap).
    bool pairs = false;
    std::vector<int> first, second;
    std::vector<std::int32_t> firstWeight, secondWeight;
  };
  static Taps MakeTaps(int sourceSize, int outputSize);

 private:
  const std::uint16_t* Across(int sourceRow);

  const LoadedImage& image_;
  Placement placement_;
  bool rgbaPage_;
  int channels_;
  Taps across_, down_;
  // Source rows resampled across, in a ring: slot k holds rowOfSlot_[k].
  std::vector<std::vector<std::uint16_t>> ring_;
  std::vector<int> rowOfSlot_;
};

}  // namespace kqprint
