// The print road at the speed of its slowest real stage: a photograph of the default platen
// printed through the driver host, the installed rendering plug-in and the spooler into the
// file-output port (PrintRoad), beside the same page with the same parameter blocks through
// rastercore's exports alone, its output dropped (ExportsAlone). RoadAgainstExports runs the two
// in turn in each iteration and reports their times and the ratio road / exports (goal: at most
// 1.2). The print command itself runs on a photograph-like JPEG of the platen's size beside the
// exports alone on the page it makes of it (CommandAgainstExports), on 1, 2, 4 and 8 cores
// (CommandOnCores, EightCoresAgainstOne) and with ten photographs in one command against one
// (TenAgainstOne), in a build with the tests (where the print command is built). The machine is
// shared: run with --benchmark_repetitions and read the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "params.h"
#include "photo.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "platform/unidrv.h"
#include "rastercore/rastercore.h"
#include "testkit/driver_install.h"
#include "testkit/hostroot.h"
#if KQ_PRINT_COMMAND
#include "image.h"
#endif

namespace {

constexpr int kBandRows = 128;      // the print command's band height
constexpr int kPatternRows = 1024;  // rows of photograph generated; the page repeats them

std::int32_t Discard(const void*, std::uint32_t, void*, std::int32_t, std::int32_t, std::int32_t) { return 0; }

// The machine with the driver installed, the page's parameter blocks as the rendering plug-in
// builds them for the job's default settings, and the photograph's rows.
struct Road {
  kq::testkit::TempHostRoot root;
  std::string error;
  kq::rendershim::PageParams page{};
  int width = 0, height = 0;  // the page, in the driver's page pixels (the platen's size)
  std::vector<std::uint8_t> rows;
  std::vector<std::filesystem::path> printed;  // files of the jobs printed, for Clean

  Road() {
    if (!kq::testkit::InstallDriver(KQ_MODULE_DIR, &error)) return;
    // A job of no page gives the private part the job's settings come from.
    kq::unidrv::JobScript probe;
    probe.queue = kq::testkit::kDriverQueueName;
    const auto result = kq::unidrv::RunJob({kq::testkit::kRenderPluginPath, kq::testkit::kRenderPluginClass}, probe);
    kq::driver::OemPrivateDevmode part{};
    if (result.privatePart.size() < sizeof part) {
      error = "the driver host gave no private part";
      return;
    }
    std::memcpy(&part, result.privatePart.data(), sizeof part);
    if (kq::rendershim::BuildImgProcessParam(page, part) < 0) {
      error = "the parameter blocks cannot be built";
      return;
    }
    // What the plug-in adds at the page start: one copy, and the tables of its own folder.
    page.platenParams.Copies = 1;
    if (page.imageParams.AutoSettingEnabled != 0) {
      const std::string folder = kq::host::WideToUtf8(kq::host::WindowsPathOf(root.DriverFolder())) + "\\";
      auto set = [](char(&field)[260], const std::string& path) {
        if (field[0] == 0 && path.size() < sizeof field) std::memcpy(field, path.c_str(), path.size() + 1);
      };
      set(page.imageParams.CalibrationTablePath,
          folder + (page.imageParams.ResolutionXCode == 3 ? "KQV6PTC_HR_PT.qdc" : "KQV6PTC_PT.qdc"));
      set(page.imageParams.ColourLutPath, folder + "KQV6PTN_WCMYK.qdl");
    }
    width = (page.platenParams.PlatenWidth + 3) / 4 * 4;  // the host's whole-DWORD rows
    height = page.platenParams.PlatenLength;
    Photograph();
  }

