// Where an image lands on the platen: its size from its resolution or the size asked for, its
// place from the position asked for, all on the driver's page grid of 1/600 inch (the unit of
// the platen table), and the refusal of an image that does not fit.
#pragma once

#include <optional>
#include <string>

namespace kqprint {

// Pixels per inch of the page the driver is handed: one pixel per 1/600 inch.
constexpr double kPagePpi = 600.0;
// The resolution of an image whose file states none.
constexpr double kDefaultPpi = 300.0;

enum class Position { Centre, TopLeft, Offset };

// What the command line asked for. Lengths in millimetres.
struct PlacementRequest {
  std::optional<double> widthMm;
  std::optional<double> heightMm;
  std::optional<double> ppi;  // the image's resolution, in place of the file's own
  bool fit = false;           // as large as the platen (or the room right of and below the offset) allows
  Position position = Position::Centre;
  double offsetXmm = 0, offsetYmm = 0;  // from the platen's top left corner (Position::Offset)
};

// The image as loaded: its pixels and the resolution its file states (0 when none).
struct ImageSize {
  int width = 0;
  int height = 0;
  double ppiX = 0, ppiY = 0;
};

// The platen: its name and size in page pixels.
struct PlatenArea {
  std::string name;
  int width = 0;
  int length = 0;
};

// The image's place on the page, in page pixels, and how it got there.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  double ppiX = 0, ppiY = 0;  // the resolution the image prints at
  std::string sizeFrom;       // "the file's resolution", "300 ppi", "--width", ...
};

// Places the image, or refuses it with a message that says by how much it is too large.
bool Place(const ImageSize& image, const PlatenArea& platen, const PlacementRequest& request, Placement& out,
           std::string& error);

// A length for messages: millimetres and inches ("406.4 mm (16.00 in)").
std::string Length(double millimetres);
// A page-pixel count in millimetres.
double PixelsToMm(double pixels);

}  // namespace kqprint
