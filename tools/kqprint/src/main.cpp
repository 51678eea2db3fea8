// kqprint [OPTION]... [IMAGE]...: prints images (or the test chart) on the KQV-6 Polytint PLVM
// through its driver, one job per image. See --help and the README.
//
// On first use (and whenever the build's driver package changed) it installs the driver into
// the user's machine (KQ_HOST_ROOT, else the one every program of the user shares, in the XDG
// data folder) with the package's installer, pkgsetup; then it makes the job's settings through
// the UI plug-in, places each image on the platen and prints it through the driver host on the
// chosen queue, and names what the queue's port did with the job.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "destination.h"
#include "dialog.h"
#include "driver_ui.h"
#include "driversetup/driversetup.h"
#include "image.h"
#include "job.h"
#include "options.h"
#include "platform/host.h"
#include "settings.h"

namespace fs = std::filesystem;
using namespace kqprint;

namespace {

constexpr int kPrinted = 0, kJobFailed = 1, kRefused = 2;

void Say(const std::string& text) { std::fprintf(stderr, "kqprint: %s\n", text.c_str()); }

// The files a kqprint stages in the root's temporary folder carry its process id
// ("kqprint-<pid>-..."); those of a kqprint that was ended before it could remove them go at the
// next start. A running kqprint's files are never touched.
void RemoveLeftStagedFiles() {
  std::error_code ec;
  for (auto it = fs::directory_iterator(kq::host::Root() / "Temp", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    static const std::string kPrefix = "kqprint-";
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    const std::size_t end = name.find('-', kPrefix.size());
    const std::string digits = name.substr(kPrefix.size(), end == std::string::npos ? 0 : end - kPrefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(digits));
    std::error_code removed;
    if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) fs::remove(it->path(), removed);
  }
}

// A test chart at 300 ppi: colour bars, grey and colour ramps, and a white square on black.
LoadedImage TestChart() {
  LoadedImage page;
  page.width = 1200;
  page.height = 900;
  page.ppiX = page.ppiY = 300;
  page.pixels.assign(static_cast<std::size_t>(page.width) * page.height * 3, 255);
  const std::uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                   {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      std::uint8_t* p = &page.pixels[(static_cast<std::size_t>(y) * page.width + x) * 3];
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

// One image of the command line (or the test chart).
struct Item {
  std::string name;  // as given, or "the test chart"
  fs::path file;     // empty: the test chart
};

bool Load(const Item& item, LoadedImage& image, std::string& error) {
  if (item.file.empty()) {
    image = TestChart();
    return true;
  }
  return LoadImage(item.file, image, error);
}

std::string Millimetres(double pixels) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", PixelsToMm(pixels));
  return text;
}

std::string Ppi(double ppi) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::round(ppi * 10) / 10);
  return text;
}

// "406.4 x 508.0 mm at 300 ppi, centred on 16x21"
std::string Where(const Placement& p, const PlacementRequest& request, const std::string& platen) {
  std::string ppi = Ppi(p.ppiX) == Ppi(p.ppiY) ? Ppi(p.ppiX) : Ppi(p.ppiX) + " x " + Ppi(p.ppiY);
  std::string at;
  switch (request.position) {
    case Position::Centre: at = "centred on "; break;
    case Position::TopLeft: at = "at the top left of "; break;
    case Position::Offset: at = "at " + Millimetres(p.x) + " mm, " + Millimetres(p.y) + " mm on "; break;
  }
  return Millimetres(p.width) + " x " + Millimetres(p.height) + " mm at " + ppi + " ppi, " + at + platen;
}

// The trans file of output mode 2, reached by the driver as a file of the machine's root. A
// trans file begins with its header record (opcode 0, 8 bytes) whose first field is the width
// of the page it was made from.
class StagedTransFile {
 public:
  bool Stage(const std::string& given, int pageWidth, const std::string& platen, std::string& error) {
    std::ifstream in(given, std::ios::binary);
    if (!in) {
      error = "--trans-file " + given + ": the file cannot be read";
      return false;
    }
    std::uint8_t head[16] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    static constexpr std::uint8_t kHeader[] = {0x23, 0x23, 0, 0, 0, 0, 0, 8};
    if (in.gcount() != sizeof head || std::memcmp(head, kHeader, sizeof kHeader) != 0) {
      error = "--trans-file " + given + ": not a trans file (one made with --make-trans-file)";
      return false;
    }
    const int width = (head[8] << 8) | head[9];
    if (width != pageWidth) {
      error = "--trans-file " + given + ": it was made for a page " + std::to_string(width) +
              " pixels wide, and the platen " + platen + " is " + std::to_string(pageWidth) + " wide";
      return false;
    }
    const fs::path folder = kq::host::Root() / "Temp";
    std::error_code ec;
    fs::create_directories(folder, ec);
    staged_ = folder / ("kqprint-" + std::to_string(::getpid()) + "-trans.qdtr");
    fs::copy_file(given, staged_, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      error = "--trans-file " + given + ": cannot copy it for the driver: " + ec.message();
      staged_.clear();
      return false;
    }
    return true;
  }
  ~StagedTransFile() {
    std::error_code ec;
    if (!staged_.empty()) fs::remove(staged_, ec);
  }
  std::string WindowsPath() const { return kq::host::WideToUtf8(kq::host::WindowsPathOf(staged_)); }

