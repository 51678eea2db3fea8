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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "batch.h"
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

bool Load(const Item& item, LoadedImage& image, std::string& error, bool streamed = false) {
  if (item.file.empty()) {
    image = TestChart();
    return true;
  }
  return LoadImage(item.file, image, error, streamed);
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

// The error output of the command: its messages, and while jobs print one line of progress,
// rewritten and cleared, of the earliest job not yet told (the front).
class Terminal {
 public:
  Terminal() : shown_(::isatty(STDERR_FILENO) == 1) {}
  ~Terminal() { Clear(); }
  void Say(const std::string& text) {
    std::lock_guard lock(mutex_);
    ClearLocked();
    ::Say(text);
  }
  void Update(std::size_t job, const std::string& name, int rowsDone, int rows) {
    std::lock_guard lock(mutex_);
    if (!shown_ || rows <= 0 || job != front_) return;
    const int percent = static_cast<int>(100LL * rowsDone / rows);
    if (percent == last_) return;
    last_ = percent;
    std::fprintf(stderr, "\rprinting %s: %3d%% (row %d of %d)", name.c_str(), percent, rowsDone, rows);
    std::fflush(stderr);
    dirty_ = true;
  }
  // The jobs before `job` are told: its progress is shown from now on.
  void Front(std::size_t job) {
    std::lock_guard lock(mutex_);
    ClearLocked();
    front_ = job;
    last_ = -1;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    ClearLocked();
  }

 private:
  void ClearLocked() {
    if (!dirty_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    dirty_ = false;
  }

  std::mutex mutex_;
  bool shown_;
  bool dirty_ = false;
  int last_ = -1;
  std::size_t front_ = 0;
};

// The memory the system has for new work (MemAvailable), in MiB; 0 when it does not say.
std::size_t AvailableMiB() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::size_t kib = 0;
  while (meminfo >> key >> kib) {
    if (key == "MemAvailable:") return kib / 1024;
    meminfo.ignore(64, '\n');
  }
  return 0;
}

// Jobs printed side by side: a job's driver keeps about three cores busy on average (the colour
// stage's quarters, the halftone's channel pairs, the drawing of the next band, less the
// thread starts between bands), so a job for every three cores this process may use. Up to
// twice as many are under way (those done with their driver wait for their port), each holding
// its image and its page's rows, about 200 MiB: together they keep within half the memory
// available.
std::size_t JobsAtOnce(std::size_t jobs) {
  const std::size_t cores = kq::host::UsableProcessors();
  constexpr std::size_t kJobMiB = 200;
  const std::size_t available = AvailableMiB();
  const std::size_t byMemory = available ? available / 2 / (2 * kJobMiB) : jobs;
  return std::clamp<std::size_t>(std::min(cores / 3, byMemory), 1, std::max<std::size_t>(jobs, 1));
}

// An image of the command read and placed.
struct Checked {
  bool ok = false;
  std::string error;
  Placement placement;
  LoadedImage image;  // kept for the first jobs, which start at once
};

// Reads and places every image, `kept` at a time; the first `kept` images read are kept for
// their jobs. The one image of a command that prints it is `streamed`: its job starts while its
// rows are still being read, and is abandoned if they prove broken.
std::vector<Checked> CheckAll(const std::vector<Item>& items, const PlatenArea& platen, const PlacementRequest& request,
                              std::size_t kept, bool streamed) {
  std::vector<Checked> checked(items.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < items.size(); i = next++) {
      Checked& c = checked[i];
      if (!Load(items[i], c.image, c.error, streamed && items.size() == 1)) continue;
      if (!Place(c.image.Size(), platen, request, c.placement, c.error)) {
        c.error = items[i].name + ": " + c.error;
        continue;
      }
      c.ok = true;
      if (i >= kept) c.image = LoadedImage{};
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < std::min(kept, items.size()); ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return checked;
}

// What a job of the batch came to.
struct Printed {
  bool done = false;
  // The image could not be read again (the file changed since), or its rows, read while its job
  // ran, proved broken (`refused`, as an image found broken before any job starts).
  std::string readError;
  bool refused = false;
  JobOutcome outcome;
};

// Job i of the batch: its image (read again unless kept), drawn onto the page band by band
// through the driver.
Printed PrintItem(const Item& item, Checked& checked, const PageJob& common, SideBySide& batch, std::size_t i,
                  Terminal& terminal) {
  Printed printed;
  batch.Admit(i);
  LoadedImage image = std::exchange(checked.image, LoadedImage{});
  if (image.pixels.empty() && !Load(item, image, printed.readError)) {
    batch.Ended(i);
    return printed;
  }
  // Transparency reaches the driver as 32-bit bands, except in the jobs of a trans file,
  // which take the page's colours.
  const bool rgba = image.alpha && common.part.outputMode == 0;
  PageDrawer drawer(image, checked.placement, rgba);
  PageJob job = common;
  job.document = kq::host::Utf8ToWide(item.file.empty() ? "Test chart" : item.file.filename().string());
  job.page.rgba = rgba;
  job.page.draw = [&drawer](int top, int rows, std::uint8_t* bits, std::size_t stride) {
    drawer.Draw(top, rows, bits, stride);
  };
  if (image.reading) job.drawnWhole = [&image] { return image.reading->Failure().empty(); };
  printed.outcome = PrintPage(job, batch, i, [&](int done, int rows) { terminal.Update(i, item.name, done, rows); });
  if (image.reading) {
    printed.readError = image.reading->Failure();
    printed.refused = !printed.readError.empty();
  }
  return printed;
}

// Tells what became of a job; false when it was not printed.
bool Tell(const Item& item, const Printed& printed, const std::string& where, const kq::driver::OemPrivateDevmode& part,
          const std::u16string& queue, Terminal& terminal) {
  if (!printed.readError.empty()) {
    terminal.Say(printed.readError);
    return false;
  }
  const JobOutcome& outcome = printed.outcome;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(outcome.milliseconds) / 1000.0);
  if (!outcome.printed) {
    terminal.Say(item.name + " was not printed: " + outcome.failure);
    return false;
  }
  const char* made = part.outputMode == 1 ? "Made the trans file of" : "Printed";
  const auto bytes = static_cast<unsigned long long>(outcome.bytes);
  if (outcome.delivery == "messenger")
    std::printf("%s %s (%s) in %s, saved through the messenger (%llu bytes)\n", made, item.name.c_str(), where.c_str(),
                seconds, bytes);
  else if (outcome.delivery == "file")
    std::printf("%s %s (%s) in %s: %s (%llu bytes)\n", made, item.name.c_str(), where.c_str(), seconds,
                outcome.target.c_str(), bytes);
  else if (outcome.delivery == "tcp" || outcome.delivery == "usb")
    std::printf("Sent %s (%s) in %s to the printer %s %s (%llu bytes)\n", item.name.c_str(), where.c_str(), seconds,
                outcome.delivery == "tcp" ? "at" : "on the USB cable at", outcome.target.c_str(), bytes);
  else
    std::printf("%s %s (%s) in %s on \"%s\" (%llu bytes)\n", made, item.name.c_str(), where.c_str(), seconds,
                kq::host::WideToUtf8(queue).c_str(), bytes);
  std::fflush(stdout);
  return true;
}

// Prints the jobs side by side, `width` at a time, and tells what became of each in the
// command's order, as soon as its job and those before it have ended. kJobFailed when a job was
// not printed.
int PrintAll(const std::vector<Item>& items, std::vector<Checked>& checked, const PageJob& common, std::size_t width,
             const std::vector<std::string>& where) {
  Terminal terminal;
  SideBySide batch(items.size(), width,
                   [&terminal](const std::string& text) { terminal.Say("the driver reports: " + text); });
  std::vector<Printed> printed(items.size());
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  std::vector<std::thread> threads;
  threads.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    threads.emplace_back([&, i] {
      Printed result = PrintItem(items[i], checked[i], common, batch, i, terminal);
      std::lock_guard lock(doneMutex);
      printed[i] = std::move(result);
      printed[i].done = true;
      doneChanged.notify_all();
    });
  int status = kPrinted;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return printed[i].done; });
    const Printed result = printed[i];
    lock.unlock();
    terminal.Clear();  // the job's own progress, which is at its end
    if (!Tell(items[i], result, where[i], common.part, common.queue, terminal))
      status = result.refused ? kRefused : std::max(status, kJobFailed);
    terminal.Front(i + 1);
  }
  for (std::thread& t : threads) t.join();
  return status;
}

