// Fuzz target of the update-file reader: each input is an update file below a private host
// root. The validation must agree with the format's rules checked here on the bytes themselves
// (with testkit's own CRC), and the reads the update makes of the part words and images must stay
// inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/fuzz.h"
#include "testkit/update_file.h"
#include "update_file.h"

namespace {

// The rules, read straight off the bytes.
bool ExpectedValid(std::string_view f) {
  if (f.size() < 123) return false;
  auto tagIs = [&](std::string_view tag) {
    for (std::size_t i = 0; i < 7; ++i)
      if (static_cast<char>(0xFF - static_cast<std::uint8_t>(f[116 + i])) != tag[i]) return false;
    return true;
  };
  if (!tagIs("VKQV64P") && !tagIs("VKQV64J")) return false;
  if (f[114] != '\x04' || f[115] != '\x00') return false;
  const std::uint64_t length = kq::testkit::UpdateFileWord(f, 83);
  if (length >= f.size()) return false;
  const std::uint64_t offset = kq::testkit::UpdateFileWord(f, 71);
  if (length > 0 && offset + length > f.size()) return false;
  const std::uint16_t crc = static_cast<std::uint16_t>(kq::testkit::UpdateFileWord(f, 96) >> 16);
  return kq::testkit::Crc16Genibus(length == 0 ? std::string_view() : f.substr(offset, length)) == crc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = kq::fuzz::PrivateRoot("flashkit") / "input.vwf";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  flashkit::UpdateFile file;
  const bool valid = file.ValidateUpdateFile(u"C:\\input.vwf");
  if (valid != ExpectedValid(bytes)) std::abort();
  if (file.FileMainVersion() != kq::testkit::UpdateFileWord(bytes, 104)) std::abort();
  for (const flashkit::PartLayout& part : flashkit::kParts) {
    const std::uint32_t offset = file.ReadFileWord(part.offsetWord);
    const std::uint32_t count = file.ReadFileWord(part.sizeWord);
    const bool inside = count == 0 || std::uint64_t{offset} + count <= size;
    std::vector<std::uint8_t> image(inside ? count : 0);
    if (file.ReadFileBytes(offset, count, inside ? image.data() : nullptr) != inside) std::abort();
    if (inside && count > 0 &&
        std::string_view(reinterpret_cast<const char*>(image.data()), count) != bytes.substr(offset, count))
      std::abort();
  }
  return 0;
}

namespace kq::fuzz {

// Valid files of both editions, with and without images, one cut short, one with an empty area.
std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  testkit::UpdateFileSpec spec;
  seeds.push_back(testkit::MakeUpdateFile(spec));
  for (std::size_t p = 0; p < testkit::kUpdateFileParts; ++p)
    spec.parts[p] = {static_cast<std::uint32_t>(0x01000000 + p), std::string(5 + 3 * p, static_cast<char>('a' + p))};
  seeds.push_back(testkit::MakeUpdateFile(spec));
  spec.model_tag = "VKQV64JN0000000000";
  spec.tail = std::string(17, '\x7F');
  seeds.push_back(testkit::MakeUpdateFile(spec));
  seeds.push_back(seeds.back().substr(0, 300));
  return seeds;
}

// Byte changes, cuts and growth, and header words set to values at and around the file's edges.
std::string Mutate(std::string s, Random& r, const std::vector<std::string>& /*seeds*/) {
  static constexpr std::size_t kWords[] = {71, 83, 96, 104, 151, 162, 168, 173, 179, 184, 189, 204, 215, 224, 229, 239};
  for (int steps = 1 + static_cast<int>(r.Below(3)); steps > 0; --steps) {
    switch (r.Below(5)) {
      case 0:
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Next());
        break;
      case 1: s.resize(r.Below(s.size() + 1)); break;
      case 2: s.resize(s.size() + r.Below(64), static_cast<char>(r.Next())); break;
      case 3: {
        const std::uint32_t edge = static_cast<std::uint32_t>(s.size());
        const std::uint32_t values[] = {
            0, edge, edge - 1, edge + 1, 960, 0xFFFFFFFF, static_cast<std::uint32_t>(r.Next())};
        testkit::PutUpdateFileWord(s, kWords[r.Below(std::size(kWords))], values[r.Below(std::size(values))]);
        break;
      }
      default:  // keep the checksum right after the change, so validation gets to its end
        testkit::SealUpdateFile(s);
        break;
    }
  }
  return s;
}

}  // namespace kq::fuzz