  // Smooth gradients of a colour photograph with sensor noise: almost every pixel brings a colour
  // of its own, as in a real picture.
  void Photograph() {
    rows.resize(static_cast<std::size_t>(width) * kPatternRows * 3);
    std::vector<double> across(static_cast<std::size_t>(width) * 3), down(static_cast<std::size_t>(kPatternRows) * 3);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        across[static_cast<std::size_t>(x) * 3 + c] = 70 * std::sin(x * (0.0009 + 0.0003 * c) + c);
    for (int y = 0; y < kPatternRows; ++y)
      for (int c = 0; c < 3; ++c)
        down[static_cast<std::size_t>(y) * 3 + c] = 50 * std::cos(y * (0.004 + 0.002 * c) + 2 * c);
    std::uint32_t noise = 2027u;
    for (int y = 0; y < kPatternRows; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          noise = noise * 1664525u + 1013904223u;
          const double v = 128 + across[static_cast<std::size_t>(x) * 3 + c] +
                           down[static_cast<std::size_t>(y) * 3 + c] + static_cast<int>(noise >> 28) - 8;
          rows[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
              static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
  }

  const std::uint8_t* Row(int y) const { return rows.data() + static_cast<std::size_t>(y % kPatternRows) * width * 3; }

  // The page through the driver host into the file-output port; false (and `error`) when the job
  // did not reach its file whole.
  bool PrintRoad() {
    kq::unidrv::JobScript script;
    script.queue = kq::testkit::kDriverQueueName;
    script.document = u"Photograph";
    script.bandHeight = kBandRows;
    kq::unidrv::DrawnPage drawn;
    drawn.width = width;
    drawn.height = height;
    drawn.draw = [this](int top, int count, std::uint8_t* bits, std::size_t stride) {
      for (int r = 0; r < count; ++r) std::memcpy(bits + r * stride, Row(top + r), static_cast<std::size_t>(width) * 3);
    };
    script.drawnPages = {drawn};
    const auto result = kq::unidrv::RunJob({kq::testkit::kRenderPluginPath, kq::testkit::kRenderPluginClass}, script);
    if (FAILED(result.hr) ||
        std::any_of(result.bandResults.begin(), result.bandResults.end(), [](HRESULT hr) { return FAILED(hr); })) {
      error = "the driver failed the page";
      return false;
    }
    for (const auto& job : kq::spooler::Jobs(kq::testkit::kDriverQueueName)) {
      if (job.id != result.jobId) continue;
      std::error_code ec;
      const bool whole = job.delivery == "file" && job.size == result.spoolBytes &&
                         std::filesystem::file_size(job.deliveryTarget, ec) == result.spoolBytes;
      printed.push_back(job.deliveryTarget);
      printed.push_back(root.path() / "spooler" / "jobs" / (std::to_string(job.id) + ".spl"));
      if (!whole) error = "the job did not reach its file whole";
      return whole;
    }
    error = "no job was written";
    return false;
  }

  // Removes the files of the jobs printed so far (the disk is shared too), outside the timing.
  void Clean() {
    std::error_code ec;
    for (const auto& file : printed) std::filesystem::remove(file, ec);
    printed.clear();
  }

  // The same page, with the same blocks and bands, through rastercore's exports alone.
  bool ExportsAlone() {
    return ExportsOf([this](int y) { return Row(y); });
  }

  // A page of the given rows through rastercore's exports alone.
  template <typename Rows>
  bool ExportsOf(const Rows& row) {
    const QDPlatenParam platen = page.platenParams;
    const QDImgProcessParam image = page.imageParams;
    std::int32_t status = 0;
    ImageProcessHandle h = OpenQDImgProcessParam(&platen, &image, width, nullptr, Discard, &status);
    if (status < 0) {
      error = "the page does not open (" + std::to_string(status) + ")";
      return false;
    }
    bool ok = true;
    for (int y = 0; y < height; y += kBandRows) {
      BITMAPINFOHEADER header{};
      header.biSize = sizeof header;
      header.biWidth = width;
      header.biHeight = std::min(kBandRows, height - y);
      header.biPlanes = 1;
      header.biBitCount = 24;
      ok = QDImgProcess(h, row(y), &header, y, platen.NoLayerFlags, image.PlainWhiteCurve) >= 0 && ok;
    }
    ok = QDEndPage(h, platen.NoLayerFlags) >= 0 && ok;
    ok = CloseQDImgProcessParam(h) >= 0 && ok;
    if (!ok) error = "rastercore failed the page";
    return ok;
  }
};

Road& TheRoad() {
  static Road road;
  return road;
}

template <bool (Road::*kRun)()>
void Page(benchmark::State& state) {
  Road& road = TheRoad();
  if (!road.error.empty()) {
    state.SkipWithError(road.error.c_str());
    return;
  }
  for (auto _ : state) {
    const bool ok = (road.*kRun)();
    state.PauseTiming();
    road.Clean();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError(road.error.c_str());
      return;
    }
  }
  state.counters["px"] =
      benchmark::Counter(static_cast<double>(road.width) * road.height, benchmark::Counter::kIsIterationInvariantRate);
}

void ExportsAlone(benchmark::State& state) { Page<&Road::ExportsAlone>(state); }
void PrintRoad(benchmark::State& state) { Page<&Road::PrintRoad>(state); }
BENCHMARK(ExportsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PrintRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The two in turn, so that both meet the same load of the shared machine.
void RoadAgainstExports(benchmark::State& state) {
  Road& road = TheRoad();
  if (!road.error.empty()) {
    state.SkipWithError(road.error.c_str());
    return;
  }
  double exports = 0, printed = 0, exportsCpu = 0, printedCpu = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    const bool a = road.ExportsAlone();
    const auto t1 = std::chrono::steady_clock::now();
    const std::clock_t c1 = std::clock();
    const bool b = a && road.PrintRoad();
    const auto t2 = std::chrono::steady_clock::now();
    const std::clock_t c2 = std::clock();
    road.Clean();
    if (!b) {
      state.SkipWithError(road.error.c_str());
      return;
    }
    exports += std::chrono::duration<double>(t1 - t0).count();
    printed += std::chrono::duration<double>(t2 - t1).count();
    exportsCpu += static_cast<double>(c1 - c0) / CLOCKS_PER_SEC;
    printedCpu += static_cast<double>(c2 - c1) / CLOCKS_PER_SEC;
  }
  state.counters["exports_s"] = benchmark::Counter(exports, benchmark::Counter::kAvgIterations);
  state.counters["road_s"] = benchmark::Counter(printed, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = printed / exports;
  // The processor time of all the process's threads: what the road costs beside the exports,
  // less swayed than the wall time by what else the machine runs.
  state.counters["exports_cpu_s"] = benchmark::Counter(exportsCpu, benchmark::Counter::kAvgIterations);
  state.counters["road_cpu_s"] = benchmark::Counter(printedCpu, benchmark::Counter::kAvgIterations);
  state.counters["cpu_ratio"] = printedCpu / exportsCpu;
}
BENCHMARK(RoadAgainstExports)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

#if KQ_PRINT_COMMAND
double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The high-water mark of a running process's resident memory (VmHWM), in KiB; 0 once it ended.
double HighWaterKiB(pid_t process) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(process) + "/status").c_str(), "r");
  if (!f) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtod(line + 6, nullptr);
  std::fclose(f);
  return kib;
}

