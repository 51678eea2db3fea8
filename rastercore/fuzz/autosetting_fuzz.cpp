// Fuzz target of the job setup's outside inputs. The first input byte picks the case:
//   0  the rest is the AutoSetting file, read by the job setup;
//   1  the rest fills the two parameter blocks (384 + 1,880 bytes, zero-extended) and a page is
//      opened on them with the generated AutoSetting files in place, then closed.
// Neither may crash, hang or write outside the stream it was given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "jobsetup.h"
#include "platform/host.h"
#include "rastercore/rastercore.h"
#include "testkit/fuzz.h"
#include "testkit/tables.h"

namespace {

// The private root, with the AutoSetting files in its driver folder.
const std::filesystem::path& FuzzRoot() {
  static const std::filesystem::path& root = []() -> const std::filesystem::path& {
    const std::filesystem::path& p = kq::fuzz::PrivateRoot("setup");
    kq::testkit::WriteAutoSettingFiles(p / "Windows" / "System32" / "spool" / "drivers" / "x64" / "3");
    return p;
  }();
  return root;
}

std::int32_t Discard(const void*, std::uint32_t, void* context, std::int32_t, std::int32_t stream, std::int32_t) {
  auto* calls = static_cast<std::size_t*>(context);
  ++*calls;
  return (stream >= 0 && stream <= 3) ? 0 : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& root = FuzzRoot();
  if (size < 1) return 0;
  const std::uint8_t kind = data[0];
  ++data;
  --size;
  if (kind % 2 == 0) {
    const std::filesystem::path file = root / "fuzz" / "KQV6PT.qda";
    std::filesystem::create_directories(file.parent_path());
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    QDImgProcessParam param{};
    QDPlatenParam platen{};
    (void)kq::raster::RunJobSetup(param, platen, "C:\\fuzz\\");
    return 0;
  }
  QDPlatenParam platen;
  QDImgProcessParam param;
  std::uint8_t bytes[sizeof platen + sizeof param + 4] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  std::memcpy(&platen, bytes, sizeof platen);
  std::memcpy(&param, bytes + sizeof platen, sizeof param);
  std::int32_t width;
  std::memcpy(&width, bytes + sizeof platen + sizeof param, 4);
  width = static_cast<std::int32_t>(static_cast<std::uint32_t>(width) % 20000);
  std::size_t calls = 0;
  std::int32_t status = 0;
  ImageProcessHandle h = OpenQDImgProcessParam(&platen, &param, width, &calls, Discard, &status);
  if (status >= 0) CloseQDImgProcessParam(h);
  return 0;
}
