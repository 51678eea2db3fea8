// kqprint run as the user runs it, on a machine of the test's own: images of every format
// through the driver into print-data files that the viewer's engine and the independent
// stream reader read back, jobs sent to the printer emulator, and the refusals of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/spooler.h"
#include "qdpfile.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"
#include "testkit/jpegfile.h"
#include "testkit/pngfile.h"
#include "testkit/printstream.h"
#include "testkit/program.h"
#include "testkit/spooled.h"
#include "testkit/tifffile.h"
#include "testkit/usb_device.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Kqprint : public ::testing::Test {
 protected:
  // The program from the build's bin folder (beside the driver's modules), on the test's root,
  // its standard output and error kept.
  // The guard is generous: a job of a whole platen under the sanitizers takes its time.
  Outcome Print(const std::vector<std::string>& arguments, const std::vector<std::string>& more = {}) {
    std::vector<std::string> environment = {"KQ_HOST_ROOT=" + root.path().string(), "KQ_UI=headless"};
    environment.insert(environment.end(), more.begin(), more.end());
    const kq::testkit::ProgramResult p =
        kq::testkit::RunProgram(fs::path(KQ_BIN_DIR) / "kqprint", arguments, environment, 300000);
    return {p.status, p.out, p.err};
  }

  std::string Input(const std::string& name) const { return (root.path() / "in" / name).string(); }
  void SetUp() override { fs::create_directories(root.path() / "in"); }

  // The file a "Printed ..." line names, as ./run print reads it.
  static std::string PrintedFile(const std::string& out) {
    std::smatch m;
    static const std::regex line("Printed .*: (.*) \\(([0-9]*) bytes\\)\n");
    return std::regex_search(out, m, line) ? m[1].str() : std::string();
  }

  // The file of a "Made the trans file of ..." line.
  static std::string PrintedFileOf(const std::string& out) {
    std::smatch m;
    static const std::regex line("Made the trans file of .*: (.*) \\(([0-9]*) bytes\\)\n");
    return std::regex_search(out, m, line) ? m[1].str() : std::string();
  }

  std::vector<fs::path> OutputFiles() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::directory_iterator(root.path() / "spooler/output", ec); !ec && it != fs::directory_iterator();
         ++it)
      files.push_back(it->path());
    return files;
  }

  kq::testkit::TempHostRoot root;
};

// Where the raster records of some planes lie: the rows of their line feeds and the pixels from
// the first to the last column with data, at the job's output resolution.
struct Extent {
  int firstRow = INT_MAX, lastRow = -1, firstColumn = INT_MAX, lastColumn = -1;
  int records = 0;
};

// Raster opcodes: K, Y, C, M, the two special inks, white.
constexpr std::uint16_t kColourOpcodes[] = {0x57, 0x58, 0x59, 0x5A};
constexpr std::uint16_t kWhiteOpcode = 0x63;

Extent RasterExtent(const kq::testkit::ParsedStream& s, std::initializer_list<std::uint16_t> opcodes, int rowPixels) {
  Extent e;
  int row = 0;
  for (const auto& r : s.records) {
    if (r.opcode == 0x56 && r.payload.size() >= 2) row = kq::testkit::BE16(r.payload.data());
    if (std::find(opcodes.begin(), opcodes.end(), r.opcode) == opcodes.end() || r.payload.size() < 4) continue;
    ++e.records;
    e.firstRow = std::min(e.firstRow, row);
    e.lastRow = std::max(e.lastRow, row);
    e.firstColumn = std::min<int>(e.firstColumn, kq::testkit::BE16(r.payload.data()));
    e.lastColumn = std::max<int>(e.lastColumn, rowPixels - 1 - kq::testkit::BE16(r.payload.data() + 2));
  }
  return e;
}