// Reads and places the command's images (or the test chart) and prints each as a job of its
// own, or with --show-settings shows the jobs' settings and places.
int PrintImages(const Request& request, const std::u16string& queue, const kq::driver::OemPrivateDevmode& part,
                const JobSettings& settings, const DriverTables& tables) {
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
  const std::size_t width = JobsAtOnce(items.size());
  // The jobs under way at once (those before their port, and as many at or waiting for it) keep
  // the images read for them; the later ones read theirs again.
  std::vector<Checked> checked = CheckAll(items, platen, request.placement, 2 * width, !request.showSettings);
  if (std::any_of(checked.begin(), checked.end(), [](const Checked& c) { return !c.ok; })) {
    for (const Checked& c : checked)
      if (!c.ok) Say(c.error);
    return kRefused;
  }

  if (request.showSettings) {
    std::printf("Settings of the jobs on \"%s\":\n%s", kq::host::WideToUtf8(queue).c_str(),
                DescribeSettings(part, settings, tables).c_str());
    for (std::size_t i = 0; i < items.size(); ++i)
      std::printf("%s: %s\n", items[i].name.c_str(),
                  Where(checked[i].placement, request.placement, platen.name).c_str());
    return kPrinted;
  }

  PageJob common;
  common.queue = queue;
  common.part = part;
  common.settings = settings;
  common.page.width = platen.width;
  common.page.height = platen.length;
  std::vector<std::string> where;
  where.reserve(checked.size());
  for (const Checked& c : checked) where.push_back(Where(c.placement, request.placement, platen.name));
  return PrintAll(items, checked, common, width, where);
}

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
    const std::string where =
        OnTheUsbCable(request.destination) ? "on the USB cable" : "at " + request.destination.target;
    std::printf("Added the printer %s: the queue \"%s\" (kept in %s)\n", where.c_str(),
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

  return PrintImages(request, queue, part, settings, tables);
}
