// The user's image: read through the platform's imaging (PNG, JPEG, TIFF, BMP, GIF) with its
// orientation applied and its stated resolution, and drawn onto the driver's page band by band
// at the size and place the placement gives it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "placement.h"
#include "platform/imaging.h"
#include "platform/pixel_buffer.h"

namespace kqprint {

// An image's rows being read into its pixels on a thread of their own, from the top.
class RowReading {
 public:
  // Reads `height` rows of `rowBytes` from `source` (which it closes) into `pixels`; `name` is
  // the file as the user gave it, for the message of a file that proves broken.
  RowReading(kq::imaging::JpegRows* source, std::uint8_t* pixels, int height, std::size_t rowBytes, std::string name);
  ~RowReading();  // stops the reading, if it is still going
  RowReading(const RowReading&) = delete;
  RowReading& operator=(const RowReading&) = delete;

  // Waits until the first `rows` rows are there: false when the reading failed before them.
  bool WaitFor(int rows);
  // Waits for the end of the reading: empty when every row was read, else why not.
  std::string Failure();

 private:
  void Run(kq::imaging::JpegRows* source, std::uint8_t* pixels, std::size_t rowBytes);

  std::mutex mutex_;
  std::condition_variable changed_;
  const int height_;
  int ready_ = 0;       // rows read
  bool ended_ = false;  // every row read, or the reading failed
  bool stop_ = false;
  std::string failure_;
  std::string name_;
  std::thread thread_;
};

// Pixels top-down without padding: red, green, blue, or with alpha red, green, blue and alpha
// premultiplied (each colour already scaled by its alpha), so that resampling mixes no colour
// of a transparent pixel into its neighbours.
struct LoadedImage {
  int width = 0;
  int height = 0;
  bool alpha = false;  // the file has transparency (an alpha channel or a transparent colour)
  kq::host::PixelBuffer pixels;
  double ppiX = 0, ppiY = 0;  // the resolution the file states, after the orientation; 0 when none
  // The rows still being read into pixels; null when they are all there. It comes after the
  // pixels, so that its thread has stopped before they go.
  std::unique_ptr<RowReading> reading;

  ImageSize Size() const { return {width, height, ppiX, ppiY}; }
};

// Reads an image file. False with a message for a missing or unreadable file, a format the
// imaging does not read, or a damaged or cut-off file. Needs a started imaging library. With
// `streamed`, a JPEG file that needs no turning upright is ready once its header is read: its
// rows come on a thread of their own (`reading`), and a file that proves damaged or cut short
// further on says so there.
bool LoadImage(const std::filesystem::path& file, LoadedImage& out, std::string& error, bool streamed = false);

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