 private:
  fs::path staged_;
};

// Band progress on a terminal: one line, rewritten, cleared at the end.
class Progress {
 public:
  explicit Progress(std::string name) : name_(std::move(name)), shown_(::isatty(STDERR_FILENO) == 1) {}
  ~Progress() { Clear(); }
  void Update(int rowsDone, int rows) {
    if (!shown_ || rows <= 0) return;
    const int percent = static_cast<int>(100LL * rowsDone / rows);
    if (percent == last_) return;
    last_ = percent;
    std::fprintf(stderr, "\rprinting %s: %3d%% (row %d of %d)", name_.c_str(), percent, rowsDone, rows);
    std::fflush(stderr);
    dirty_ = true;
  }
  void Clear() {
    if (!dirty_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    dirty_ = false;
  }

 private:
  std::string name_;
  bool shown_;
  bool dirty_ = false;
  int last_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  Request request;
  std::string error;
  if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), request, error)) {
    Say(error);
    return kRefused;
  }

  RemoveLeftStagedFiles();
  // The driver package the build made beside the bin folder, installed by its installer.
  if (!driversetup::InstallDriverPackage(driversetup::PackageOfThisProgram(), driversetup::InstallerWindows::kHeadless,
                                         error)) {
    Say(error);
    return kJobFailed;
  }
  const DriverTables tables = ReadDriverTables();
  if (request.help) {
    std::fputs(HelpText(tables).c_str(), stdout);
    return kPrinted;
  }

  std::u16string queue;
  if (!PrepareQueue(request.destination, queue, error)) {
    Say(error);
    return kRefused;
  }
  if (request.addPrinter) {
    std::printf("Added the printer at %s: the queue \"%s\" (kept in %s)\n", request.destination.target.c_str(),
                kq::host::WideToUtf8(queue).c_str(), kq::host::Root().c_str());
    return kPrinted;
  }
  kq::driver::OemPrivateDevmode defaults{};
  if (!DefaultPart(queue, defaults, error)) {
    Say(error);
    return kJobFailed;
  }
  kq::driver::OemPrivateDevmode chosen = defaults;
  JobSettings settings;
  if (!ApplySettings(request.settings, tables, chosen, settings, error)) {
    Say(error);
    return kRefused;
  }
  StagedTransFile trans;
  if (chosen.outputMode == 2) {
    if (!trans.Stage(settings.transFile, settings.platen.width, settings.platen.name, error)) {
      Say(error);
      return kRefused;
    }
    const std::string path = trans.WindowsPath();
    std::memset(chosen.transFilePath, 0, sizeof chosen.transFilePath);
    std::memcpy(chosen.transFilePath, path.c_str(), std::min(path.size(), sizeof chosen.transFilePath - 1));
  }
  kq::driver::OemPrivateDevmode part{};
  if (!MergedPart(queue, chosen, part, error)) {
    Say(error);
    return kJobFailed;
  }

  if (request.dialog) {
    switch (ChooseInDialog(queue, tables, part, settings, error)) {
      case DialogEnd::Ok: break;
      case DialogEnd::Cancel: Say(error); return kJobFailed;
      case DialogEnd::NoDisplay: Say(error); return kRefused;
      case DialogEnd::Failed: Say(error); return kJobFailed;
    }
  }

  std::vector<Item> items;
  for (const std::string& image : request.images) items.push_back({image, fs::path(image)});
  if (items.empty()) items.push_back({"the test chart", {}});

  // Every image is read and placed before the first job starts, so that a batch with an image
  // that cannot print prints none of them.
  ImagingSession imaging;
  if (!imaging.started()) {
    Say("the imaging library does not start");
    return kJobFailed;
  }
  const PlatenArea platen{settings.platen.name, settings.platen.width, settings.platen.length};
  std::vector<Placement> placements;
  bool refused = false;
  LoadedImage firstImage;  // the first job's image, read once
  for (const Item& item : items) {
    LoadedImage image;
    Placement placement;
    if (!Load(item, image, error)) {
      Say(error);
      refused = true;
    } else if (!Place(image.Size(), platen, request.placement, placement, error)) {
      Say(item.name + ": " + error);
      refused = true;
    }
    if (placements.empty()) firstImage = std::move(image);
    placements.push_back(placement);
  }
  if (refused) return kRefused;

  if (request.showSettings) {
    std::printf("Settings of the jobs on \"%s\":\n%s", kq::host::WideToUtf8(queue).c_str(),
                DescribeSettings(part, settings, tables).c_str());
    for (std::size_t i = 0; i < items.size(); ++i)
      std::printf("%s: %s\n", items[i].name.c_str(), Where(placements[i], request.placement, platen.name).c_str());
    return kPrinted;
  }

  int status = kPrinted;
  // The next job's image is read while a job prints (the driver's bands leave cores to spare).
  struct Read {
    LoadedImage image;
    bool ok = false;
    std::string error;
  };
  auto read = [&items](std::size_t index) {
    Read r;
    r.ok = Load(items[index], r.image, r.error);
    return r;
  };
  std::future<Read> ahead;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    LoadedImage image;
    if (i == 0) {
      image = std::exchange(firstImage, LoadedImage{});
    } else {
      Read r = ahead.get();
      if (!r.ok) {  // the file changed since it was read
        Say(r.error);
        status = kJobFailed;
        if (i + 1 < items.size()) ahead = std::async(std::launch::async, read, i + 1);
        continue;
      }
      image = std::move(r.image);
    }
    if (i + 1 < items.size()) ahead = std::async(std::launch::async, read, i + 1);
    // Transparency reaches the driver as 32-bit bands, except in the jobs of a trans file,
    // which take the page's colours.
    const bool rgba = image.alpha && part.outputMode == 0;
    PageDrawer drawer(image, placements[i], rgba);
    PageJob job;
    job.queue = queue;
    job.document = kq::host::Utf8ToWide(item.file.empty() ? "Test chart" : item.file.filename().string());
    job.part = part;
    job.settings = settings;
    job.page.width = platen.width;
    job.page.height = platen.length;
    job.page.rgba = rgba;
    job.page.draw = [&drawer](int top, int rows, std::uint8_t* bits, std::size_t stride) {
      drawer.Draw(top, rows, bits, stride);
    };
    Progress progress(item.name);
    const JobOutcome outcome = PrintPage(
        job, [&progress](int done, int rows) { progress.Update(done, rows); },
        [&progress](const std::string& text) {
          progress.Clear();
          Say("the driver reports: " + text);
        });
    progress.Clear();
    const std::string where = Where(placements[i], request.placement, platen.name);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(outcome.milliseconds) / 1000.0);
    if (!outcome.printed) {
      Say(item.name + " was not printed: " + outcome.failure);
      status = kJobFailed;
      continue;
    }
    const char* made = part.outputMode == 1 ? "Made the trans file of" : "Printed";
    if (outcome.delivery == "messenger")
      std::printf("%s %s (%s) in %s, saved through the messenger (%llu bytes)\n", made, item.name.c_str(),
                  where.c_str(), seconds, static_cast<unsigned long long>(outcome.bytes));
    else if (outcome.delivery == "file")
      std::printf("%s %s (%s) in %s: %s (%llu bytes)\n", made, item.name.c_str(), where.c_str(), seconds,
                  outcome.target.c_str(), static_cast<unsigned long long>(outcome.bytes));
    else if (outcome.delivery == "tcp")
      std::printf("Sent %s (%s) in %s to the printer at %s (%llu bytes)\n", item.name.c_str(), where.c_str(), seconds,
                  outcome.target.c_str(), static_cast<unsigned long long>(outcome.bytes));
    else
      std::printf("%s %s (%s) in %s on \"%s\" (%llu bytes)\n", made, item.name.c_str(), where.c_str(), seconds,
                  kq::host::WideToUtf8(queue).c_str(), static_cast<unsigned long long>(outcome.bytes));
    std::fflush(stdout);
  }
  return status;
}