kq::testkit::ParsedStream Stream(const std::string& file) {
  const std::string bytes = ReadAll(file);
  return kq::testkit::ReadPrintStream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The job as the viewer's engine reads it.
struct Viewed {
  int code = -1;
  std::uint8_t flags = 0;
  int printCount = 0;
  std::vector<std::uint16_t> layers;
};

Viewed View(const std::string& file) {
  const std::u16string path = kq::host::WindowsPathOf(file);
  kq::viewer::CQdpFile qdp(path.c_str());
  WCHAR message[kq::viewer::kMessageChars] = {};
  std::uint32_t background = 0;
  Viewed v;
  v.code = qdp.Load(message, 0, &background, false);
  v.flags = qdp.Flags();
  v.printCount = qdp.Settings().printCount;
  for (int i = 0; i < qdp.LayerCount(); ++i) v.layers.push_back(qdp.LayerKind(i));
  return v;
}

// A solid picture of one colour.
std::vector<std::uint8_t> Solid(int w, int h, std::initializer_list<std::uint8_t> pixel) {
  std::vector<std::uint8_t> samples;
  for (int i = 0; i < w * h; ++i) samples.insert(samples.end(), pixel);
  return samples;
}

// Platen "7x8 Youth" of the driver's table: 4,200 x 4,800 page pixels (1/600 inch). At the
// driver's default 1200 x 1200 dpi every page pixel becomes 2 x 2 output pixels, so a row of
// the job is 8,400 pixels wide.
constexpr int kYouthRowPixels = 8400;

TEST_F(Kqprint, AJpegPrintsAtItsDensityAtTheOffsetAskedForWithTheColourInksAlone) {
  // 240 x 120 pixels at 300 dpi: 480 x 240 page pixels. 20 mm and 30 mm from the corner are
  // 472.4 and 708.7 page pixels, so the image covers page columns 472-951 and rows 709-948:
  // output columns 944-1903 and rows 1418-1897.
  kq::testkit::JpegPicture jpeg;
  jpeg.width = 240;
  jpeg.height = 120;
  jpeg.samples = Solid(240, 120, {0, 0, 0});
  jpeg.jfifDensity = std::array<int, 3>{1, 300, 300};
  kq::testkit::WriteJpeg(Input("black.jpg"), jpeg);
  const Outcome r = Print(
      {"--platen", "7x8 Youth", "--ink", "color-only", "--position", "20mm,30mm", "--copies", "2", Input("black.jpg")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("20.3 x 10.2 mm at 300 ppi, at 20.0 mm, 30.0 mm on 7x8 Youth"), std::string::npos) << r.out;
  const std::string file = PrintedFile(r.out);
  ASSERT_FALSE(file.empty()) << r.out;

  const Viewed v = View(file);
  ASSERT_EQ(v.code, 0);
  EXPECT_EQ(v.flags & 0x14, 0x10) << "colour without white";
  EXPECT_EQ(v.printCount, 2);
  ASSERT_FALSE(v.layers.empty());
  EXPECT_EQ(v.layers[0] & 0x0F, 1) << "a colour layer";

  const kq::testkit::ParsedStream s = Stream(file);
  ASSERT_TRUE(s.ok) << s.error;
  const Extent colour = RasterExtent(s, {0x57, 0x58, 0x59, 0x5A}, kYouthRowPixels);
  ASSERT_GT(colour.records, 0);
  EXPECT_EQ(colour.firstRow, 1418);
  EXPECT_EQ(colour.lastRow, 1897);
  EXPECT_EQ(colour.firstColumn, 944);
  EXPECT_EQ(colour.lastColumn, 1903);
  EXPECT_EQ(RasterExtent(s, {kWhiteOpcode}, kYouthRowPixels).records, 0) << "no white";
}

TEST_F(Kqprint, ATiffPrintsWithWhiteInkAloneAtTheTopLeftCorner) {
  // 150 x 60 pixels at 100 dpi per inch: 900 x 360 page pixels at the corner: output columns
  // 0-1799 and rows 0-719, in white only.
  kq::testkit::TiffPicture tiff{
      150, 60, false, Solid(150, 60, {90, 90, 90}), std::nullopt, true, false, std::array<float, 2>{100, 100}, 2};
  kq::testkit::WriteTiff(Input("grey.tif"), tiff);
  const Outcome r =
      Print({"--platen", "7x8 Youth", "--ink", "white-only", "--position", "top-left", Input("grey.tif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("38.1 x 15.2 mm at 100 ppi, at the top left of 7x8 Youth"), std::string::npos) << r.out;
  const std::string file = PrintedFile(r.out);
  const Viewed v = View(file);
  ASSERT_EQ(v.code, 0);
  EXPECT_EQ(v.flags & 0x14, 0x04) << "white without colour";
  EXPECT_EQ(v.printCount, 1);
  ASSERT_FALSE(v.layers.empty());
  EXPECT_EQ(v.layers[0] & 0x0F, 2) << "a white layer";
  const kq::testkit::ParsedStream s = Stream(file);
  ASSERT_TRUE(s.ok) << s.error;
  const Extent white = RasterExtent(s, {kWhiteOpcode}, kYouthRowPixels);
  ASSERT_GT(white.records, 0);
  EXPECT_EQ(white.firstRow, 0);
  EXPECT_EQ(white.lastRow, 719);
  EXPECT_EQ(white.firstColumn, 0);
  EXPECT_EQ(white.lastColumn, 1799);
  EXPECT_EQ(RasterExtent(s, {0x57, 0x58, 0x59, 0x5A}, kYouthRowPixels).records, 0) << "no colour";
}

TEST_F(Kqprint, AnRgbaPngPrintsNothingWhereItIsTransparentAndItsUnderbaseFollowsTheAlpha) {
  // 400 x 200 pixels at 600 dpi (23,622 pixels a metre), centred on 4,200 x 4,800: page
  // columns 1900-2299 and rows 2300-2499, output columns 3800-4599 and rows 4600-4999.
  // Columns 0-99 are transparent, 100-199 black at alpha 3, 200-399 opaque blue (from output
  // column 4200). Nothing prints where it is transparent; the white of the white alpha curve
  // at alpha 3 is none, so the underbase lies under the opaque part alone (an image composed
  // over white would have it under the faint part too).
  kq::testkit::PngPicture png;
  png.width = 400;
  png.height = 200;
  png.alpha = true;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      if (x < 100)
        png.samples.insert(png.samples.end(), {30, 40, 160, 0});
      else if (x < 200)
        png.samples.insert(png.samples.end(), {0, 0, 0, 3});
      else
        png.samples.insert(png.samples.end(), {30, 40, 160, 255});
    }
  png.physical = std::array<std::uint32_t, 3>{23622, 23622, 1};
  kq::testkit::WritePng(Input("half.png"), png);
  const Outcome r = Print({"--platen", "7x8 Youth", "--copies", "3", Input("half.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("16.9 x 8.5 mm at 600 ppi, centred on 7x8 Youth"), std::string::npos) << r.out;
  const std::string file = PrintedFile(r.out);
  const Viewed v = View(file);
  ASSERT_EQ(v.code, 0);
  EXPECT_EQ(v.flags & 0x14, 0x14) << "colour and white";
  EXPECT_EQ(v.flags & 0x40, 0x40) << "the special inks of the defaults";
  EXPECT_EQ(v.printCount, 3);
  ASSERT_FALSE(v.layers.empty());
  EXPECT_EQ(v.layers[0] & 0x0F, 3) << "a layer of colour and white";
  const kq::testkit::ParsedStream s = Stream(file);
  ASSERT_TRUE(s.ok) << s.error;
  const Extent colour = RasterExtent(s, {0x57, 0x58, 0x59, 0x5A, 0xAB, 0xAC}, kYouthRowPixels);
  ASSERT_GT(colour.records, 0);
  EXPECT_EQ(colour.firstRow, 4600);
  EXPECT_EQ(colour.lastRow, 4999);
  EXPECT_GE(colour.firstColumn, 4000) << "nothing where the image is transparent";
  EXPECT_LE(colour.firstColumn, 4200);
  EXPECT_EQ(colour.lastColumn, 4599);
  const Extent white = RasterExtent(s, {kWhiteOpcode}, kYouthRowPixels);
  ASSERT_GT(white.records, 0);
  EXPECT_GE(white.firstColumn, 4200) << "white under the opaque part alone";
  EXPECT_LE(white.lastColumn, 4599);
  EXPECT_GE(white.firstRow, 4600);
  EXPECT_LE(white.lastRow, 4999);
}

// The raster records of a job with the line feed before each, in stream order.
std::vector<std::vector<std::uint8_t>> Rasters(const kq::testkit::ParsedStream& s) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& r : s.records) {
    const bool raster = (r.opcode >= 0x56 && r.opcode <= 0x5E) || r.opcode == 0x63 || r.opcode == 0x64 ||
                        r.opcode == 0xAB || r.opcode == 0xAC;
    if (!raster) continue;
    std::vector<std::uint8_t> record = {static_cast<std::uint8_t>(r.opcode >> 8), static_cast<std::uint8_t>(r.opcode)};
    record.insert(record.end(), r.payload.begin(), r.payload.end());
    out.push_back(std::move(record));
  }
  return out;
}

TEST_F(Kqprint, AJobToAPrintersAddressReachesItsRawPortAsTheDriverWroteIt) {
  kq::testkit::PrinterEmulator printer("127.0.0.61", 0, 0, -1);
  printer.AcceptPrintJobs(0);
  const std::string address = "127.0.0.61:" + std::to_string(printer.print_port());
  kq::testkit::JpegPicture jpeg;
  jpeg.width = 64;
  jpeg.height = 48;
  jpeg.samples = Solid(64, 48, {200, 40, 40});
  kq::testkit::WriteJpeg(Input("red.jpg"), jpeg);

  // The printer's queue, once made, is set to keep its printed documents (so that the spooled
  // bytes can be compared); printing to the address again uses the queue as it stands.
  const std::u16string queue = u"Veltrin KQV-6 Polytint PLVM (" + kq::host::Utf8ToWide(address) + u")";
  ASSERT_EQ(Print({"--add-printer", address}).status, 0);
  ASSERT_TRUE(kq::testkit::KeepPrintedJobs(queue));
  const Outcome sent = Print({"--platen", "7x8 Youth", "--printer", address, Input("red.jpg")});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_NE(sent.out.find("to the printer at " + address), std::string::npos) << sent.out;
  ASSERT_TRUE(printer.WaitForPrintJobs(1));
  const std::vector<kq::testkit::wire::Bytes> received = printer.PrintJobs();
  ASSERT_EQ(received.size(), 1u);
  const auto jobs = kq::spooler::Jobs(queue);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].delivery, "tcp");
  const std::string spooled = kq::spooler::JobBytes(jobs[0].id);
  EXPECT_EQ(std::string(received[0].begin(), received[0].end()), spooled) << "the bytes as the driver wrote them";
  EXPECT_TRUE(OutputFiles().empty()) << "no file for a job to a printer";

  // The same image on the file-output queue: the same rows of dots, in a stream laid out for
  // a file (the driver's layout for its file-output port).
  const Outcome filed = Print({"--platen", "7x8 Youth", Input("red.jpg")});
  ASSERT_EQ(filed.status, 0) << filed.err;
  const kq::testkit::ParsedStream file = Stream(PrintedFile(filed.out));
  const kq::testkit::ParsedStream wire = kq::testkit::ReadPrintStream(received[0]);
  ASSERT_TRUE(file.ok && wire.ok) << file.error << wire.error;
  EXPECT_FALSE(Rasters(wire).empty());
  EXPECT_EQ(Rasters(wire), Rasters(file));
  EXPECT_EQ(wire.start.bytes[15], 2) << "layout of a printer's port";
  EXPECT_EQ(file.start.bytes[15], 1) << "layout of the file-output port";
}

// A printer of the kernel's usblp driver (its sysfs tree and a device file the test's printer
// serves): added by "usb", it takes the job down its device file as the driver wrote it; one
// that is not on the cable is named with the printers that are.
TEST_F(Kqprint, AJobToThePrinterOnTheUsbCableGoesDownItsDeviceFile) {
  kq::testkit::PrinterEmulator printer("127.0.0.1", 0, 0, -1);
  kq::testkit::WritePng(Input("dot.png"),
                        {8, 8, false, Solid(8, 8, {0, 0, 0}), std::nullopt, std::nullopt, std::nullopt});
  const std::vector<std::string> sysroot = {"KQ_USB_SYSROOT=" + root.KernelTree().string()};
  const Outcome none = Print({"--add-printer", "usb"}, sysroot);
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no printer is on the USB cable"), std::string::npos) << none.err;

  kq::testkit::KernelUsbPrinter cable(printer, root.KernelTree());
  const Outcome added = Print({"--add-printer", "usb"}, sysroot);
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_NE(added.out.find("Added the printer on the USB cable: the queue \"Veltrin KQV-6 Polytint PLVM (USB001)\""),
            std::string::npos)
      << added.out;
  ASSERT_TRUE(kq::testkit::KeepPrintedJobs(u"Veltrin KQV-6 Polytint PLVM (USB001)"));  // to compare the bytes
  const Outcome other = Print({"--printer", "USB002", Input("dot.png")}, sysroot);
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("USB002: no printer on the USB cable has this port (the printers on it: USB001)"),
            std::string::npos)
      << other.err;

  const Outcome sent =
      Print({"--platen", "7x8 Youth", "--queue", "Veltrin KQV-6 Polytint PLVM (USB001)", Input("dot.png")}, sysroot);
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_NE(sent.out.find("to the printer on the USB cable at USB001"), std::string::npos) << sent.out;
  ASSERT_TRUE(cable.WaitForJobs(1));
  const auto jobs = kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM (USB001)");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].delivery, "usb");
  const auto received = cable.Jobs();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(std::string(received[0].begin(), received[0].end()), kq::spooler::JobBytes(jobs[0].id))
      << "the bytes as the driver wrote them";
  EXPECT_TRUE(kq::testkit::ReadPrintStream(received[0]).ok);
}

TEST_F(Kqprint, AJobThePrinterDoesNotTakeIsAFailureWithNothingPrinted) {
  // No printer listens at this address.
  kq::testkit::WritePng(Input("dot.png"),
                        {8, 8, false, Solid(8, 8, {0, 0, 0}), std::nullopt, std::nullopt, std::nullopt});
  const Outcome r = Print({"--platen", "7x8 Youth", "--printer", "127.0.0.62:9", Input("dot.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("kqprint: " + Input("dot.png") + " was not printed: the printer at 127.0.0.62:9 did not take the job"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(Kqprint, BadInputGivesItsMessageAndExitCodeAndNoPrintDataFile) {
  kq::testkit::JpegPicture jpeg;
  jpeg.width = 32;
  jpeg.height = 32;
  jpeg.samples = Solid(32, 32, {10, 200, 10});
  const std::string whole = kq::testkit::EncodeJpeg(jpeg);
  std::ofstream(Input("cut.jpg"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::ofstream(Input("notes.txt"), std::ios::binary) << "not an image";
  // 4,000 pixels at 300 dpi are 338.7 mm: 160.9 mm wider than the 7x8 Youth (177.8 mm).
  kq::testkit::PngPicture wide{4000, 10, false, Solid(4000, 10, {0, 0, 0}), std::nullopt, std::nullopt, std::nullopt};
  kq::testkit::WritePng(Input("wide.png"), wide);
  std::filesystem::create_symlink("loop.png", Input("loop.png"));  // fails for whoever opens it
  // A PNG of 20000 x 20000 pixels by its header (the reader refuses it before its pixels).
  {
    const auto chunk = [](const std::string& type, const std::string& data) {
      auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
      };
      const std::string body = type + data;
      std::uint32_t crc = 0xFFFFFFFFu;  // the chunk's CRC-32, bit by bit
      for (unsigned char c : body) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
      }
      return be32(static_cast<std::uint32_t>(data.size())) + body + be32(~crc);
    };
    const std::string ihdr("\x00\x00\x4e\x20\x00\x00\x4e\x20\x08\x02\x00\x00\x00", 13);
    std::ofstream(Input("huge.png"), std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", "") + chunk("IEND", "");
  }
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {"a truncated JPEG",
       {Input("cut.jpg")},
       2,
       "kqprint: cannot read " + Input("cut.jpg") + ": the image is damaged or cut short\n"},
      {"a picture larger than the reader takes",
       {Input("huge.png")},
       2,
       "kqprint: cannot read " + Input("huge.png") +
           ": the image is too large to read (more than 268,435,456 pixels)\n"},
      {"a file that is not an image",
       {Input("notes.txt")},
       2,
       "kqprint: cannot read " + Input("notes.txt") +
           ": it is not an image of a format kqprint reads (PNG, JPEG, TIFF, BMP or GIF)\n"},
      {"a missing file",
       {Input("none.png")},
       2,
       "kqprint: cannot read " + Input("none.png") + ": there is no such file\n"},
      {"a name that cannot be opened",
       {Input("loop.png")},
       2,
       "kqprint: cannot read " + Input("loop.png") + ": Too many levels of symbolic links\n"},
      {"an unknown option", {"--colour", "red"}, 2, "kqprint: --colour is not an option (see --help)\n"},
      {"an option without its value", {"--highlight"}, 2, "kqprint: --highlight needs a value (see --help)\n"},
      {"an out-of-range value",
       {"--highlight", "14"},
       2,
       "kqprint: --highlight 14: takes a whole number from 1 to 13\n"},
      {"a value that is not one of the choices",
       {"--ink", "blue"},
       2,
       "kqprint: --ink blue: takes one of color+white, white-only, color-only, black-only\n"},
      {"a highlight above the resolution's limit",
       {"--resolution", "1200x900", "--highlight", "5"},
       2,
       "kqprint: --highlight 5: the highest highlight at 1200x900 is 3\n"},
      {"a setting the chosen ink does not offer",
       {"--ink", "color-only", "--mask", "2"},
       2,
       "kqprint: --mask needs white ink (--ink color+white or white-only; colour inks: --double-printing)\n"},
      {"a platen the driver does not have",
       {"--platen", "20x30"},
       2,
       "kqprint: --platen 20x30: takes one of the driver's platens: 10x12, 14x16, 16x18, 16x21, 7x8 Youth, Sleeve, "
       "Film A3\n"},
      {"a length without its unit",
       {"--width", "200"},
       2,
       "kqprint: --width 200: takes a length with its unit, such as 250mm, 25cm or 10in\n"},
      {"width and height together",
       {"--width", "10in", "--height", "5in"},
       2,
       "kqprint: --width and --height cannot be used together: the other follows from the image\n"},
      {"an image larger than the platen",
       {"--platen", "7x8 Youth", Input("wide.png")},
       2,
       "kqprint: " + Input("wide.png") +
           ": the image is 338.7 mm (13.33 in) x 0.8 mm (0.03 in) (no resolution in the file: 300 ppi), 160.9 mm "
           "(6.33 in) wider than the platen 7x8 Youth (177.8 mm (7.00 in) x 203.2 mm (8.00 in)); print it smaller "
           "with --fit, --width or --height, or at a higher --ppi\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Print(c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "") << "no print-data file reported";
    EXPECT_TRUE(OutputFiles().empty());
    EXPECT_TRUE(kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput").empty()) << "no job started";
  }
}

TEST_F(Kqprint, AJpegWhoseRowsBreakOffWhileItsJobRunsIsRefusedAndTheJobGoesNowhere) {
  // The header is whole and the rows break off halfway: the job starts while the rows are read,
  // and is cancelled before its port once they prove cut short.
  const std::string bytes = kq::testkit::EncodeJpeg(kq::testkit::NoisyPicture(300, 200));
  std::ofstream(Input("cut-photo.jpg"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const Outcome r = Print({"--platen", "7x8 Youth", Input("cut-photo.jpg")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kqprint: cannot read " + Input("cut-photo.jpg") + ": the image is damaged or cut short\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(OutputFiles().empty());
  const auto jobs = kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].delivery, "");
  EXPECT_FALSE(jobs[0].inQueue) << "cancelled";
  EXPECT_TRUE(fs::is_empty(root.path() / "spooler" / "jobs")) << "no spool file is kept";
}

TEST_F(Kqprint, WithoutAnImageTheTestChartPrintsOnAFreshMachine) {
  // The root has nothing installed yet; the chart is 1,200 x 900 pixels at 300 dpi, centred on
  // the driver's default platen 16x21.
  const Outcome r = Print({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Printed the test chart (101.6 x 76.2 mm at 300 ppi, centred on 16x21) in ", 0), 0u) << r.out;
  const std::string file = PrintedFile(r.out);
  ASSERT_FALSE(file.empty()) << "the line ./run print reads the file from";
  EXPECT_EQ(OutputFiles(), std::vector<fs::path>{fs::path(file)});
  const Viewed v = View(file);
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.flags & 0x14, 0x14);
}

// The queues of the machine's printers of this model.
std::vector<std::u16string> ModelQueues() {
  std::vector<std::u16string> names;
  DWORD needed = 0, returned = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
  std::vector<std::uint64_t> block(needed / 8 + 1);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<BYTE*>(block.data()), needed, &needed, &returned))
    return names;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  for (DWORD i = 0; i < returned; ++i)
    if (info[i].pDriverName && std::u16string(info[i].pDriverName) == u"Veltrin KQV-6 Polytint PLVM")
      names.push_back(info[i].pPrinterName);
  return names;
}

TEST_F(Kqprint, ThePackagesInstallerSetsAFreshMachineUpAndTheJobPrintsThroughItsQueueAndOpensInTheViewer) {
  // The build's driver package as the outer setup lays it out, and its installer run there.
  fs::copy(KQ_PACKAGE_DIR, root.path() / "Setup", fs::copy_options::recursive);
  const std::vector<std::string> environment{"KQ_HOST_ROOT=" + root.path().string(), "KQ_UI=headless",
                                             "KQ_CURRENT_DIRECTORY=C:\\Setup"};
  const kq::testkit::ProgramResult first =
      kq::testkit::RunProgram(fs::path(KQ_BIN_DIR) / "pkgsetup", {}, environment, 120000);
  ASSERT_EQ(first.status, 0) << first.err << kq::testkit::RecordedMessageBoxes(root.path());
  EXPECT_EQ(kq::testkit::RecordedMessageBoxes(root.path()), "") << "no step failed";
  EXPECT_EQ(ModelQueues(), std::vector<std::u16string>{u"Veltrin KQV-6 Polytint PLVM FileOutput"});
  for (const char* file :
       {"Windows/System32/KQV6PTFportmon.dll", "Windows/System32/KQV6PTFportui.dll",
        "Windows/System32/spool/drivers/x64/3/rendershim.so", "Windows/System32/spool/drivers/x64/3/KQV6PT.qdpi"})
    EXPECT_TRUE(fs::is_regular_file(root.path() / file)) << file;

  // The print command finds the driver installed (it runs no installer: nothing is laid out
  // again) and prints through the installer's queue and its port monitor.
  const fs::file_time_type installed =
      fs::last_write_time(root.path() / "Windows/System32/spool/drivers/x64/3/uishim.so");
  const Outcome printed = Print({});
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(fs::last_write_time(root.path() / "Windows/System32/spool/drivers/x64/3/uishim.so"), installed);
  const std::string file = PrintedFile(printed.out);
  EXPECT_EQ(fs::path(file), root.path() / "spooler/output/Test chart.qdv6e");
  const Viewed v = View(file);
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.flags & 0x14, 0x14);

  // Run again on the installed machine, the installer goes through its whole sequence: the
  // queue is moved off its port and back, and there is still one queue.
  const kq::testkit::ProgramResult second =
      kq::testkit::RunProgram(fs::path(KQ_BIN_DIR) / "pkgsetup", {}, environment, 120000);
  EXPECT_EQ(second.status, 0) << second.err << kq::testkit::RecordedMessageBoxes(root.path());
  EXPECT_EQ(kq::testkit::RecordedMessageBoxes(root.path()), "");
  EXPECT_EQ(ModelQueues(), std::vector<std::u16string>{u"Veltrin KQV-6 Polytint PLVM FileOutput"});
  const Outcome again = Print({});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(fs::path(PrintedFile(again.out)), root.path() / "spooler/output/Test chart (2).qdv6e");
}

TEST_F(Kqprint, EightCommandsStartedTogetherOnAFreshMachineInstallTheDriverOnceAndEachFindsItWhole) {
  kq::testkit::WritePng(Input("one.png"),
                        {40, 20, false, Solid(40, 20, {20, 20, 200}), std::nullopt, std::nullopt, std::nullopt});
  constexpr int kCommands = 8;
  std::vector<Outcome> outcomes(kCommands);
  std::vector<std::thread> commands;
  commands.reserve(kCommands);
  for (int i = 0; i < kCommands; ++i)
    commands.emplace_back([&, i] { outcomes[i] = Print({"--show-settings", "--platen", "Sleeve", Input("one.png")}); });
  for (std::thread& t : commands) t.join();
  for (int i = 0; i < kCommands; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outcomes[i].status, 0) << outcomes[i].err;
    EXPECT_EQ(outcomes[i].out.rfind("Settings of the jobs on \"Veltrin KQV-6 Polytint PLVM FileOutput\":\n", 0), 0u)
        << outcomes[i].out;
  }
  // One installation: one stored INF, one queue, and a machine whose every store reads whole.
  std::vector<fs::path> infs;
  for (const auto& entry : fs::directory_iterator(root.path() / "Windows/inf")) infs.push_back(entry.path());
  EXPECT_EQ(infs.size(), 1u);
  EXPECT_EQ(ModelQueues(), std::vector<std::u16string>{u"Veltrin KQV-6 Polytint PLVM FileOutput"});
  const kq::testkit::ProgramResult check =
      kq::testkit::RunProgram(fs::path(KQ_BIN_DIR) / "checkroot", {root.path().string()}, {}, 60000);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  // And the machine prints.
  const Outcome printed = Print({"--platen", "Sleeve", Input("one.png")});
  ASSERT_EQ(printed.status, 0) << printed.err;
  const kq::testkit::ParsedStream stream = Stream(PrintedFile(printed.out));
  EXPECT_TRUE(stream.ok) << stream.error;
  EXPECT_TRUE(stream.hasEnd);
}

TEST_F(Kqprint, SeveralImagesPrintAsSeveralJobsEachOneWholeJob) {
  for (const char* name : {"one.png", "two.png", "three.png"})
    kq::testkit::WritePng(Input(name),
                          {40, 20, false, Solid(40, 20, {20, 20, 200}), std::nullopt, std::nullopt, std::nullopt});
  const Outcome r = Print({"--platen", "Sleeve", Input("one.png"), Input("two.png"), Input("three.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto jobs = kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput");
  ASSERT_EQ(jobs.size(), 3u);
  std::set<std::string> files;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(jobs[i].document, kq::host::Utf8ToWide(std::vector<std::string>{"one.png", "two.png", "three.png"}[i]));
    EXPECT_EQ(jobs[i].delivery, "file");
    files.insert(jobs[i].deliveryTarget);
    const kq::testkit::ParsedStream s = Stream(jobs[i].deliveryTarget);
    EXPECT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(s.hasEnd);
    EXPECT_FALSE(Rasters(s).empty()) << "each job holds its own page";
    EXPECT_EQ(jobs[i].size, fs::file_size(jobs[i].deliveryTarget));
  }
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
  // The print files are the jobs' one copy: a printed job leaves no spool file behind, so a day
  // of photographs does not fill the disk.
  EXPECT_TRUE(fs::is_empty(root.path() / "spooler" / "jobs"));
}

TEST_F(Kqprint, AnImageThatCannotPrintStopsTheBatchBeforeAnyJob) {
  kq::testkit::WritePng(Input("good.png"),
                        {40, 20, false, Solid(40, 20, {20, 20, 200}), std::nullopt, std::nullopt, std::nullopt});
  const Outcome r = Print({Input("good.png"), Input("missing.png")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kqprint: cannot read " + Input("missing.png") + ": there is no such file\n");
  EXPECT_TRUE(kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput").empty());
}

TEST_F(Kqprint, TheDriversMessageIsShownOnTheTerminalAndTheUnfinishedJobGoesNowhere) {
  // A trans file of the width of the 7x8 Youth (4,200 pixels) whose first row record is
  // broken: the driver's mask reader fails the first band.
  std::string trans("\x23\x23\0\0\0\0\0\x08\x10\x68\x01\x04\0\0\0\0", 16);
  trans += std::string(16, '\x55');
  std::ofstream(Input("broken.qdtr"), std::ios::binary) << trans;
  const Outcome r = Print({"--platen", "7x8 Youth", "--trans-file", Input("broken.qdtr")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kqprint: the driver reports: Internal Error(-855)\n"
            "kqprint: the test chart was not printed: the driver did not finish the job (the driver's message is "
            "above); nothing was sent to the queue's port\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(OutputFiles().empty());
  const auto jobs = kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].delivery, "");
  EXPECT_FALSE(jobs[0].inQueue) << "cancelled";
}

TEST_F(Kqprint, ATransFileMadeOfOneImageMasksALaterJob) {
  // The mask: a black square on the white page (where a mask is white, 255, a later job prints
  // in full).
  kq::testkit::PngPicture mask{100, 100, false, Solid(100, 100, {0, 0, 0}), std::nullopt, std::nullopt, std::nullopt};
  kq::testkit::WritePng(Input("mask.png"), mask);
  const Outcome made = Print({"--platen", "7x8 Youth", "--make-trans-file", Input("mask.png")});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(made.out.rfind("Made the trans file of ", 0), 0u) << made.out;
  const std::string trans = PrintedFileOf(made.out);
  const std::string bytes = ReadAll(trans);
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x23\x23\0\0\0\0\0\x08\x10\x68", 10)) << "a trans file 4,200 wide";

  const Outcome used = Print({"--platen", "7x8 Youth", "--trans-file", trans, Input("mask.png")});
  ASSERT_EQ(used.status, 0) << used.err;
  EXPECT_TRUE(Stream(PrintedFile(used.out)).ok);
  const Outcome wrongPlaten = Print({"--platen", "Sleeve", "--trans-file", trans, Input("mask.png")});
  EXPECT_EQ(wrongPlaten.status, 2);
  EXPECT_EQ(wrongPlaten.err, "kqprint: --trans-file " + trans +
                                 ": it was made for a page 4200 pixels wide, and the platen Sleeve is 2400 wide\n");
}

TEST_F(Kqprint, HelpListsEveryOptionWithItsValuesAndTheInstalledChoices) {
  const Outcome r = Print({"--help"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* option : {"--width LENGTH",
                             "--height LENGTH",
                             "--ppi N",
                             "--fit",
                             "--position centre|top-left|X,Y",
                             "--platen NAME",
                             "--platen-height unspecified|A|B|C|D|E|F|G|H",
                             "--ink color+white|white-only|color-only|black-only",
                             "--polytint on|off",
                             "--white-ink-version 0|1",
                             "--color-mode vibrant|natural",
                             "--white-mode normal|eco",
                             "--resolution 1200x1200|1200x1200-hq|1200x900|1200x600",
                             "--highlight 1..13",
                             "--mask 1..5",
                             "--ink-volume 1..10",
                             "--double-printing 0..3",
                             "--two-layer-white on|off",
                             "--two-layer-interval 0..60",
                             "--white-color-pause on|off",
                             "--white-color-interval 0..60",
                             "--black-background on|off",
                             "--color-multi-pass on|off",
                             "--transparent-color off|NAME|R,G,B",
                             "--tolerance 0..50",
                             "--min-whiteness 0..6",
                             "--choke-width 0..10",
                             "--bleed-reduction on|off",
                             "--saturation 0..40",
                             "--brightness 0..40",
                             "--contrast 0..40",
                             "--cyan -5..5",
                             "--magenta -5..5",
                             "--yellow -5..5",
                             "--black -5..5",
                             "--green -5..5",
                             "--orange -5..5",
                             "--uni-directional on|off",
                             "--copies 1..999",
                             "--make-trans-file",
                             "--trans-file FILE",
                             "--printer ADDRESS[:PORT]",
                             "--queue NAME",
                             "--show-settings",
                             "--dialog",
                             "--help",
                             "10x12, 14x16, 16x18, 16x21, 7x8 Youth, Sleeve, Film A3",
                             "white, black, red, green, blue"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(r.out.find(option), std::string::npos);
  }
}

TEST_F(Kqprint, ShowSettingsShowsTheJobsSettingsAndPlacesAndPrintsNothing) {
  kq::testkit::WritePng(Input("small.png"),
                        {300, 150, false, Solid(300, 150, {0, 0, 0}), std::nullopt, std::nullopt, std::nullopt});
  const Outcome r = Print({"--show-settings", "--ink", "color-only", "--ink-volume", "8", "--platen", "Sleeve",
                           "--position", "top-left", Input("small.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Settings of the jobs on \"Veltrin KQV-6 Polytint PLVM FileOutput\":\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  --ink-volume             8\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  --platen                 Sleeve\n"), std::string::npos) << r.out;
  // 300 x 150 pixels at 300 ppi: 1 x 0.5 in.
  EXPECT_NE(r.out.find(Input("small.png") + ": 25.4 x 12.7 mm at 300 ppi, at the top left of Sleeve\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput").empty());
}

TEST_F(Kqprint, PrintingTwiceIntoARootWithAnEarlierJobFileKeepsEveryFile) {
  // A print-data file of an earlier job is already there under the first job's name.
  root.WriteFile("spooler/output/job-1.prn", "an earlier job");
  kq::testkit::WritePng(Input("one.png"),
                        {40, 20, false, Solid(40, 20, {20, 20, 200}), std::nullopt, std::nullopt, std::nullopt});
  const Outcome first = Print({"--platen", "Sleeve", Input("one.png")});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string firstFile = PrintedFile(first.out);
  ASSERT_FALSE(firstFile.empty()) << first.out;
  const std::string firstBytes = ReadAll(firstFile);
  const Outcome second = Print({"--platen", "Sleeve", Input("one.png")});
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string secondFile = PrintedFile(second.out);
  EXPECT_NE(secondFile, firstFile);
  EXPECT_EQ(ReadAll(root.path() / "spooler/output/job-1.prn"), "an earlier job");
  EXPECT_EQ(ReadAll(firstFile), firstBytes) << "the second job wrote over the first one's file";
  EXPECT_EQ(View(secondFile).code, 0);
  EXPECT_EQ(OutputFiles().size(), 3u);
}

TEST_F(Kqprint, ASpoolerStateCutShortByACrashFailsThePrintAndLeavesEveryFileAsItWas) {
  kq::testkit::WritePng(Input("one.png"),
                        {40, 20, false, Solid(40, 20, {20, 20, 200}), std::nullopt, std::nullopt, std::nullopt});
  const Outcome first = Print({"--platen", "Sleeve", Input("one.png")});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string printed = PrintedFile(first.out);
  const std::string printedBytes = ReadAll(printed);
  // The state file as a crash in the middle of its write would have left it.
  const std::string cut = R"({"queues": [ {"name": "KQV)";
  root.WriteFile("spooler/spooler.json", cut);
  fs::remove(root.path() / "spooler/spooler.json.journal");
  const Outcome second = Print({"--platen", "Sleeve", Input("one.png")});
  EXPECT_NE(second.status, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_NE(second.err.find("spooler.json"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("error 13"), std::string::npos) << second.err;
  EXPECT_EQ(ReadAll(root.path() / "spooler/spooler.json"), cut) << "the damaged state was written over";
  EXPECT_EQ(OutputFiles(), std::vector<fs::path>{fs::path(printed)});
  EXPECT_EQ(ReadAll(printed), printedBytes);
}

TEST_F(Kqprint, TheDriversSettingsPageNeedsADisplay) {
  // Neither a display nor the test driver's headless windows.
  const kq::testkit::ProgramResult r =
      kq::testkit::RunProgram(fs::path(KQ_BIN_DIR) / "kqprint", {"--dialog"}, {"KQ_HOST_ROOT=" + root.path().string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("kqprint: --dialog needs a display to show the driver's settings on: ", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput").empty());
}

}  // namespace
