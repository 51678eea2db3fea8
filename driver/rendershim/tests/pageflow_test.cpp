// The rendering plug-in on the driver host, over the scripted stand-in of rastercore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "driver/devmode.h"
#include "fake_rastercore.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "platform/unidrv.h"
#include "rendershim.h"
#include "testkit/hostroot.h"
#include "testkit/platen_table.h"
#include "testkit/spooled.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);

namespace {

namespace fs = std::filesystem;
using kq::driver::OemPrivateDevmode;
using kq::unidrv::JobResult;
using kq::unidrv::JobScript;
using kq::unidrv::PageImage;

// Pixels are stored row by row as R, G, B with no padding between rows, so row y starts at y *
// width * 3; ABlankBandReachesRastercoreWithoutBits counts on that.
PageImage Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  PageImage image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < width * height; ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
  return image;
}

class PageFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    kq::testkit::WritePlatenTable(root.DriverFolder());
    ASSERT_TRUE(kq::spooler::AddPort({u"KQV6PLVMFPort", kq::spooler::PortKind::File}));
    ASSERT_TRUE(kq::spooler::AddQueue({.name = u"KQV-6 PLVM",
                                       .driver = u"KQV-6 PLVM",
                                       .port = u"KQV6PLVMFPort",
                                       .attributes = kq::testkit::kKeepsPrintedJobs}));
    // An older system shows the messages in a recorded box.
    kq::host::SetOsVersion({5, 1, 2600});
    kq::ui::ClearMessageBoxLog();
  }
  void TearDown() override { kq::ui::ClearMessageBoxLog(); }

  JobScript Script() const {
    JobScript s;
    s.queue = u"KQV-6 PLVM";
    s.pages = {Solid(64, 40, 200, 30, 30)};
    // 40 rows in bands of 16 make three bands, the last one of 8 rows; the expected call lists and
    // ThreeBandJob rest on this.
    s.bandHeight = 16;
    return s;
  }
  JobResult Run(const JobScript& s) {
    return kq::unidrv::RunJob({u"", kq::rendershim::CLSID_OEMRENDER, DllGetClassObject}, s);
  }
  std::string Bytes(const JobResult& r) { return kq::spooler::JobBytes(r.jobId); }
  // Returns the boxes shown since the last ClearMessageBoxLog and does not clear them. Caption and
  // type are checked for each on the way, so a wrong box fails the test even where only its text
  // is compared.
  std::vector<std::u16string> Messages() {
    std::vector<std::u16string> texts;
    for (const auto& box : kq::ui::MessageBoxLog()) {
      EXPECT_EQ(box.caption, u"KQV-6 Polytint PLVM");
      EXPECT_EQ(box.type, 0x1000u | 0x10u);
      texts.push_back(box.text);
    }
    return texts;
  }
  fs::path TempFolder() const { return root.path() / "Users/user/AppData/Local/Veltrin"; }
  std::size_t TempFiles() const {
    // With the error code, a missing folder or a file in its place counts as no files instead of
    // throwing, since a page that fails early may never have made the folder.
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(TempFolder(), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }

  kq::testkit::TempHostRoot root;
};

// The job of one page of three bands as the stand-in writes it: its start, the summary, the
// three temporary streams appended in order, the end; every record padded to 4 bytes.
std::string ThreeBandJob() {
  std::string rows;
  for (int i = 0; i < 3; ++i) rows += "ROWS";
  // The lengths are given because the literals contain zero bytes: without them the first would
  // end after 5 characters. 5, 7 and 3 bytes are padded to 8, 8 and 4, each of the three streams
  // holds 3 x 4 bytes, and the job comes to 8 + 8 + 36 + 4 = 56.
  return std::string("START\0\0\0", 8) + std::string("SUMMARY\0", 8) + rows + rows + rows + std::string("END\0", 4);
}

