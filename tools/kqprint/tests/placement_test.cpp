// An image's size and place on the platen, worked out by hand on the page grid of 1/600 inch,
// and the command line's lengths and options.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "placement.h"

namespace {

using kqprint::Placement;
using kqprint::PlacementRequest;
using kqprint::Position;

// Platen 16x21 of the driver's table: 9,600 x 12,600 page pixels.
const kqprint::PlatenArea kPlaten{"16x21", 9600, 12600};

// A request with some of its fields set.
struct Ask {
  // The cases fill this aggregate by position, so the order of the fields is part of the table:
  // {{}, 127.0, {}, false, ...} sets the height and leaves width and ppi unset. A new field
  // belongs at the end, or each braced case shifts.
  std::optional<double> widthMm, heightMm, ppi;
  bool fit = false;
  Position position = Position::Centre;
  // Millimetres, handed over whatever the position is; the cases that are centred or top left
  // leave both at 0.
  double x = 0, y = 0;
  // Starts from a default request and overwrites these seven fields, so an Ask of {} requests the
  // image at its own resolution, centred.
  PlacementRequest Request() const {
    PlacementRequest r;
    r.widthMm = widthMm;
    r.heightMm = heightMm;
    r.ppi = ppi;
    r.fit = fit;
    r.position = position;
    r.offsetXmm = x;
    r.offsetYmm = y;
    return r;
  }
};

// Place and size are in page pixels of 1/600 inch, while ppi is the image pixels that land on one
// inch of the platen: 500 pixels over 3,150 page pixels give 500 x 600 / 3,150 = 95.2.
struct Expected {
  int x, y, width, height;
  double ppiX, ppiY;
};

// A size in page pixels is image pixels x 600 / ppi. A requested width or height must replace the
// file's size before the platen's bounds are checked: the --height case would be 25,000 wide at
// its own 72 ppi, yet is accepted at 4,500. The last case fills the platen to the pixel, so a size
// equal to the bound still fits.
TEST(KqprintPlacement, SizeComesFromTheFileOrTheRequestAndThePositionFromTheRequest) {
  const struct {
    const char* name;
    kqprint::ImageSize image;
    Ask ask;
    Expected expected;
  } cases[] = {
      // 3,000 x 2,000 at 300 ppi: 6,000 x 4,000, centred: (9,600 - 6,000) / 2, (12,600 - 4,000) / 2.
      {"the file's resolution, centred", {3000, 2000, 300, 300}, {}, {1800, 4300, 6000, 4000, 300, 300}},
      {"no resolution: 300 ppi", {3000, 2000, 0, 0}, {}, {1800, 4300, 6000, 4000, 300, 300}},
      // 600 x 200 pixels at 150 x 75 ppi are 2,400 x 1,600.
      {"different resolutions across and down", {600, 200, 150, 75}, {}, {3600, 5500, 2400, 1600, 150, 75}},
      {"--ppi over the file's",
       {3000, 2000, 72, 72},
       {{}, {}, 600.0, false, Position::Centre, 0, 0},
       {3300, 5300, 3000, 2000, 600, 600}},
      // 254 mm is 10 in: 6,000 wide, and 2,000 / 3,000 of it down.
      {"--width",
       {3000, 2000, 300, 300},
       {254.0, {}, {}, false, Position::Centre, 0, 0},
       {1800, 4300, 6000, 4000, 300, 300}},
      // 127 mm is 5 in: 3,000 long; at 72 ppi the image is 25,000 x 16,667, so 4,500 wide.
      {"--height",
       {3000, 2000, 72, 72},
       {{}, 127.0, {}, false, Position::Centre, 0, 0},
       {2550, 4800, 4500, 3000, 400, 400}},
      {"top left", {300, 300, 300, 300}, {{}, {}, {}, false, Position::TopLeft, 0, 0}, {0, 0, 600, 600, 300, 300}},
      // 25.4 mm and 12.7 mm: 600 and 300 page pixels from the corner.
      {"an offset",
       {300, 300, 300, 300},
       {{}, {}, {}, false, Position::Offset, 25.4, 12.7},
       {600, 300, 600, 600, 300, 300}},
      // Fit: 1,000 x 500 grows to the platen's width, 9,600 x 4,800, centred down.
      {"--fit of a wide image",
       {1000, 500, 300, 300},
       {{}, {}, {}, true, Position::Centre, 0, 0},
       {0, 3900, 9600, 4800, 62.5, 62.5}},
      // Fit of a tall image: 12,600 long, 12,600 x 500 / 2,000 = 3,150 wide.
      {"--fit of a tall image",
       {500, 2000, 300, 300},
       {{}, {}, {}, true, Position::Centre, 0, 0},
       {3225, 0, 3150, 12600, 95.2, 95.2}},
      // Fit from an offset of 1 in, 2 in: the room is 9,000 x 11,400; 5,000 x 5,000 fills 9,000.
      {"--fit from an offset",
       {5000, 5000, 0, 0},
       {{}, {}, {}, true, Position::Offset, 25.4, 50.8},
       {600, 1200, 9000, 9000, 333.3, 333.3}},
      {"exactly the platen", {4800, 6300, 300, 300}, {}, {0, 0, 9600, 12600, 300, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Placement p;
    std::string error;
    // A refusal ends the whole test here, not just this case, since the placement would have
    // nothing worth comparing.
    ASSERT_TRUE(kqprint::Place(c.image, kPlaten, c.ask.Request(), p, error)) << error;
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
    // The table rounds to one decimal, so the tolerance is half of its last digit: 95.238 against
    // 95.2 passes.
    EXPECT_NEAR(p.ppiX, c.expected.ppiX, 0.05);
    EXPECT_NEAR(p.ppiY, c.expected.ppiY, 0.05);
  }
}

// The messages are compared whole, because their wording depends on the case. The sides named are
// those that overrun: the square of 450 mm is wider than 406.4 mm but shorter than 533.4 mm, so
// its length goes unmentioned. A higher --ppi is suggested just where a resolution set the size,
// not after --width. An offset beyond the platen is reported without the image's size.
TEST(KqprintPlacement, AnImageLargerThanThePlatenIsRefusedSayingByHowMuch) {
  const struct {
    const char* name;
    kqprint::ImageSize image;
    Ask ask;
    std::string error;
  } cases[] = {
      // 5,000 pixels at 300 ppi are 10,000 page pixels: 400 (16.9 mm) more than the platen.
      {"too wide",
       {5000, 1000, 300, 300},
       {},
       "the image is 423.3 mm (16.67 in) x 84.7 mm (3.33 in) (the file's resolution, 300 ppi), 16.9 mm (0.67 in) "
       "wider than the platen 16x21 (406.4 mm (16.00 in) x 533.4 mm (21.00 in)); print it smaller with --fit, "
       "--width or --height, or at a higher --ppi"},
      {"too wide and too long",
       {5000, 7000, 0, 0},
       {},
       "the image is 423.3 mm (16.67 in) x 592.7 mm (23.33 in) (no resolution in the file: 300 ppi), 16.9 mm (0.67 in) "
       "wider and 59.3 mm (2.33 in) longer than the platen 16x21 (406.4 mm (16.00 in) x 533.4 mm (21.00 in)); print "
       "it smaller with --fit, --width or --height, or at a higher --ppi"},
      {"too wide by --width",
       {100, 100, 300, 300},
       {450.0, {}, {}, false, Position::Centre, 0, 0},
       "the image is 450.0 mm (17.72 in) x 450.0 mm (17.72 in) (--width), 43.6 mm (1.72 in) wider than the platen "
       "16x21 (406.4 mm (16.00 in) x 533.4 mm (21.00 in)); print it smaller with --fit, --width or --height"},
      // 200 mm wide at 250 mm from the left: 43.6 mm past the right edge of 406.4 mm.
      {"past the edge from an offset",
       {100, 100, 300, 300},
       {200.0, {}, {}, false, Position::Offset, 250.0, 0},
       "the image is 200.0 mm (7.87 in) x 200.0 mm (7.87 in) (--width), and at its offset runs 43.6 mm (1.72 in) past "
       "the right edge of the platen 16x21 (406.4 mm (16.00 in) x 533.4 mm (21.00 in)); print it smaller with --fit, "
       "--width or --height"},
      {"an offset outside the platen",
       {100, 100, 300, 300},
       {{}, {}, {}, false, Position::Offset, 410.0, 0},
       "the offset 410.0 mm (16.14 in), 0.0 mm (0.00 in) lies outside the platen 16x21 (406.4 mm (16.00 in) x 533.4 mm "
       "(21.00 in))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Placement p;
    // Fresh for each case, so a message left by the case before cannot pass for this one.
    std::string error;
    EXPECT_FALSE(kqprint::Place(c.image, kPlaten, c.ask.Request(), p, error));
    EXPECT_EQ(error, c.error);
  }
}

// A case without a value is a text that must be refused: a missing unit or number, a space before
// the unit, a negative, a NaN. Zero is a valid length.
TEST(KqprintCommandLine, LengthsTakeTheirUnit) {
  const struct {
    const char* text;
    std::optional<double> mm;
  } cases[] = {{"250mm", 250.0},       {"25cm", 250.0},         {"10in", 254.0},       {"10.5in", 266.7},
               {"0mm", 0.0},           {"250", std::nullopt},   {"mm", std::nullopt},  {"-3mm", std::nullopt},
               {"2 in", std::nullopt}, {"1e9mm", std::nullopt}, {"3ft", std::nullopt}, {"nanmm", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No valid length is negative, so a parse that succeeds without storing its result is caught,
    // even for "0mm", which a start of 0 would hide.
    double mm = -1;
    EXPECT_EQ(kqprint::ParseLength(c.text, mm), c.mm.has_value());
    if (c.mm) {
      // Inches are multiplied by 25.4, which binary floating point cannot hold exactly, so 10.5in
      // is compared with a tolerance.
      EXPECT_NEAR(mm, *c.mm, 1e-9);
    }
  }
}

// The accepted line mixes both ways of giving a value, "--ink=white-only" and "--width 10in", and
// puts an image before the options. After the bare "--" a word is an image even with leading
// dashes, so "--b.png" is not refused as an option.
TEST(KqprintCommandLine, OptionsValuesImagesAndContradictions) {
  kqprint::Request r;
  std::string error;
  ASSERT_TRUE(kqprint::ParseCommandLine({"a.png", "--ink=white-only", "--width", "10in", "--position", "20mm,3cm",
                                         "--printer", "10.0.0.7", "--make-trans-file", "--", "--b.png"},
                                        r, error))
      << error;
  EXPECT_EQ(r.images, (std::vector<std::string>{"a.png", "--b.png"}));
  // Driver settings are gathered as name and value in the order given, without their dashes; a
  // setting that takes no value has an empty one. Size, position and printer go to their own
  // fields instead.
  EXPECT_EQ(r.settings, (kqprint::SettingChoices{{"ink", "white-only"}, {"make-trans-file", ""}}));
  // Must stop the test when unset, as the next line dereferences the optional.
  ASSERT_TRUE(r.placement.widthMm.has_value());
  EXPECT_NEAR(*r.placement.widthMm, 254.0, 1e-9);
  // A pair of lengths selects the offset position, and each half is read with its own unit: 3cm
  // becomes 30 mm.
  EXPECT_EQ(r.placement.position, Position::Offset);
  EXPECT_NEAR(r.placement.offsetXmm, 20.0, 1e-9);
  EXPECT_NEAR(r.placement.offsetYmm, 30.0, 1e-9);
  EXPECT_EQ(r.destination.kind, kqprint::Destination::Kind::Printer);
  EXPECT_EQ(r.destination.target, "10.0.0.7");

  // None of these lines names an image, so the expected messages also show that a bad option is
  // what gets reported.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } refused[] = {
      {{"--nothing"}, "--nothing is not an option (see --help)"},
      {{"-x"}, "-x is not an option (see --help)"},
      {{"--width"}, "--width needs a value (see --help)"},
      {{"--fit=yes"}, "--fit takes no value"},
      {{"--ppi", "0"}, "--ppi 0: takes the pixels per inch, a number from 1 to 100000"},
      {{"--position", "left"},
       "--position left: takes centre, top-left or X,Y from the platen's top left corner, such as 20mm,35mm"},
      {{"--fit", "--height", "3in"}, "--fit cannot be used with --width or --height"},
      {{"--ppi", "300", "--fit"},
       "--ppi cannot be used with --width, --height or --fit, which size the image themselves"},
      {{"--printer", "1.2.3.4", "--queue", "Q"},
       "--printer, --queue and --add-printer name one printer: give one of them once"},
  };
  for (const auto& c : refused) {
    // Needs at least one argument in each case. Two cases begin with --ppi and share this trace;
    // the expected message tells them apart.
    SCOPED_TRACE(c.arguments[0]);
    // The request and error text are reused from the accepted line and from case to case, so a
    // refusal must not depend on what an earlier parse left in them.
    EXPECT_FALSE(kqprint::ParseCommandLine(c.arguments, r, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
