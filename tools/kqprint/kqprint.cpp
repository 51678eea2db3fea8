// kqprint [IMAGE.png]: prints one page through the driver into a print-data file.
//
// On first use it lays out a host root (KQ_HOST_ROOT, else "printroot" beside the build's bin
// folder) with the driver installed; then it places the image (or a test chart it draws) on
// the platen, prints it through the driver host on the queue of the file-output port and names
// the print-data file the port wrote.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host.h"
#include "platform/spooler.h"
#include "platform/unidrv.h"
#include "testkit/driver_install.h"

namespace fs = std::filesystem;

namespace {

fs::path ProgramFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

// A test chart: colour bars, grey and colour ramps, and a white square on black.
kq::unidrv::PageImage TestChart() {
  kq::unidrv::PageImage page;
  page.width = 1200;
  page.height = 900;
  page.rgb.assign(static_cast<std::size_t>(page.width) * page.height * 3, 255);
  const std::uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                   {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      std::uint8_t* p = &page.rgb[(static_cast<std::size_t>(y) * page.width + x) * 3];
      if (y < 300) {
        const auto* c = bars[x * 8 / page.width];
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
      } else if (y < 450) {
        const auto v = static_cast<std::uint8_t>(x * 255 / (page.width - 1));
        p[0] = p[1] = p[2] = v;
      } else if (y < 600) {
        p[0] = static_cast<std::uint8_t>(x * 255 / (page.width - 1));
        p[1] = static_cast<std::uint8_t>((y - 450) * 255 / 149);
        p[2] = static_cast<std::uint8_t>(255 - p[0]);
      } else {
        const bool inner = x >= 450 && x < 750 && y >= 650 && y < 850;
        const std::uint8_t v = inner ? 255 : 0;
        p[0] = p[1] = p[2] = v;
      }
    }
  }
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
    std::fprintf(stderr, "usage: kqprint [image.png]\n");
    return 2;
  }
  const fs::path bin = ProgramFolder();
  if (!std::getenv("KQ_HOST_ROOT")) kq::host::SetRoot(bin.parent_path() / "printroot");
  std::string error;
  if (!kq::testkit::InstallDriver(bin, &error)) {
    std::fprintf(stderr, "kqprint: %s\n", error.c_str());
    return 1;
  }

  kq::unidrv::JobScript script;
  script.queue = kq::testkit::kDriverQueueName;
  kq::unidrv::PageImage image;
  if (argc == 2) {
    if (!kq::unidrv::LoadPng(argv[1], image, &error)) {
      std::fprintf(stderr, "kqprint: cannot read %s: %s\n", argv[1], error.c_str());
      return 1;
    }
    script.document = kq::host::Utf8ToWide(fs::path(argv[1]).filename().string());
  } else {
    image = TestChart();
    script.document = u"Test chart";
  }
  script.pages = {image};
  script.bandHeight = 128;

  const kq::unidrv::JobResult result =
      kq::unidrv::RunJob({kq::testkit::kRenderPluginPath, kq::testkit::kRenderPluginClass}, script);
  int failedBands = 0;
  for (HRESULT hr : result.bandResults)
    if (FAILED(hr)) ++failedBands;
  if (FAILED(result.hr)) {
    std::fprintf(stderr, "kqprint: the driver host failed (0x%08X)\n", static_cast<unsigned>(result.hr));
    return 1;
  }
  if (failedBands) {
    std::fprintf(stderr, "kqprint: the driver failed %d of %zu bands\n", failedBands, result.bandResults.size());
    return 1;
  }
  for (const auto& job : kq::spooler::Jobs(kq::testkit::kDriverQueueName)) {
    if (job.id != result.jobId) continue;
    if (job.delivery != "file") {
      std::fprintf(stderr, "kqprint: the job did not reach its port (error %u)\n", job.deliveryError);
      return 1;
    }
    std::printf("Printed %d x %d pixels: %s (%llu bytes)\n", image.width, image.height, job.deliveryTarget.c_str(),
                static_cast<unsigned long long>(job.size));
    return 0;
  }
  std::fprintf(stderr, "kqprint: no job was written\n");
  return 1;
}