TEST_F(PageFlow, OnePageInTheHostsOrderBecomesOneCompleteJob) {
  const JobResult r = Run(Script());
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_TRUE(r.pluginSpools) << "the plug-in answers the WritePrinter probe";
  // Each hooked page call, such as DrvStartPage, is followed by its host: line, the host's own
  // function being reached after the plug-in's. Each ImageProcessing(first row, rows) stands
  // before the DrvNextBand that ends its band.
  const std::vector<std::string> expected = {"PublishDriverInterface",
                                             "GetInfo(1)",
                                             "GetInfo(3)",
                                             "DevMode(1)",
                                             "DevMode(2)",
                                             "EnableDriver",
                                             "EnablePDEV",
                                             "WritePrinter(probe)",
                                             "DrvStartDoc",
                                             "host:DrvStartDoc",
                                             "CommandCallback(10)",
                                             "CommandCallback(100)",
                                             "CommandCallback(203)",
                                             "DrvStartPage",
                                             "host:DrvStartPage",
                                             "DrvStartBanding",
                                             "host:DrvStartBanding",
                                             "ImageProcessing(0,16)",
                                             "DrvNextBand",
                                             "host:DrvNextBand",
                                             "ImageProcessing(16,16)",
                                             "DrvNextBand",
                                             "host:DrvNextBand",
                                             "ImageProcessing(32,8)",
                                             "DrvNextBand",
                                             "host:DrvNextBand",
                                             "DrvSendPage",
                                             "host:DrvSendPage",
                                             "CommandCallback(21)",
                                             "DrvEndDoc",
                                             "host:DrvEndDoc",
                                             "CommandCallback(11)",
                                             "DisablePDEV",
                                             "DisableDriver",
                                             "Release"};
  EXPECT_EQ(r.calls, expected);
  EXPECT_EQ(fake::Get().calls, (std::vector<std::string>{"Open", "Band", "Band", "Band", "EndPage", "Close"}));
  EXPECT_EQ(fake::Get().bandY, (std::vector<std::int32_t>{0, 16, 32}));
  for (std::size_t i = 0; i < r.bandResults.size(); ++i) {
    EXPECT_EQ(r.bandResults[i], S_OK);
    // The 1 is a flag in a pointer's place, not an address to read from; a failed band leaves
    // nullptr there instead.
    EXPECT_EQ(r.bandBitmaps[i], reinterpret_cast<BYTE*>(1)) << "the band is consumed";
  }
  EXPECT_EQ(Bytes(r), ThreeBandJob());
  EXPECT_EQ(TempFiles(), 0u) << "the temporary files are appended and deleted";
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(r.graphicsCaps & 0x02000000u, 0x02000000u) << "the plug-in asks for colour management";
}

TEST_F(PageFlow, APageDisabledBeforeItsEndLeavesNoTemporaryFilesAndNoEnd) {
  JobScript s = Script();
  s.faults.omitPageEnd = true;
  const JobResult r = Run(s);
  EXPECT_EQ(fake::Get().calls, (std::vector<std::string>{"Open", "Band", "Band", "Band", "Close"}));
  EXPECT_EQ(Bytes(r), std::string("START\0\0\0", 8)) << "nothing after the page start reached the spool stream";
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(PageFlow, TheParameterBlocksComeFromTheJobsSettings) {
  JobScript s = Script();
  s.copies = 3;
  s.platenCommand = 200;
  // Longer than the 128 characters the name field holds. The cut name fills the field with no room
  // for a terminator, so below it is read by its size and not as a C string.
  s.document = std::u16string(200, u'D');
  Run(s);
  const fake::State& f = fake::Get();
  EXPECT_EQ(f.platen.Copies, 3);
  EXPECT_STREQ(f.platen.PlatenName, "10x12");
  EXPECT_EQ(f.platen.PlatenWidth, 6000);
  EXPECT_EQ(std::string(f.platen.DocumentName, sizeof f.platen.DocumentName), std::string(128, 'D'));
  EXPECT_EQ(f.width, 64);
  EXPECT_EQ(f.image.OutputLayout, 1) << "the queue prints to the file-output port";
  EXPECT_EQ(f.image.ResolutionXCode, 3);
  EXPECT_NE(std::string(f.image.ColourLutPath).find("KQV6PTN_WCMYK.qdl"), std::string::npos);
  EXPECT_NE(std::string(f.image.CalibrationTablePath).find("KQV6PTC_HR_PT.qdc"), std::string::npos);
}

TEST_F(PageFlow, TheApplicationsPartIsMergedIntoTheJobsSettings) {
  JobScript s = Script();
  // The part is raw bytes, as an application would carry it: defaults first, then the two fields
  // under test. The resolution must survive the merge, while filePort is set again from the
  // queue's port.
  std::vector<std::uint8_t> part(sizeof(OemPrivateDevmode));
  auto* dm = reinterpret_cast<OemPrivateDevmode*>(part.data());
  kq::driver::SetDevmodeDefaults(dm);
  dm->resolution = 3;  // 1200 x 600
  dm->filePort = 0;    // whatever the application kept, the queue decides
  s.privatePart = part;
  const JobResult r = Run(s);
  const auto* merged = reinterpret_cast<const OemPrivateDevmode*>(r.privatePart.data());
  EXPECT_EQ(merged->resolution, 3);
  EXPECT_EQ(merged->filePort, 1);
  EXPECT_EQ(fake::Get().image.ResolutionXCode, 3);
  EXPECT_EQ(fake::Get().image.ResolutionYCode, 0);
}

TEST_F(PageFlow, PlatenCommandsBelow200ChangeNothing) {
  JobScript s = Script();
  // The highest command that is still ignored; 200 already selects a platen, as the test of the
  // parameter blocks above shows with 10x12.
  s.platenCommand = 199;
  Run(s);
  EXPECT_STREQ(fake::Get().platen.PlatenName, "16x21") << "the built-in platen stays";
  EXPECT_EQ(fake::Get().platen.PlatenOffsetY, -591);
}

TEST_F(PageFlow, LaterPagesOfTheDeviceContextAreDiscarded) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "with ResetPDEV between the pages" : "on one PDEV");
    fake::Reset();
    JobScript s = Script();
    s.pages = {Solid(64, 40, 200, 30, 30), Solid(64, 40, 30, 200, 30)};
    s.resetPdevBetweenPages = reset;
    const JobResult r = Run(s);
    EXPECT_EQ(fake::Get().calls, (std::vector<std::string>{"Open", "Band", "Band", "Band", "EndPage", "Close"}));
    // The bands of both pages are delivered, six in all, and each is answered with S_OK, but
    // rastercore is opened only once and the job holds the records of one page.
    ASSERT_EQ(r.bandResults.size(), 6u);
    for (HRESULT hr : r.bandResults) EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Bytes(r), ThreeBandJob());
  }
}

