// Calls on the host root's stores that a program makes many of in a row: a registry value read
// and written, a job queried and a page of it printed, a host name resolved and changed. Each runs on a small store and
// on one a hundred times larger (the first argument): a call must cost about the same on both (within 1.5 x), as no
// call parses, copies, compares or rewrites the whole document. The registry's calls name the key's eighth value and
// its last one (the second argument), which a search by name reaches last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "testkit/hostroot.h"

namespace {

namespace sp = kq::spooler;

// A key with `values` values of its own, in a fresh root whose hive file is written at once.
struct Hive {
  kq::testkit::TempHostRoot root;
  HKEY key = nullptr;
  explicit Hive(int values) {
    std::string list;
    for (int i = 0; i < values; ++i) {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", i & 255, (i >> 8) & 255, (i >> 16) & 255, i >> 24);
      list +=
          (i ? ", " : "") + std::string("\"Value") + std::to_string(i) + "\": {\"type\": 4, \"data\": \"" + hex + "\"}";
    }
    root.WriteFile("registry/HKLM.json", R"({"keys": {"SOFTWARE": {"keys": {"Veltrin": {"keys": {}, "values": {)" +
                                             list + R"(}}}, "values": {}}}, "values": {}})");
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin", 0, KEY_ALL_ACCESS, &key);
  }
  ~Hive() { RegCloseKey(key); }
};

// The value the second argument names.
std::u16string ValueName(const benchmark::State& state) {
  std::u16string name = u"Value";
  for (char c : std::to_string(state.range(1))) name += static_cast<char16_t>(c);
  return name;
}

void RegistryRead(benchmark::State& state) {
  Hive hive(static_cast<int>(state.range(0)));
  const std::u16string name = ValueName(state);
  for (auto _ : state) {
    DWORD value = 0, size = 4;
    if (RegQueryValueExW(hive.key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != 0)
      state.SkipWithError("the value is not there");
  }
}
BENCHMARK(RegistryRead)
    ->Args({50, 7})
    ->Args({5000, 7})
    ->Args({50, 49})
    ->Args({5000, 4999})
    ->Unit(benchmark::kMicrosecond);

void RegistryWrite(benchmark::State& state) {
  Hive hive(static_cast<int>(state.range(0)));
  const std::u16string name = ValueName(state);
  DWORD n = 0;
  for (auto _ : state) {
    ++n;
    if (RegSetValueExW(hive.key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4) != 0)
      state.SkipWithError("the value cannot be set");
  }
}
BENCHMARK(RegistryWrite)
    ->Args({50, 7})
    ->Args({5000, 7})
    ->Args({50, 49})
    ->Args({5000, 4999})
    ->Unit(benchmark::kMicrosecond);

// A queue with `jobs` printed jobs in the state and one in progress, as a monitor sees it while
// the job prints.
struct Spooler {
  kq::testkit::TempHostRoot root;
  HANDLE h = nullptr;
  DWORD id = 0;
  explicit Spooler(int jobs) {
    sp::AddQueue({.name = u"Q", .driver = u"D", .port = u"FILE:"});
    for (int i = 0; i < jobs; ++i) sp::AddHeldJob(u"Q", u"printed", JOB_STATUS_PRINTED, 1);
    OpenPrinterW(u"Q", &h, nullptr);
    std::u16string doc = u"in progress";
    DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    id = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
  }
  ~Spooler() {
    EndDocPrinter(h);
    ClosePrinter(h);
  }
  bool Query(std::vector<BYTE>& buffer) const {
    DWORD needed = 0;
    return GetJobW(h, id, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed);
  }
  // A page of the job in progress: its start and end change the job's record in the state.
  bool Page() const {
    const char bytes[64] = {};
    DWORD written = 0;
    return StartPagePrinter(h) && WritePrinter(h, bytes, sizeof bytes, &written) && EndPagePrinter(h);
  }
};

void JobQuery(benchmark::State& state) {
  Spooler spooler(static_cast<int>(state.range(0)));
  std::vector<BYTE> buffer(4096);
  for (auto _ : state)
    if (!spooler.Query(buffer)) state.SkipWithError("the job is not listed");
}
BENCHMARK(JobQuery)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A page of the job in progress, a change of the job store.
void JobPage(benchmark::State& state) {
  Spooler spooler(static_cast<int>(state.range(0)));
  for (auto _ : state)
    if (!spooler.Page()) state.SkipWithError("the page was refused");
}
BENCHMARK(JobPage)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A page and then a query of the job, as a monitor's query meets a state changed since its last.
void JobQueryAfterPage(benchmark::State& state) {
  Spooler spooler(static_cast<int>(state.range(0)));
  std::vector<BYTE> buffer(4096);
  for (auto _ : state)
    if (!spooler.Page() || !spooler.Query(buffer)) state.SkipWithError("the page or the query failed");
}
BENCHMARK(JobQueryAfterPage)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A host name's addresses changed in a host table of `hosts` names.
void HostWrite(benchmark::State& state) {
  kq::testkit::TempHostRoot root;
  for (int i = 0; i < state.range(0); ++i) kq::net::AddHost("printer-" + std::to_string(i), {"127.0.0.9"});
  int n = 0;
  for (auto _ : state) kq::net::AddHost("printer-7", {"127.0.0." + std::to_string(++n % 200 + 1)});
}
BENCHMARK(HostWrite)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

void Resolve(benchmark::State& state) {
  kq::testkit::TempHostRoot root;
  for (int i = 0; i < state.range(0); ++i) kq::net::AddHost("printer-" + std::to_string(i), {"127.0.0.9"});
  kq::net::WSADATA wsa;
  kq::net::WSAStartup(kq::net::MAKEWORD(2, 2), &wsa);
  for (auto _ : state) {
    kq::net::ADDRINFOW* list = nullptr;
    if (kq::net::GetAddrInfoW(u"printer-7", nullptr, nullptr, &list) != 0) state.SkipWithError("no answer");
    kq::net::FreeAddrInfoW(list);
  }
  kq::net::WSACleanup();
}
BENCHMARK(Resolve)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