// The first `cores` processors this process may use (0: all of them).
cpu_set_t FirstCores(int cores) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  if (cores <= 0) return allowed;
  cpu_set_t first;
  CPU_ZERO(&first);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &first), ++taken;
  return first;
}

// Starts the program on `allowed` with the host root `root` and its output dropped; -1 when it
// cannot start. It starts without a copy of this process (whose page of the photograph would
// count in its largest resident size), on the processors it inherits from the calling thread.
pid_t Spawn(const std::string& program, std::vector<char*>& argv, const std::string& root, const cpu_set_t& allowed) {
  std::vector<std::string> env{"KQ_HOST_ROOT=" + root};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "KQ_HOST_ROOT=", 13) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  cpu_set_t own;
  CPU_ZERO(&own);
  sched_getaffinity(0, sizeof own, &own);
  sched_setaffinity(0, sizeof allowed, &allowed);
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  sched_setaffinity(0, sizeof own, &own);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : -1;
}

// Waits for the command started at `start` and takes its times, exit and largest resident
// size: its own memory's high-water mark, read every 20 ms while it runs (the one the system
// keeps for a finished process also counts the memory of the process it was started from).
template <typename Run>
void Reap(pid_t child, std::chrono::steady_clock::time_point start, Run& run) {
  int status = 0;
  rusage usage{};
  double peakKiB = 0;
  pid_t ended = 0;
  while ((ended = ::wait4(child, &status, WNOHANG, &usage)) == 0) {
    peakKiB = std::max(peakKiB, HighWaterKiB(child));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended != child) return;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.peakMiB = peakKiB / 1024;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The print command as the user runs it: kqprint of the build on a photograph-like JPEG that fills
// the default platen at 300 ppi, in a host root of its own that it lays out on its first run.
struct Command {
  std::filesystem::path folder;
  std::filesystem::path photo;
  std::vector<std::uint8_t> pixels;  // the page the print command makes of the photograph
  int width = 0, height = 0;
  std::string error;

  // One finished run of the command, from the operating system's own accounting.
  struct Run {
    double wall = 0, cpu = 0;  // seconds; cpu is user and system time of the process
    double peakMiB = 0;        // its largest resident size
    bool ok = false;
  };

  explicit Command(const Road& road) {
    if (!road.error.empty()) {
      error = road.error;
      return;
    }
    char pattern[] = "/tmp/kqprint-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
      error = "no temporary folder";
      return;
    }
    folder = pattern;
    photo = folder / "photograph.jpg";
    // 300 ppi across the page's 600 pixels an inch: half the page's pixels each way.
    if (!kqbench::WritePhotograph(photo, road.width / 2, road.height / 2)) {
      error = "the photograph cannot be written";
      return;
    }
    kqprint::LoadedImage image;
    const std::vector<std::uint8_t> read = kqbench::ReadJpeg(photo, image.width, image.height);
    image.pixels.assign(read.begin(), read.end());
    if (image.width != road.width / 2 || image.height != road.height / 2) {
      error = "the photograph does not read back";
      return;
    }
    // The page as the print command draws it: the photograph resampled to fill it.
    width = road.width;
    height = road.height;
    kqprint::Placement place;
    place.width = width;
    place.height = height;
    kqprint::PageDrawer drawer(image, place, false);
    pixels.assign(static_cast<std::size_t>(width) * height * 3, 0xFF);
    drawer.Draw(0, height, pixels.data(), static_cast<std::size_t>(width) * 3);
  }
  ~Command() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // kqprint on `copies` photographs in one command, on the first `cores` processors this process
  // may use (0: all of them). The print data it leaves is removed afterwards.
  Run Print(int copies, int cores) {
    const std::string program = std::string(KQ_MODULE_DIR) + "/kqprint";
    std::vector<std::string> args{program};
    for (int i = 0; i < copies; ++i) args.push_back(photo.string());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = Spawn(program, argv, (folder / "root").string(), FirstCores(cores));
    if (child > 0) Reap(child, start, run);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "root" / "spooler" / "output", ec))
      std::filesystem::remove(entry.path(), ec);
    return run;
  }

  const std::uint8_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
};