TEST_F(PageFlow, EachDeviceContextPrintsItsPageAsAJobOfItsOwn) {
  JobScript s = Script();
  s.pages = {Solid(64, 40, 200, 30, 30), Solid(64, 40, 30, 200, 30)};
  s.newDcPerPage = true;
  const JobResult r = Run(s);
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(fake::Get().calls, (std::vector<std::string>{"Open", "Band", "Band", "Band", "EndPage", "Close", "Open",
                                                         "Band", "Band", "Band", "EndPage", "Close"}));
  ASSERT_EQ(r.bandResults.size(), 6u);
  for (HRESULT hr : r.bandResults) EXPECT_EQ(hr, S_OK);
  ASSERT_EQ(r.jobIds.size(), 2u);
  EXPECT_NE(r.jobIds[0], r.jobIds[1]);
  for (DWORD id : r.jobIds) EXPECT_EQ(kq::spooler::JobBytes(id), ThreeBandJob());
  int enabled = 0, disabled = 0;
  for (const std::string& call : r.calls) {
    enabled += call == "EnablePDEV";
    disabled += call == "DisablePDEV";
  }
  EXPECT_EQ(enabled, 2);
  EXPECT_EQ(disabled, 2);
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(PageFlow, ABlankBandReachesRastercoreWithoutBits) {
  JobScript s = Script();
  PageImage page = Solid(64, 40, 255, 255, 255);
  // White stays in rows 0 to 15, which is the first band; bytes 3072 to 7679, rows 16 to 39, turn
  // black. A band with nothing but white is passed on with a null pointer for its bits.
  for (int i = 16 * 64 * 3; i < 40 * 64 * 3; ++i) page.rgb[i] = 0;
  s.pages = {page};
  Run(s);
  EXPECT_EQ(fake::Get().nullBits, (std::vector<bool>{true, false, false}));
}

TEST_F(PageFlow, ADrawnPageIsAskedForBandByBandAndATransparentOneGoesThroughTheAlphaCall) {
  struct Drawn {
    int top, rows;
    std::size_t stride;
    bool blankFirst;  // the bytes the host handed over were the blank page's
  };
  const struct {
    const char* name;
    bool rgba;
    int width;
    int hostWidth;  // 24-bit rows are widened to whole DWORDs
    const char* bandCall;
  } cases[] = {{"24-bit", false, 6, 8, "Band"}, {"32-bit with alpha", true, 6, 6, "BandRGBA"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::Reset();
    const std::size_t pixel = c.rgba ? 4 : 3;
    // Blank is fully transparent for a page with alpha and white for one without.
    const std::uint8_t blank = c.rgba ? 0x00 : 0xFF;
    std::vector<Drawn> drawn;
    kq::unidrv::DrawnPage page;
    page.width = c.width;
    page.height = 40;
    page.rgba = c.rgba;
    // Rows 0-15 stay blank; from row 16 on every pixel is (row, column, 7, 255).
    page.draw = [&](int top, int rows, std::uint8_t* bits, std::size_t stride) {
      // The check for blank bytes has to come before the loop draws into the same buffer.
      drawn.push_back({top, rows, stride, std::all_of(bits, bits + rows * stride, [&](auto b) { return b == blank; })});
      for (int r = 0; r < rows; ++r) {
        if (top + r < 16) continue;
        for (int x = 0; x < c.width; ++x) {
          // bits starts at the band's first row, so rows are addressed by r, while the value drawn
          // is the page row top + r.
          std::uint8_t* p = bits + static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(x) * pixel;
          p[0] = static_cast<std::uint8_t>(top + r);
          p[1] = static_cast<std::uint8_t>(x);
          p[2] = 7;
          if (c.rgba) p[3] = 255;
        }
      }
    };
    std::vector<std::vector<int>> done;
    JobScript s = Script();
    s.pages.clear();
    s.drawnPages = {page};
    s.bandDone = [&](std::size_t index, int rowsDone, int rows, HRESULT band) {
      done.push_back({static_cast<int>(index), rowsDone, rows, static_cast<int>(band)});
    };
    const JobResult r = Run(s);
    ASSERT_EQ(r.hr, S_OK);

    // 6 pixels of 3 bytes widen to 8, a row of 24 bytes; with alpha, 6 x 4 is 24 bytes as it
    // stands. The stride is thus 24 in both cases, while the width reported to rastercore differs.
    const std::size_t stride = static_cast<std::size_t>(c.hostWidth) * pixel;
    ASSERT_EQ(drawn.size(), 3u);
    const Drawn expected[] = {{0, 16, stride, true}, {16, 16, stride, true}, {32, 8, stride, true}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(drawn[i].top, expected[i].top);
      EXPECT_EQ(drawn[i].rows, expected[i].rows);
      EXPECT_EQ(drawn[i].stride, expected[i].stride);
      EXPECT_TRUE(drawn[i].blankFirst);
    }
    EXPECT_EQ(done, (std::vector<std::vector<int>>{{0, 16, 40, S_OK}, {0, 32, 40, S_OK}, {0, 40, 40, S_OK}}));
    EXPECT_EQ(fake::Get().calls,
              (std::vector<std::string>{"Open", c.bandCall, c.bandCall, c.bandCall, "EndPage", "Close"}));
    EXPECT_EQ(fake::Get().nullBits, (std::vector<bool>{true, false, false})) << "the blank band has no bits";
    ASSERT_EQ(fake::Get().bands.size(), 3u);
    const auto& second = fake::Get().bands[1];
    EXPECT_EQ(second.width, c.hostWidth);
    EXPECT_EQ(second.rows, 16);
    EXPECT_EQ(second.bitCount, c.rgba ? 32 : 24);
    ASSERT_EQ(second.bytes.size(), 16 * stride);
    // Row 20, column 5 as drawn; a widened row's extra pixels stay white.
    const std::uint8_t* p = second.bytes.data() + 4 * stride + 5 * pixel;
    // Page row 20 is row 4 of the second band, which starts at 16: byte 4 x 24 + 5 x 3 = 111
    // without alpha, 4 x 24 + 5 x 4 = 116 with it.
    EXPECT_EQ(p[0], 20);
    EXPECT_EQ(p[1], 5);
    EXPECT_EQ(p[2], 7);
    if (c.rgba) {
      EXPECT_EQ(p[3], 255);
    } else {
      // Column 6 is the first pixel past the page's own width of 6; the byte is 4 x 24 + 18 = 114.
      EXPECT_EQ(second.bytes[(4 * stride) + (6 * pixel)], 0xFF);
    }
  }
}

TEST_F(PageFlow, AnApplicationThatAbandonsTheDocumentLeavesNoJobForThePort) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "abandoned");
    fake::Reset();
    JobScript s = Script();
    // By the application's end of the document the driver has flushed the job's last bytes.
    std::string spooledAtEnd;
    // Runs while the job still exists, so its bytes can be read here even when false is returned
    // and the job is then thrown away.
    s.endDocument = [&](DWORD jobId) {
      spooledAtEnd = kq::spooler::JobBytes(jobId);
      return keep;
    };
    const JobResult r = Run(s);
    EXPECT_EQ(spooledAtEnd, ThreeBandJob());
    EXPECT_EQ(r.abandoned, !keep);
    const auto jobs = kq::spooler::Jobs(u"KQV-6 PLVM");
    ASSERT_FALSE(jobs.empty());
    EXPECT_FALSE(jobs.back().inQueue);
    EXPECT_EQ(jobs.back().delivery, keep ? "file" : "");
    EXPECT_EQ(spooledAtEnd, ThreeBandJob()) << "the driver wrote the whole job either way";
    EXPECT_EQ(Bytes(r), keep ? ThreeBandJob() : "") << "an abandoned job's spool file goes with it";
  }
}

