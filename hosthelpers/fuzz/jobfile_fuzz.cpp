// Fuzz target of the job-file sender: each input is a print-data file below a private host
// root, streamed into a job held in memory (no printer is reached). The output must keep the
// file's bytes in order around the inserted records and have one of the lengths the tail rule
// allows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hosthelpers/jobfile.h"
#include "hosthelpers/printjob.h"
#include "platform/host.h"
#include "testkit/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = kq::fuzz::PrivateRoot("jobfile") / "input.qdv6e";
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // A network-path job with no address to reach: WritePrintJob only collects the bytes, in the
  // 16 MiB buffer a network job opens with (one for the process: the inputs are far smaller, and
  // a fresh one for every input would cost more than the rest of the run).
  static std::uint8_t* const buffer = new std::uint8_t[hosthelpers::kNetworkStep];
  hosthelpers::PrintJob job;
  job.hostAddress = 0x0100007Fu;
  job.buffer = buffer;
  job.capacity = hosthelpers::kNetworkStep;
  std::uint8_t option = size > 0 ? data[0] : 0;
  int result = hosthelpers::StreamJobFile(&job, u"C:\\input.qdv6e", option);
  if (result != 0) std::abort();
  const std::uint64_t length = size, unit = hosthelpers::kAlignmentUnit;
  const std::uint64_t d = length % unit == 0 ? 0 : unit - length % unit;
  const std::uint64_t out = job.used;
  if (out != length && out != length + d + unit && out != length + 2 * unit) std::abort();
  // The output is the file with the m-byte records spliced in at one place and zeros after
  // it, cut short only where the tail rule drops the last m bytes.
  const std::size_t m = 20 + 72 + (option != 0 ? 16 : 0);  // "input.qdv6e": a 20-byte name record
  const auto* o = job.buffer;
  bool ok = out == length;
  std::size_t prefix = 0;
  while (prefix < size && prefix < out && o[prefix] == data[prefix]) ++prefix;
  if (ok && prefix == size)
    ok = true;  // the file alone
  else
    ok = false;
  for (std::size_t q = 0; !ok && q <= prefix && q + m <= out; ++q) {
    if (o[q] != 0x23 || o[q + 1] != 0x23 || o[q + 2] != 0x00 || o[q + 3] != 0x21) continue;
    std::size_t i = 0;
    while (q + i < size && q + m + i < out && o[q + m + i] == data[q + i]) ++i;
    bool restZero = true;
    for (std::size_t k = q + m + i; k < out; ++k) restZero = restZero && o[k] == 0;
    // Either every file byte followed, or the output stops m bytes early (the dropped zeros).
    bool whole = q + i == size || (out == length && q + m + i == out);
    ok = restZero && whole;
  }
  if (job.buffer != buffer) delete[] job.buffer;
  if (!ok) std::abort();
  return 0;
}

namespace kq::fuzz {

// Small print-data files: a job-name record near the start, near a read-block edge, at the very
// end, none at all; zero tails and data tails around the 10,240-byte unit.
std::vector<std::string> Seeds() {
  auto name = [](std::uint8_t n) {
    std::string r = std::string("\x23\x23\x00\x22\x00\x00\x00", 7) + static_cast<char>(n) + std::string(n, 'j');
    r.resize((r.size() + 3) / 4 * 4, '\0');
    return r;
  };
  std::vector<std::string> seeds;
  std::string a(64, '\0');
  a += std::string("\x1B|10@\x0CP", 7) + std::string(25, '\x11') + name(5) + std::string(40, '\x33');
  a.resize(10240, '\0');
  seeds.push_back(a);
  std::string b(40954, '\x01');
  b += name(9);
  b.resize(45000, '\x02');
  seeds.push_back(b);
  seeds.push_back(std::string(3000, '\x5A'));
  seeds.push_back(std::string("\x03", 1) + std::string(90, '\0') + std::string("\x23\x23\x00\x22\x00\x00\x00\xFF", 8));
  seeds.push_back(std::string(20400, '\x7E') + name(3));
  seeds.push_back("");
  return seeds;
}

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& /*seeds*/) {
  for (int steps = 1 + static_cast<int>(r.Below(4)); steps > 0; --steps) {
    switch (r.Below(5)) {
      case 0:
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Next());
        break;
      case 1:  // a header of the job-name record somewhere
        s.insert(r.Below(s.size() + 1), std::string("\x23\x23\x00\x22\x00\x00\x00", 7) + static_cast<char>(r.Next()));
        break;
      case 2: s.resize(r.Below(s.size() + 1)); break;
      case 3:  // grow or shrink around the unit
        s.resize(s.size() + r.Below(300), r.Below(2) ? '\0' : '\x44');
        break;
      default:
        if (!s.empty()) s.erase(r.Below(s.size()), r.Below(32) + 1);
        break;
    }
  }
  return s;
}

}  // namespace kq::fuzz
