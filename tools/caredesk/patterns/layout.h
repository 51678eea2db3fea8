// What each check-pattern job prints, laid out on the operator's sheet: one block for every value
// that the procedure's value page offers, with that value printed above it, at least 10 mm a
// side so that it can be judged by eye on paper or a shirt.
//
// Units are millimetres within the pattern area, x to the right and y towards the front of the
// platen (the operator's side); the job places the area in the middle of the sheet, and the
// sheet where the page's text asks the operator to put it.
#pragma once

#include <string>
#include <vector>

namespace procres {

// The ink a job prints: the colour heads' black, the white heads' white or the PL/VM heads'
// first special ink; the alignment jobs print white under the colour or special ink.
enum class Ink { Colour, White, Special };

// What the blocks test, and so what each block holds.
enum class Family {
  Firing,        // firing timing: vertical lines whose alternate bands are shifted; the A line
  Feeding,       // carriage round trip: as firing, the forward or the reverse bands shifted
  BeltPitch,     // belt pitch: horizontal lines whose alternate spacings differ
  HeadPosition,  // head B against head A: line pairs with the B line moved
  Density,       // the density of the two heads of a pair: bands of two densities
  Alignment,     // white under colour: squares of colour moved over squares of white
};

enum class Medium { WhitePaper, BlackPaper };

// Where the sheet lies on the standard 14 x 16 inch platen.
enum class Place { FrontRightPortrait, FrontCentrePortrait, FrontCentreLandscape, Middle };

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct Block {
  Rect area;
  int value = 0;    // the number printed above it
  int section = 0;  // feeding: 0 forward, 1 reverse; belt pitch: the correction 0-3; alignment: unused
  int valueY = 0;   // alignment: the Y number of the square (value is its X number)
};

struct Label {
  double x = 0, y = 0;  // top-left corner of the text
  std::string text;
};

struct Layout {
  double width = 0, height = 0;  // of the pattern area
  double cell = 0.6;             // a glyph cell, mm
  std::vector<Block> blocks;
  std::vector<Label> labels;
  std::vector<Rect> lines;  // the A line of the firing patterns
};

struct JobSpec {
  int id;
  const char* name;  // the job-name record: what the printer's panel shows
  Family family;
  Ink ink;
  Medium medium;
  Place place;
};

// The seventeen jobs, in resource id order.
const std::vector<JobSpec>& Jobs();

// The layout of a family's pattern.
Layout LayoutOf(Family family);

// The values from `from` to `to`, both included, in either direction.
std::vector<int> Values(int from, int to);

// The text of a value as the value page lists it: with a plus sign before positive values where
// the page shows one.
std::string ValueText(Family family, int value);

// The sheet's rectangle on the platen (mm, from the platen's back left corner) and the
// platen's size.
inline constexpr double kPlatenWidthMm = 14 * 25.4;
inline constexpr double kPlatenLengthMm = 16 * 25.4;
Rect SheetOn(Place place);

}  // namespace procres