TEST_F(PageFlow, AFailedPageStartFailsEveryBandAndShowsOneMessage) {
  struct Case {
    const char* name;
    std::function<void(JobScript&)> change;
    std::u16string message;
  } cases[] = {
      {"copies reported as 0", [](JobScript& s) { s.copies = 0; }, u"Internal Error(-2)"},
      {"copies not reported", [](JobScript& s) { s.faults.standardVariable = true; }, u"Internal Error(-1)"},
      {"platen table missing", [this](JobScript&) { fs::remove(root.DriverFolder() / "KQV6PT.qdpi"); },
       u"Some of Printer Driver files are missing.\nPlease reinstall.(-5)"},
      {"open fails", [](JobScript&) { fake::Get().script.openStatus = -26; }, u"Internal Error(-26)"},
      {"platen table missing, making a trans file",
       [this](JobScript& s) {
         fs::remove(root.DriverFolder() / "KQV6PT.qdpi");
         // editPart gets the raw bytes of the job's settings; outputMode 1 asks for a trans file,
         // and a failed page start has to give the same message there as in a normal print.
         s.editPart = [](std::vector<std::uint8_t>& part) {
           reinterpret_cast<OemPrivateDevmode*>(part.data())->outputMode = 1;
         };
       },
       u"Some of Printer Driver files are missing.\nPlease reinstall.(-5)"},
      {"print mode not for a file, making a trans file",
       [](JobScript& s) {
         fake::Get().script.openStatus = -27;
         s.editPart = [](std::vector<std::uint8_t>& part) {
           reinterpret_cast<OemPrivateDevmode*>(part.data())->outputMode = 1;
         };
       },
       u"Internal Error(-27)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::Reset();
    kq::testkit::WritePlatenTable(root.DriverFolder());
    kq::ui::ClearMessageBoxLog();
    JobScript s = Script();
    c.change(s);
    const JobResult r = Run(s);
    ASSERT_EQ(r.bandResults.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(r.bandResults[i], E_FAIL);
      EXPECT_EQ(r.bandBitmaps[i], nullptr);
    }
    EXPECT_EQ(Messages(), std::vector<std::u16string>{c.message}) << "one message for the page, not one per band";
    EXPECT_EQ(TempFiles(), 0u);
  }
}

TEST_F(PageFlow, OutputModeTwoWithoutItsTransFileFailsBeforeAnythingOpens) {
  JobScript s = Script();
  s.editPart = [](std::vector<std::uint8_t>& part) {
    auto* dm = reinterpret_cast<OemPrivateDevmode*>(part.data());
    dm->outputMode = 2;
    // A path with no file behind it. The check comes before rastercore is opened, so no Open is
    // recorded, yet the page end still calls EndPage.
    std::strcpy(dm->transFilePath, "C:\\nothing\\here.qdtr");
  };
  const JobResult r = Run(s);
  EXPECT_EQ(fake::Get().calls, std::vector<std::string>{"EndPage"})
      << "nothing was opened; the page end finds no handle";
  for (HRESULT hr : r.bandResults) EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"QDTR file is not found.(-496)"});
}