Command& TheCommand() {
  static Command command(TheRoad());
  return command;
}

double ProcessCpu() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Whether the command can run at all; its first run also lays out its host root.
bool CommandReady(benchmark::State& state) {
  Command& command = TheCommand();
  static const bool laidOut = command.error.empty() && command.Print(1, 0).ok;
  if (!command.error.empty()) {
    state.SkipWithError(command.error.c_str());
    return false;
  }
  if (!laidOut) {
    state.SkipWithError("the print command failed");
    return false;
  }
  return true;
}

// The print command on the photograph and the exports alone on its pixels, in turn: the wall and
// processor-time ratios command / exports (goal: at most 1.2 each) and the command's peak memory
// (goal: under 350 MiB).
void CommandAgainstExports(benchmark::State& state) {
  if (!CommandReady(state)) return;
  Road& road = TheRoad();
  Command& command = TheCommand();
  double exports = 0, exportsCpu = 0, printed = 0, printedCpu = 0, peak = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessCpu();
    const bool a = road.ExportsOf([&command](int y) { return command.Row(y); });
    exportsCpu += ProcessCpu() - c0;
    exports += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Command::Run run = command.Print(1, 0);
    if (!a || !run.ok) {
      state.SkipWithError(a ? "the print command failed" : road.error.c_str());
      return;
    }
    printed += run.wall;
    printedCpu += run.cpu;
    peak = std::max(peak, run.peakMiB);
  }
  state.counters["exports_s"] = benchmark::Counter(exports, benchmark::Counter::kAvgIterations);
  state.counters["command_s"] = benchmark::Counter(printed, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = printed / exports;
  state.counters["exports_cpu_s"] = benchmark::Counter(exportsCpu, benchmark::Counter::kAvgIterations);
  state.counters["command_cpu_s"] = benchmark::Counter(printedCpu, benchmark::Counter::kAvgIterations);
  state.counters["cpu_ratio"] = printedCpu / exportsCpu;
  state.counters["peak_MiB"] = peak;
}
BENCHMARK(CommandAgainstExports)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The print command on the photograph on the first 1, 2, 4 and 8 processors it may use.
void CommandOnCores(benchmark::State& state) {
  if (!CommandReady(state)) return;
  const int cores = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const Command::Run run = TheCommand().Print(1, cores);
    if (!run.ok) {
      state.SkipWithError("the print command failed");
      return;
    }
    state.SetIterationTime(run.wall);
    state.counters["cpu_s"] = run.cpu;
  }
}
BENCHMARK(CommandOnCores)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// One core and eight in turn: the speed-up of eight cores over one (goal: at least 2.5).
void EightCoresAgainstOne(benchmark::State& state) {
  if (!CommandReady(state)) return;
  double one = 0, eight = 0;
  for (auto _ : state) {
    const Command::Run a = TheCommand().Print(1, 1);
    const Command::Run b = TheCommand().Print(1, 8);
    if (!a.ok || !b.ok) {
      state.SkipWithError("the print command failed");
      return;
    }
    one += a.wall;
    eight += b.wall;
  }
  state.counters["one_core_s"] = benchmark::Counter(one, benchmark::Counter::kAvgIterations);
  state.counters["eight_cores_s"] = benchmark::Counter(eight, benchmark::Counter::kAvgIterations);
  state.counters["speedup"] = one / eight;
}
BENCHMARK(EightCoresAgainstOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Ten photographs in one command against one (goal: at most 5).
void TenAgainstOne(benchmark::State& state) {
  if (!CommandReady(state)) return;
  double one = 0, ten = 0;
  for (auto _ : state) {
    const Command::Run a = TheCommand().Print(1, 0);
    const Command::Run b = TheCommand().Print(10, 0);
    if (!a.ok || !b.ok) {
      state.SkipWithError("the print command failed");
      return;
    }
    one += a.wall;
    ten += b.wall;
  }
  state.counters["one_s"] = benchmark::Counter(one, benchmark::Counter::kAvgIterations);
  state.counters["ten_s"] = benchmark::Counter(ten, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = ten / one;
}
BENCHMARK(TenAgainstOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

#endif  // KQ_PRINT_COMMAND

// Spooling against its reference: a job's bytes in the plug-in's 2,048-byte writes through
// WritePrinter into the file-output port (StartDocPrinterW to EndDocPrinterW), beside the same
// writes straight into a file of the same folder. The argument is the job's size in MB.
constexpr DWORD kSpoolWrite = 2048;

void SpoolJob(benchmark::State& state) {
  Road& road = TheRoad();
  if (!road.error.empty()) {
    state.SkipWithError(road.error.c_str());
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  const std::vector<char> block(kSpoolWrite, 'j');
  for (auto _ : state) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(kq::testkit::kDriverQueueName, &h, nullptr)) {
      state.SkipWithError("the queue does not open");
      return;
    }
    std::u16string name = u"Spooled";
    DOC_INFO_1W info{name.data(), nullptr, nullptr};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
    bool ok = id != 0 && StartPagePrinter(h);
    for (std::size_t done = 0; ok && done < bytes; done += kSpoolWrite) {
      DWORD written = 0;
      ok = WritePrinter(h, block.data(), kSpoolWrite, &written) && written == kSpoolWrite;
    }
    ok = ok && EndPagePrinter(h) && EndDocPrinter(h);
    ClosePrinter(h);
    state.PauseTiming();
    for (const auto& job : kq::spooler::Jobs(kq::testkit::kDriverQueueName)) {
      std::error_code ec;
      if (job.id != id) continue;
      ok = ok && job.size == bytes;
      std::filesystem::remove(job.deliveryTarget, ec);
      std::filesystem::remove(road.root.path() / "spooler" / "jobs" / (std::to_string(id) + ".spl"), ec);
    }
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the job was not spooled whole");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void WriteFile(benchmark::State& state) {
  Road& road = TheRoad();
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  const std::vector<char> block(kSpoolWrite, 'j');
  const auto file = road.root.path() / "spooler" / "jobs" / "reference.bin";
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::setvbuf(f, nullptr, _IONBF, 0);  // one write call a block, as the spooler makes
    for (std::size_t done = 0; done < bytes; done += kSpoolWrite) std::fwrite(block.data(), 1, kSpoolWrite, f);
    std::fclose(f);
    state.PauseTiming();
    std::filesystem::remove(file);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(SpoolJob)->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteFile)->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
