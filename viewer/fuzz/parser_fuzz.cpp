// Fuzz target of the print-data file parser: each input is written as a file below a private
// host root, loaded, and every layer of a successful load is rendered.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "qdpfile.h"
#include "seeds.h"
#include "testkit/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = kq::fuzz::PrivateRoot("viewer") / "input.qdv6";
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  kq::viewer::CQdpFile qdp(u"C:\\input.qdv6");
  WCHAR message[kq::viewer::kMessageChars];
  std::uint32_t background = 0x000000;
  if (qdp.Load(message, 0, &background, true) == 0) {
    kq::viewer::PreviewBitmap bitmap;
    for (int i = 0; i < qdp.LayerCount(); ++i) {
      kq::viewer::ViewOptions view;
      (void)qdp.Render(i, view, background, bitmap);
      view.whiteOnly = true;
      view.specialOnly = true;
      (void)qdp.Render(i, view, 0x8080FF, bitmap);
    }
  }
  return 0;
}

std::vector<std::string> kq::fuzz::Seeds() { return kq::viewer::testing::FuzzSeeds(); }
