// Job details: which rows a job's kind shows, and every value form, from generated files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <vector>

#include "details.h"
#include "platform/host.h"
#include "resource.h"
#include "viewer_test_util.h"

namespace kq::viewer::testing {
namespace {

using Details = ViewerFileTest;

// A 32-byte settings payload (0x2D or 0x2C) with the given bytes set.
Bytes SettingsPayload(const std::map<int, std::uint8_t>& bytes) {
  // Bytes that a case does not name stay zero, so each expected value depends only on the entries
  // the case lists.
  Bytes p(32, 0);
  // The keys are offsets from the start of the payload. The subscript is not range-checked, so a
  // key has to lie in 0 to 31.
  for (auto [at, v] : bytes) p[static_cast<std::size_t>(at)] = v;
  return p;
}

// Describes one generated job for Build. Left at its defaults it is a colour-only job with no
// names, no print count and no platen height, and a case overrides only what it is about. The two
// maps are kept apart because the same offset means different things in them: byte 14 of 0x2D
// scales the print time, byte 14 of 0x2C picks the printing method.
struct JobSpec {
  std::uint8_t flags = 0x10;
  std::map<int, std::uint8_t> settings;   // 0x2D
  std::map<int, std::uint8_t> settings2;  // 0x2C
  GraphicsStartFields start;
  bool roll = false;
  // Absent and zero are different inputs here: a count of 0 is sent and reads "0 piece", so a
  // negative number has to stand for no command.
  int printCount = -1;    // no 0x05 when negative
  // Zero is a real height that reads "A ", while a job without the command reads "Unspecified".
  // That is why the default is -1 and not 0.
  int platenHeight = -1;  // no 0xB5 when negative
  // Both counts are in hundredths of a cc: 1234 is shown as "12.34 cc". Build writes them as
  // 32-bit words, so a larger value would lose its upper half.
  std::int64_t colourInk = 0, whiteInk = 0;
  std::uint32_t secondDots = 0;
  std::string jobName, platenName;
};

// Turns a JobSpec into the text of a job file. The optional commands come first, then both
// settings payloads, one graphics block without raster rows, and the two ink counts behind it. Job
// then wraps the stream together with the flags byte. The settings and ink commands are sent even
// when they hold only zeros, so a "-" in a test comes from the job's kind or settings and not from
// a missing command.
std::string Build(const JobSpec& j) {
  StreamBuilder b;
  if (!j.jobName.empty()) b.Sharp(0x22, Bytes(j.jobName.begin(), j.jobName.end()));
  if (!j.platenName.empty()) b.Sharp(0x34, Bytes(j.platenName.begin(), j.platenName.end()));
  // The count sits in the second byte of eight and is cut to one byte, so a spec can ask for 0 to
  // 255 prints.
  if (j.printCount >= 0) b.Sharp(0x05, {0, std::uint8_t(j.printCount), 0, 0, 0, 0, 0, 0});
  // Unlike the print count, the height is the first byte of its payload.
  if (j.platenHeight >= 0) b.Sharp(0xB5, {std::uint8_t(j.platenHeight), 0, 0, 0, 0, 0, 0, 0});
  if (j.roll) b.Sharp(0x2B, {1, 0, 0, 0, 0, 0, 0, 0});
  b.Sharp(0x2C, SettingsPayload(j.settings2));
  b.Sharp(0x2D, SettingsPayload(j.settings));
  GraphicsStart(b, j.start);
  b.GraphicsEnd();
  // The payload ends with two 32-bit words: bytes 128 to 131 hold the white count and bytes 132 to
  // 135 the colour count, which makes 136 bytes in total.
  Bytes dots(136, 0);
  StreamBuilder::Put32(dots, 128, static_cast<std::uint32_t>(j.whiteInk));
  StreamBuilder::Put32(dots, 132, static_cast<std::uint32_t>(j.colourInk));
  b.Sharp(0x53, dots);
  // The second colour count is the last word of its 40 bytes, at 36 to 39. It is added to the
  // colour count of the 0x53 command.
  Bytes second(40, 0);
  StreamBuilder::Put32(second, 36, j.secondDots);
  b.Sharp(0xA6, second);
  return Job(b.str(), j.flags);
}

// Keeps the order and the empty separator rows, so a comparison with a whole list also fails on a
// moved or doubled row.
std::vector<std::string> Labels(const CQdpFile& file) {
  std::vector<std::string> out;
  for (const DetailRow& row : DetailRows(file)) out.push_back(kq::host::WideToUtf8(row.label));
  return out;
}

// Compares the complete label list for five kinds of job. The kind comes partly from the flags
// byte, partly from the graphics start and partly from the settings, so each spec sets the
// combination that its row set needs.
TEST_F(Details, RowsFollowTheJobKind) {
  JobSpec colourOnly;
  colourOnly.flags = 0x10;
  JobSpec whiteColourPV;
  // 0x54 is 0x40 + 0x10 + 0x04. Next to the plain white-and-colour value 0x14 it adds bit 0x40,
  // which brings in the green and orange balance rows.
  whiteColourPV.flags = 0x54;
  whiteColourPV.start.white = 1;
  JobSpec whiteOnRoll;
  // Bit 0x10 is missing, so the Mode rows and the colour balances are not expected. The roll
  // command is what distinguishes this spec from a plain white job.
  whiteOnRoll.flags = 0x04;
  whiteOnRoll.roll = true;
  whiteOnRoll.start.white = 1;
  whiteOnRoll.start.colourGroup = 0;
  JobSpec blackOnly;
  blackOnly.flags = 0x10;
  // Offset 12 of the 0x2D payload set to 2 makes this a black job although the flags are those of
  // a colour job. The Mode rows and the cyan, magenta and yellow balances go, the black balance
  // stays.
  blackOnly.settings = {{12, 0x02}};
  JobSpec colourPY;
  // With both 0x40 and 0x20 set, the fluorescent yellow and pink balances are expected where 0x40
  // without 0x20 gives green and orange.
  colourPY.flags = 0x60;

  struct Case {
    const char* name;
    JobSpec job;
    // The four leading spaces are part of a sub-item's label, and an empty string is a separator
    // row. Both are compared literally.
    std::vector<std::string> labels;
  } cases[] = {
      {"colour only",
       colourOnly,
       {"Job Name :",
        "Date :",
        "Platen Size :",
        "Platen Height :",
        "Printing Method :",
        "Mode :",
        "    Color :",
        "Resolution :",
        "Select Ink :",
        "Polytint PLVM :",
        "    Color Ink Volume :",
        "    Double Printing :",
        "Color Multiple Pass Printing :",
        "",
        "Saturation :",
        "Brightness :",
        "Contrast :",
        "Cyan balance :",
        "Magenta balance :",
        "Yellow balance :",
        "Black balance :",
        "Uni-Directional Printing :",
        "",
        "Color Ink :",
        "Print :"}},
      {"white and colour with the orange/green set",
       whiteColourPV,
       {"Job Name :",
        "Date :",
        "Platen Size :",
        "Platen Height :",
        "Printing Method :",
        "Mode :",
        "    Color :",
        "    White :",
        "Resolution :",
        "Select Ink :",
        "Polytint PLVM :",
        "    White Ink Ver. :",
        "    Highlight :",
        "    Mask :",
        "    Print Time :",
        "    Whiteness :",
        "2 Layer White :",
        "    Interval (sec.) :",
        "White/Color Pause :",
        "    Interval (sec.) :",
        "Use background black color :",
        "Color Multiple Pass Printing :",
        "",
        "Transparent Color :",
        "Tolerance :",
        "Minimum Whiteness :",
        "Choke Width :",
        "PLVM Bleeding Reduction :",
        "Saturation :",
        "Brightness :",
        "Contrast :",
        "Cyan balance :",
        "Magenta balance :",
        "Yellow balance :",
        "Black balance :",
        "Green Balance :",
        "Orange Balance :",
        "Uni-Directional Printing :",
        "",
        "Color Ink :",
        "White Ink :",
        "Print :"}},
      {"white only on a roll",
       whiteOnRoll,
       {"Job Name :",
        "Date :",
        "Platen Size :",
        "Platen Height :",
        "Printing Method :",
        "Resolution :",
        "Select Ink :",
        "Polytint PLVM :",
        "    Color Ink Volume :",
        "    White Ink Ver. :",
        "    Highlight :",
        "    Mask :",
        "    Print Time :",
        "    Whiteness :",
        "2 Layer White :",
        "    Interval (sec.) :",
        "Use background black color :",
        "White Multiple Pass Printing :",
        "",
        "Transparent Color :",
        "Tolerance :",
        "Minimum Whiteness :",
        "Choke Width :",
        "PLVM Bleeding Reduction :",
        "Saturation :",
        "Brightness :",
        "Contrast :",
        "Uni-Directional Printing :",
        "",
        "Color Ink :",
        "White Ink :",
        "Print :"}},
      {"black only",
       blackOnly,
       {"Job Name :",
        "Date :",
        "Platen Size :",
        "Platen Height :",
        "Printing Method :",
        "Resolution :",
        "Select Ink :",
        "Polytint PLVM :",
        "    Color Ink Volume :",
        "    Double Printing :",
        "Color Multiple Pass Printing :",
        "",
        "Saturation :",
        "Brightness :",
        "Contrast :",
        "Black balance :",
        "Uni-Directional Printing :",
        "",
        "Color Ink :",
        "Print :"}},
      {"colour with the fluorescent set",
       colourPY,
       {"Job Name :",
        "Date :",
        "Platen Size :",
        "Platen Height :",
        "Printing Method :",
        "Mode :",
        "    Color :",
        "Resolution :",
        "Select Ink :",
        "Polytint PLVM :",
        "    Color Ink Volume :",
        "    Double Printing :",
        "Color Multiple Pass Printing :",
        "",
        "Saturation :",
        "Brightness :",
        "Contrast :",
        "Cyan balance :",
        "Magenta balance :",
        "Yellow balance :",
        "Black balance :",
        "Fluor Yellow Balance :",
        "Fluor Pink Balance :",
        "Uni-Directional Printing :",
        "",
        "Color Ink :",
        "Print :"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded r = LoadStream(Build(c.job));
    // The next statement dereferences the loaded file, so a load failure has to end the test here
    // and not merely be recorded.
    ASSERT_EQ(r.code, 0) << r.message;
    EXPECT_EQ(Labels(*r.file), c.labels);
  }
}

// Formats one field of one generated job per case. Fields that react to several inputs have a case
// for each branch, including those where the file holds a number but the job's kind makes the text
// "-".
TEST_F(Details, ValueForms) {
  // The date is shown in local time, so the zone is fixed to make the expected text the same on
  // every machine. The C library picks up the changed variable through tzset.
  setenv("TZ", "UTC", 1);
  tzset();
  // Starts from a default JobSpec and applies one change, so that a case shows exactly how its job
  // departs from a plain colour job.
  auto with = [](auto change) {
    JobSpec j;
    change(j);
    return j;
  };
  struct Case {
    const char* name;
    JobSpec job;
    Field field;
    // Compared exactly, including trailing blanks: platen height 0 reads "A " and 3 reads "D ",
    // while 18 reads "A-". Height 12 has no letter and gives an empty string, which is not the
    // same as "Unspecified".
    std::string value;
  } cases[] = {
      {"job name", with([](JobSpec& j) { j.jobName = "Front print"; }), Field::JobName, "Front print"},
      {"platen name", with([](JobSpec& j) { j.platenName = "16x18"; }), Field::PlatenSize, "16x18"},
      {"job time in local time",
       with([](JobSpec& j) {  // 1,700,000,000 s little-endian: 2023-11-14 22:13:20 UTC
         // Offsets 2 to 5 hold the time with the lowest byte first, so 00 F1 53 65 is 0x6553F100.
         // The text puts the day before the month and drops the 20 seconds.
         j.settings = {{2, 0x00}, {3, 0xF1}, {4, 0x53}, {5, 0x65}};
       }),
       Field::Date, "14/11/2023 22:13"},
      {"colour ink estimate", with([](JobSpec& j) { j.colourInk = 1234; }), Field::ColourInk, "12.34 cc"},
      {"colour ink adds the second dot count", with([](JobSpec& j) {
         j.colourInk = 1234;
         // 1234 + 66 = 1300 hundredths, shown as "13.00 cc": the two decimals stay even when they
         // are zero.
         j.secondDots = 66;
       }),
       Field::ColourInk, "13.00 cc"},
      {"colour ink of a white-only job", with([](JobSpec& j) {
         j.flags = 0x04;
         // The file does carry 500 hundredths of colour ink. The text is still "-", because the
         // flags name a white-only job.
         j.colourInk = 500;
       }),
       Field::ColourInk, "-"},
      {"white ink", with([](JobSpec& j) { j.whiteInk = 256; }), Field::WhiteInk, "2.56 cc"},
      {"print count 0", with([](JobSpec& j) { j.printCount = 0; }), Field::Print, "0 piece"},
      {"print count 1", with([](JobSpec& j) { j.printCount = 1; }), Field::Print, "1 piece"},
      {"print count 3", with([](JobSpec& j) { j.printCount = 3; }), Field::Print, "3 pieces"},
      {"print time x 2.5", with([](JobSpec& j) {
         // Offset 14 counts quarters: 10 / 4 = 2.5. Trailing zeros are dropped, so 12 gives "x 3"
         // and 5 gives "x 1.25".
         j.settings = {{14, 10}};
       }),
       Field::PrintTime, "x 2.5"},
      {"print time x 3", with([](JobSpec& j) {
         j.settings = {{14, 12}};
       }),
       Field::PrintTime, "x 3"},
      {"print time x 1.25", with([](JobSpec& j) {
         j.settings = {{14, 5}};
       }),
       Field::PrintTime, "x 1.25"},
      {"print time of a multipass job with white type '#', uni-directional",
       with([](JobSpec& j) {  // b = 12, a = 10: (12 * 2 + 80) * 2 * 2.5 = 520
         j.flags = 0x14;
         j.start.white = 1;
         j.start.whiteType = '#';
         j.start.multipass = 2;
         // Offset 14 is 10 again, the factor 2.5 of the sum above, and offset 10 switches on
         // uni-directional printing. The 520 is a percentage, hence "x 5.2".
         j.settings = {{14, 10}, {10, 1}};
       }),
       Field::PrintTime, "x 5.2"},
      {"platen height unspecified", JobSpec{}, Field::PlatenHeight, "Unspecified"},
      {"platen height 3", with([](JobSpec& j) { j.platenHeight = 3; }), Field::PlatenHeight, "D "},
      {"platen height 0", with([](JobSpec& j) { j.platenHeight = 0; }), Field::PlatenHeight, "A "},
      {"platen height 18", with([](JobSpec& j) { j.platenHeight = 18; }), Field::PlatenHeight, "A-"},
      {"platen height beyond the letters", with([](JobSpec& j) { j.platenHeight = 12; }), Field::PlatenHeight, ""},
      {"resolution 600 x 600", with([](JobSpec& j) { j.start.xdpi = j.start.ydpi = 600; }), Field::Resolution,
       "600dpi x 600dpi"},
      {"resolution 1200 x 900", with([](JobSpec& j) { j.start.ydpi = 900; }), Field::Resolution, "1200dpi x 900dpi"},
      {"resolution 1200 x 600", with([](JobSpec& j) { j.start.ydpi = 600; }), Field::Resolution, "1200dpi x 600dpi"},
      {"resolution 1200 x 1200", with([](JobSpec& j) {
         // At 1200 x 1200 dpi, offset 6 of the 0x2C payload selects the suffix: 0 gives "HQ", 1
         // gives none and 2 gives "PQ". The lower resolutions are told apart by the dpi values
         // alone.
         j.settings2 = {{6, 1}};
       }),
       Field::Resolution, "1200dpi x 1200dpi"},
      {"resolution HQ", JobSpec{}, Field::Resolution, "1200dpi x 1200dpi HQ"},
      {"resolution PQ", with([](JobSpec& j) {
         j.settings2 = {{6, 2}};
       }),
       Field::Resolution, "1200dpi x 1200dpi PQ"},
      {"method DTG", JobSpec{}, Field::PrintingMethod, "DTG"},
      {"method cut sheet", with([](JobSpec& j) {
         // Offset 14 stands for the cut sheet and offset 16 for the roll. Here both are 2 and the
         // cut sheet is expected, so offset 14 takes precedence. Either one at 1 gives the name
         // with a star.
         j.settings2 = {{14, 2}, {16, 2}};
       }),
       Field::PrintingMethod, "DTF Cut Sheet"},
      {"method cut sheet*", with([](JobSpec& j) {
         j.settings2 = {{14, 1}};
       }),
       Field::PrintingMethod, "DTF Cut Sheet*"},
      {"method roll", with([](JobSpec& j) {
         j.settings2 = {{16, 2}};
       }),
       Field::PrintingMethod, "DTF-Roll"},
      {"method roll*", with([](JobSpec& j) {
         j.settings2 = {{16, 1}};
       }),
       Field::PrintingMethod, "DTF-Roll*"},
      {"select ink colour+white", with([](JobSpec& j) { j.flags = 0x14; }), Field::SelectInk, "Color+White Ink"},
      {"select ink black", with([](JobSpec& j) {
         j.settings = {{12, 2}};
       }),
       Field::SelectInk, "Black Ink Only"},
      {"select ink colour", JobSpec{}, Field::SelectInk, "Color Ink Only"},
      {"select ink white", with([](JobSpec& j) { j.flags = 0x04; }), Field::SelectInk, "White Ink Only"},
      {"Polytint on", with([](JobSpec& j) { j.flags = 0x54; }), Field::Polytint, "On"},
      {"Polytint off", with([](JobSpec& j) { j.flags = 0x14; }), Field::Polytint, "Off"},
      {"Polytint of a white job", with([](JobSpec& j) { j.flags = 0x04; }), Field::Polytint, "-"},
      {"colour mode vibrant", with([](JobSpec& j) { j.flags = 0x54; }), Field::ModeColour, "Vibrant"},
      {"colour mode natural", with([](JobSpec& j) {
         j.flags = 0x54;
         // Offset 15 matters together with the special ink set in the flags: 0 reads "Vibrant" and
         // 1 "Natural". A job without the set reads "-".
         j.settings2 = {{15, 1}};
       }),
       Field::ModeColour, "Natural"},
      {"colour mode without the set", JobSpec{}, Field::ModeColour, "-"},
      {"white mode eco", with([](JobSpec& j) {
         // Offset 30 is a bit field: 0x02 is eco mode and 0x04 the bleeding reduction.
         j.settings = {{30, 0x02}};
       }),
       Field::ModeWhite, "Eco-Mode"},
      {"white mode normal", JobSpec{}, Field::ModeWhite, "Normal"},
      {"whiteness", with([](JobSpec& j) {
         // This pair has its high byte first, unlike the job time: 0x01 and 0x90 make 0x0190 =
         // 400.
         j.settings = {{23, 0x01}, {24, 0x90}};
       }),
       Field::Whiteness, "400 %"},
      {"transparent colour", with([](JobSpec& j) {
         // Offset 16 is the switch and 17 to 19 are red, green and blue. With the switch at 0 the
         // text is "Off", and the tolerance at offset 20 reads "-" whatever it holds.
         j.settings = {{16, 1}, {17, 10}, {18, 20}, {19, 30}};
       }),
       Field::TransparentColour, "R=10, G=20, B=30"},
      {"transparent colour off", JobSpec{}, Field::TransparentColour, "Off"},
      {"tolerance", with([](JobSpec& j) {
         j.settings = {{16, 1}, {20, 7}};
       }),
       Field::Tolerance, "7"},
      {"tolerance without transparency", with([](JobSpec& j) {
         j.settings = {{20, 7}};
       }),
       Field::Tolerance, "-"},
      {"signed balance", with([](JobSpec& j) {
         // The balances are signed bytes: 0xFB is 251, and 251 - 256 = -5.
         j.settings = {{25, 0xFB}};
       }),
       Field::CyanBalance, "-5"},
      {"black balance", with([](JobSpec& j) {
         j.settings = {{31, 0x03}};
       }),
       Field::BlackBalance, "3"},
      {"black background on", with([](JobSpec& j) {
         j.flags = 0x14;
         j.start.white = 1;
       }),
       Field::BlackBackground, "On"},
      {"black background of a colour job", JobSpec{}, Field::BlackBackground, "-"},
      {"multipass on", with([](JobSpec& j) { j.start.multipass = 2; }), Field::MultiPass, "On"},
      {"multipass off", with([](JobSpec& j) { j.start.multipass = 1; }), Field::MultiPass, "Off"},
      {"ink volume", with([](JobSpec& j) {
         j.settings = {{8, 3}};
       }),
       Field::InkVolume, "3"},
      {"white ink version 254 reads 0", with([](JobSpec& j) {
         // The stored value 254 must not reach the user as a version number; the expected text is
         // "0".
         j.settings2 = {{21, 254}};
       }),
       Field::WhiteInkVersion, "0"},
      {"bleeding reduction on", with([](JobSpec& j) {
         j.flags = 0x54;
         j.settings = {{30, 0x04}};
       }),
       Field::BleedingReduction, "On"},
      {"bleeding reduction in eco mode", with([](JobSpec& j) {
         j.flags = 0x54;
         // 0x06 sets both bits, 0x02 for eco mode and 0x04 for the reduction. Eco mode wins, so
         // the field reads "-" instead of "On".
         j.settings = {{30, 0x06}};
       }),
       Field::BleedingReduction, "-"},
      {"uni-directional", with([](JobSpec& j) {
         j.settings = {{10, 1}};
       }),
       Field::UniDirectional, "On"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded r = LoadStream(Build(c.job));
    ASSERT_EQ(r.code, 0) << r.message;
    // The field is formatted whether or not the job would list its row. The white ink case, for
    // instance, uses a colour-only job and still expects "2.56 cc".
    EXPECT_EQ(kq::host::WideToUtf8(FormatField(c.field, *r.file)), c.value);
  }
}

// Patches the pause pair into a white layer's start command by hand and checks which of the two
// pairs of detail rows reports it.
TEST_F(Details, PauseValuesComeFromTheGraphicsStart) {
  // A white layer after no colour-only layer keeps its pause pair as the first (2 Layer White).
  StreamBuilder b;
  b.Sharp(0x2C, Bytes(32, 0)).Sharp(0x2D, Bytes(32, 0));
  // The payload is taken as raw bytes so that the pair can be set before the command is sent.
  Bytes start = GraphicsStartFields{.white = 1}.Payload();
  // Byte 11 switches the pause on and byte 12 is its length in seconds, which come back as "On"
  // and "30".
  start[11] = 1;
  start[12] = 30;
  b.Sharp(0x50, start).GraphicsEnd();
  Loaded r = LoadStream(Job(b.str(), 0x14));
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(kq::host::WideToUtf8(FormatField(Field::TwoLayerWhite, *r.file)), "On");
  EXPECT_EQ(kq::host::WideToUtf8(FormatField(Field::TwoLayerInterval, *r.file)), "30");
  // The pair was used up by the 2 Layer White rows. The white/colour pause therefore reads "Off",
  // and an interval without a pause reads "-".
  EXPECT_EQ(kq::host::WideToUtf8(FormatField(Field::Pause, *r.file)), "Off");
  EXPECT_EQ(kq::host::WideToUtf8(FormatField(Field::PauseInterval, *r.file)), "-");
}

TEST_F(Details, PanelShowsTheRowsOfTheJobKind) {
  // Gathers the value control ids of the shown rows in the order of PanelRows, so the comparison
  // covers the order as well as the choice.
  auto shown = [](const CQdpFile& file) {
    std::vector<int> ids;
    for (const PanelRow& row : PanelRows())
      if (PanelRowShown(row, file)) ids.push_back(row.valueId);
    return ids;
  };
  Loaded colour = LoadStream(Build(JobSpec{}));
  ASSERT_EQ(colour.code, 0);
  // Eleven of these ids are shared with the white-and-colour job below. 4026 and 4028 belong to
  // the colour-only job, while the other job has 4078, 4018 to 4024 and 4030 in their place.
  EXPECT_EQ(shown(*colour.file),
            (std::vector<int>{4004, 4006, 4011, 4076, 4013, 4016, 4074, 4026, 4028, 4034, 4038, 4040, 4042}));
  JobSpec white;
  white.flags = 0x14;
  white.start.white = 1;
  Loaded both = LoadStream(Build(white));
  ASSERT_EQ(both.code, 0);
  EXPECT_EQ(shown(*both.file), (std::vector<int>{4004, 4006, 4011, 4076, 4013, 4016, 4074, 4078, 4018, 4020, 4022, 4024,
                                                 4030, 4034, 4038, 4040, 4042}));
}

// The low bits of the kind name the inks: 1 is CMYK, 2 is W and 3 is both. The next digit adds the
// set, 2 for " PV" and 3 for " PY", so 0x032 reads "W PY". A composite entry ignores number and
// kind and shows the text passed in.
TEST(LayerItems, TextsOfTheLayerList) {
  struct Case {
    int number;
    std::uint16_t kind;
    bool composite;
    const char* text;
  } cases[] = {
      {1, 0x001, false, "1  CMYK"},    {2, 0x002, false, "2  W"},    {3, 0x003, false, "3  W+CMYK"},
      {4, 0x021, false, "4  CMYK PV"}, {5, 0x032, false, "5  W PY"}, {6, 0x023, true, "Total"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kq::host::WideToUtf8(LayerItemText(c.number, c.kind, c.composite, u"Total")), c.text);
  }
}

}  // namespace
}  // namespace kq::viewer::testing
