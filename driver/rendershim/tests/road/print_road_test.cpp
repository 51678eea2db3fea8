// The whole printing road: a generated image through the driver host, the installed rendering
// plug-in and the real rastercore into a file-output queue, read back by the independent
// stream reader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/spooler.h"
#include "platform/unidrv.h"
#include "testkit/driver_install.h"
#include "testkit/hostroot.h"
#include "testkit/printstream.h"

namespace {

// Builds a page whose red grows from 0 at the left edge to 255 at the right, and whose green does
// the same from top to bottom. The divisors are width - 1 and height - 1, so both sizes must be at
// least 2. With height 96, row 1 gets green 255 / 95 = 2 and row 95 gets 255.
kq::unidrv::PageImage Gradient(int width, int height) {
  kq::unidrv::PageImage image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.rgb.insert(image.rgb.end(), {static_cast<std::uint8_t>(x * 255 / (width - 1)),
                                         static_cast<std::uint8_t>(y * 255 / (height - 1)), 40});
  return image;
}

// A file that cannot be opened yields an empty vector and no error, so callers have to compare the
// size with what they expect.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PrintRoad, AGeneratedImageBecomesOneCompleteJobInThePrintDataFile) {
  kq::testkit::TempHostRoot root;
  std::string error;
  ASSERT_TRUE(kq::testkit::InstallDriver(KQ_MODULE_DIR, &error)) << error;

  const kq::unidrv::PageImage image = Gradient(256, 96);
  kq::unidrv::PageImage png;
  // The job prints the reloaded page, not the generated one, so the round trip is checked first to
  // keep image file errors apart from printing errors.
  ASSERT_TRUE(kq::unidrv::SavePng(root.path() / "page.png", image));
  ASSERT_TRUE(kq::unidrv::LoadPng(root.path() / "page.png", png, &error)) << error;
  EXPECT_EQ(png.rgb, image.rgb) << "the page survives its PNG file";

  kq::unidrv::JobScript script;
  script.queue = kq::testkit::kDriverQueueName;
  script.document = u"Gradient";
  script.pages = {png};
  // 96 rows in bands of 32 make the three band results expected below.
  script.bandHeight = 32;
  const kq::unidrv::JobResult result =
      kq::unidrv::RunJob({kq::testkit::kRenderPluginPath, kq::testkit::kRenderPluginClass}, script);
  ASSERT_EQ(result.hr, S_OK);
  EXPECT_TRUE(result.pluginSpools);
  ASSERT_EQ(result.bandResults.size(), 3u);
  for (HRESULT hr : result.bandResults) EXPECT_EQ(hr, S_OK);

  const auto jobs = kq::spooler::Jobs(kq::testkit::kDriverQueueName);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].delivery, "file");
  const std::vector<std::uint8_t> bytes = ReadAll(jobs[0].deliveryTarget);
  // Ties the delivered file to the byte count reported for the job; a cut or missing file stops
  // the test before the stream is parsed.
  ASSERT_EQ(bytes.size(), result.spoolBytes);
  const kq::testkit::ParsedStream stream = kq::testkit::ReadPrintStream(bytes);
  EXPECT_TRUE(stream.ok) << stream.error;
  EXPECT_EQ(stream.leadIn, 2432u);
  EXPECT_TRUE(stream.hasEnd);
  EXPECT_EQ(stream.badChecksums, 0);
  EXPECT_EQ(bytes.size() % 4, 0u);

  // The temporary streams were appended and deleted.
  std::error_code ec;
  // The folder may be absent or empty. The error code overload keeps is_empty from throwing.
  const auto temp = root.path() / "Users/user/AppData/Local/Veltrin";
  EXPECT_TRUE(!std::filesystem::exists(temp) || std::filesystem::is_empty(temp, ec));
}

TEST(PrintRoad, TwoPagesOnTwoDeviceContextsBecomeTwoCompleteJobs) {
  kq::testkit::TempHostRoot root;
  std::string error;
  ASSERT_TRUE(kq::testkit::InstallDriver(KQ_MODULE_DIR, &error)) << error;

  kq::unidrv::JobScript script;
  script.queue = kq::testkit::kDriverQueueName;
  script.document = u"Two pages";
  // The page heights differ on purpose to the band count: 48 rows split into 32 + 16 and 64 rows
  // into 32 + 32, so each page gives two bands and the job four.
  script.pages = {Gradient(128, 48), Gradient(96, 64)};
  script.bandHeight = 32;
  // With this flag the test expects one spooler job per page, while RunJob still returns a single
  // result for both.
  script.newDcPerPage = true;
  const kq::unidrv::JobResult result =
      kq::unidrv::RunJob({kq::testkit::kRenderPluginPath, kq::testkit::kRenderPluginClass}, script);
  ASSERT_EQ(result.hr, S_OK);
  ASSERT_EQ(result.bandResults.size(), 4u) << "two bands a page";
  for (HRESULT hr : result.bandResults) EXPECT_EQ(hr, S_OK);

  const auto jobs = kq::spooler::Jobs(kq::testkit::kDriverQueueName);
  ASSERT_EQ(jobs.size(), 2u);
  // Were the targets equal, both passes of the loop would read the same file and one page could go
  // missing unnoticed.
  ASSERT_NE(jobs[0].deliveryTarget, jobs[1].deliveryTarget);
  std::size_t total = 0;
  for (const auto& job : jobs) {
    SCOPED_TRACE(job.deliveryTarget);
    const std::vector<std::uint8_t> bytes = ReadAll(job.deliveryTarget);
    total += bytes.size();
    const kq::testkit::ParsedStream stream = kq::testkit::ReadPrintStream(bytes);
    EXPECT_TRUE(stream.ok) << stream.error;
    EXPECT_EQ(stream.leadIn, 2432u);
    EXPECT_TRUE(stream.hasEnd);
    EXPECT_EQ(stream.badChecksums, 0);
    EXPECT_EQ(bytes.size() % 4, 0u);
  }
  // The reported byte count covers both jobs together, so it is compared with the sum and not with
  // either file.
  EXPECT_EQ(total, result.spoolBytes);
}

}  // namespace
