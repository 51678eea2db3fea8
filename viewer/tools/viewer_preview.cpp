// Developer program: loads a print-data file as the viewer does, prints its layer list and the
// ink values that the parser found, and writes the preview of the last layer (the composite
// when there is more than one) as a PNG beside the file.
//   viewer_preview FILE [OUT.png]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "details.h"
#include "platform/host.h"
#include "png_writer.h"
#include "qdpfile.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: viewer_preview FILE [OUT.png]\n");
    return 2;
  }
  const std::filesystem::path file = std::filesystem::absolute(argv[1]);
  const std::filesystem::path out =
      argc == 3 ? std::filesystem::path(argv[2]) : std::filesystem::path(file.string() + ".png");
  // A machine of its own, in a temporary folder, holds a link to the file, so the viewer sees it
  // as C:\<name> and nothing of the machine's state lands beside the file.
  std::string folder = (std::filesystem::temp_directory_path() / "viewer_preview-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    std::fprintf(stderr, "viewer_preview: cannot make a temporary folder: %s\n", std::strerror(errno));
    return 1;
  }
  const struct Removed {
    std::filesystem::path folder;
    ~Removed() {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  } removed{folder};
  std::error_code ec;
  std::filesystem::create_symlink(file, std::filesystem::path(folder) / file.filename(), ec);
  kq::host::SetRoot(folder);
  const std::u16string path = u"C:\\" + kq::host::Utf8ToWide(file.filename().string());
  kq::viewer::CQdpFile qdp(path.c_str());
  WCHAR message[kq::viewer::kMessageChars];
  std::uint32_t background = 0;
  const int code = qdp.Load(message, 0, &background, true);
  if (code != 0) {
    std::printf("load failed: %d (category %d) %s\n", code, kq::viewer::CQdpFile::ErrorCategory(code),
                kq::host::WideToUtf8(message).c_str());
    return 1;
  }
  const int count = qdp.LayerCount();
  std::printf("flags 0x%02X, white kind %d, %d channels\n", qdp.Flags(), qdp.WhiteKind(), qdp.ChannelsPerPixel());
  for (int i = 0; i < count; ++i) {
    const bool total = count > 1 && i == count - 1;
    const std::string name = kq::host::WideToUtf8(kq::viewer::LayerItemText(i + 1, qdp.LayerKind(i), total, u"Total"));
    std::printf("layer %s (kind 0x%03X)\n", name.c_str(), qdp.LayerKind(i));
  }
  const kq::viewer::InkEstimates& ink = qdp.Inks();
  std::printf("white ink %lld, colour ink %lld, second dot count %u\n", static_cast<long long>(ink.whiteInk),
              static_cast<long long>(ink.colourInk), ink.secondDotCount);
  if (count == 0) return 0;
  kq::viewer::PreviewBitmap bitmap;
  if (!qdp.Render(count - 1, kq::viewer::ViewOptions{}, background, bitmap)) {
    std::printf("nothing to render\n");
    return 0;
  }
  const std::string png = kq::viewer::testing::EncodePng(bitmap);
  std::ofstream(out, std::ios::binary) << png;
  std::printf("preview %dx%d written to %s\n", bitmap.Width(), bitmap.Height(), out.c_str());
  return png.empty() ? 1 : 0;
}