TEST_F(PageFlow, OutputModeOneSendsEveryBandToTheTransFileWriter) {
  JobScript s = Script();
  s.editPart = [](std::vector<std::uint8_t>& part) {
    reinterpret_cast<OemPrivateDevmode*>(part.data())->outputMode = 1;
  };
  Run(s);
  // TransBand takes the place of Band between TransOpen and TransClose; Open and Close still frame
  // the page. OutputLayout is 0 although the port is a file port, so the mode outweighs the port.
  EXPECT_EQ(fake::Get().calls, (std::vector<std::string>{"Open", "TransOpen", "TransBand", "TransBand", "TransBand",
                                                         "TransClose", "EndPage", "Close"}));
  EXPECT_EQ(fake::Get().image.OutputLayout, 0);
}

TEST_F(PageFlow, ASpoolFailureAtThePageEndIsShownAsASpoolerError) {
  JobScript s = Script();
  s.faults.spoolWriteAfter = 1;  // the page start's record passes, the summary does not
  Run(s);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Spooler Error(-401)"});
  EXPECT_EQ(TempFiles(), 0u) << "the page end deletes what was not copied";
}

TEST_F(PageFlow, TheHostSpoolsDirectlyWhenItLeavesOutTheProbe) {
  JobScript s = Script();
  // Without the probe pluginSpools stays false and the host writes the spool data itself; the job
  // must not differ by a byte between the two ways.
  s.faults.skipProbe = true;
  const JobResult r = Run(s);
  EXPECT_FALSE(r.pluginSpools);
  EXPECT_EQ(Bytes(r), ThreeBandJob());
}

TEST_F(PageFlow, ALostEndOfTheJobIsShownAsASpoolerError) {
  // The whole small job waits in the plug-in's buffer until the end of the document.
  kq::spooler::InjectFault(u"KQV-6 PLVM", kq::spooler::Fault::Write, ERROR_WRITE_FAULT);
  const JobResult r = Run(Script());
  // The bands succeed because their bytes are only buffered; the failure shows up once the buffer
  // is written out at the end.
  for (HRESULT hr : r.bandResults) EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Spooler Error(-401)"});
  kq::spooler::ClearFaults(u"KQV-6 PLVM");
}

TEST_F(PageFlow, AQueueThatTakesLessThanItIsGivenGetsTheWholeJob) {
  // The plug-in's buffer reaches the spooler at the job end in one block; the queue takes at
  // most 7 bytes a call.
  kq::spooler::LimitWrites(u"KQV-6 PLVM", 7);
  // 56 bytes at 7 a call take eight calls, each going on where the last one stopped.
  const JobResult r = Run(Script());
  ASSERT_TRUE(r.pluginSpools);
  for (HRESULT hr : r.bandResults) EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(Bytes(r), ThreeBandJob()) << "the rest of each block followed";
  EXPECT_TRUE(Messages().empty());

  // A queue that takes nothing fails the write: the user hears of it.
  kq::spooler::LimitWrites(u"KQV-6 PLVM", 0);
  // A call that takes nothing has to count as a failure: resending the rest would otherwise never
  // end.
  const JobResult none = Run(Script());
  EXPECT_EQ(Bytes(none), std::string());
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Spooler Error(-401)"});
  kq::spooler::ClearFaults(u"KQV-6 PLVM");
}

TEST_F(PageFlow, ABandFailureFailsTheBandWithRastercoresCode) {
  JobScript s = Script();
  // The negative code from rastercore's band call becomes E_FAIL for the host, and the code itself
  // reaches the user in the message. All three bands fail, but only one box appears.
  fake::Get().script.bandResult = -422;
  const JobResult r = Run(s);
  for (HRESULT hr : r.bandResults) EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Platen Size Error(-422)"});
}

TEST_F(PageFlow, ATemporaryFolderThatCannotBeMadeFailsThePageStart) {
  fs::create_directories(TempFolder().parent_path());
  { std::ofstream(TempFolder()) << "a file where the folder belongs"; }
  JobScript s = Script();
  Run(s);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"File open failed.(-4)"});
  // The check for an empty list comes first because front() on an empty vector is undefined; the
  // folder error has to stop the page before rastercore is opened.
  EXPECT_TRUE(fake::Get().calls.empty() || fake::Get().calls.front() != "Open");
}

}  // namespace
