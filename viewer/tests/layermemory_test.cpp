// Memory that grows with what is shown: of a many-layer job only the composite and the layers
// used last keep their planes, the others are decoded again from the file when shown, and the
// bound on the planes follows the machine's memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/host.h"
#include "session.h"
#include "viewer_test_util.h"

namespace kq::viewer::testing {
namespace {

// A 1 x 1 inch platen: row buffer 300 bytes, preview grid 300 x 150, bitmap 900 x 150 bytes;
// a layer's colour planes 300 x 150 x 4 x 2 bytes, its white plane 300 x 150 x 2 bytes.
constexpr std::size_t kRow = 300, kBitmap = std::size_t{900} * 150, kColour = std::size_t{300} * 150 * 8,
                      kWhite = std::size_t{300} * 150 * 2;
constexpr int kLayers = 10;
constexpr int kTop = 149;  // the preview row of the page's first raster rows, drawn upwards

// Raster opcodes of C, M, Y and K (colour channels 0-3).
constexpr std::uint16_t kChannelOpcode[] = {0x59, 0x5A, 0x58, 0x57};

// Ten layers, each with dots of its own: layer i a full byte in channel i % 4 at preview row i,
// column i; the odd layers carry white there too (a byte of four dots). Layer 5 changes the
// job's settings before its graphics end (white density 20/19 from then on); layer 6 is printed
// at 600 x 600 dpi, drawn upwards, its byte at column 3 of the page's first row.
std::string TenLayers() {
  StreamBuilder b;
  // Room for ten layers and their list entries, each with the composite's slot.
  b.Zeros(2432).Start(0x14, kLayers, kLayers).Platen(1, 1);
  for (int i = 0; i < kLayers; ++i) {
    GraphicsStartFields g;
    g.white = i % 2;
    if (i == 6) {
      g.xdpi = g.ydpi = 600;
      g.direction = 0;
    }
    GraphicsStart(b, g).Compress(0);
    const int column = i == 6 ? 3 : i;
    Bytes data(static_cast<std::size_t>(column) + 1, 0);
    data.back() = 0xFF;
    b.LineFeed(i == 6 ? 0 : 8 * i).Raster(kChannelOpcode[i % 4], 0, 0, data);
    if (i % 2 == 1) {
      data.back() = 0x0F;
      b.Raster(0x63, 0, 0, data);
    }
    if (i == 5) {
      Bytes settings(32, 0);
      settings[30] = 1;
      b.Sharp(0x2D, settings);
    }
    b.GraphicsEnd();
  }
  b.End().Zeros(2048);
  return b.str();
}

struct Dot {
  int row, column, channel;  // channel -1: the white plane
  int value;
};

// What each layer's planes must hold, worked out by hand from the rows above: 2,048 for a full
// 1-bit byte, 1,024 for four white dots (1,077 = floor(1,024 x 20 / 19) after the settings
// change), layer 6 doubled both ways from the top row; and nothing where the others print.
std::vector<Dot> Expected(int layer) {
  std::vector<Dot> dots;
  if (layer == 6) {
    for (int row : {kTop, kTop - 1})
      for (int column : {6, 7}) dots.push_back({row, column, 2, 2048});
    dots.push_back({kTop, 5, 2, 0});
    dots.push_back({kTop - 2, 6, 2, 0});
  } else {
    dots.push_back({layer, layer, layer % 4, 2048});
    dots.push_back({layer, layer + 1, layer % 4, 0});
  }
  if (layer % 2 == 1) dots.push_back({layer, layer, -1, layer < 5 ? 1024 : 1077});
  const int other = (layer + 1) % kLayers == 6 ? 7 : (layer + 1) % kLayers;
  dots.push_back({other, other, other % 4, 0});
  return dots;
}

void ExpectDots(const Layer& l, const std::vector<Dot>& dots) {
  for (const Dot& d : dots) {
    SCOPED_TRACE(::testing::Message() << "row " << d.row << " column " << d.column << " channel " << d.channel);
    const std::size_t pixel = static_cast<std::size_t>(d.row) * static_cast<std::size_t>(l.stride) + d.column;
    if (d.channel < 0) {
      ASSERT_TRUE(l.white);
      EXPECT_EQ(l.white.get()[pixel], d.value);
    } else {
      EXPECT_EQ(l.colour.get()[pixel * l.channels + d.channel], d.value);
    }
  }
}

class LayerMemory : public ViewerFileTest {
 protected:
  std::unique_ptr<CQdpFile> LoadTen(int residentLayers = RasterPlanes::kResidentLayers, std::size_t limit = 0,
                                    int* code = nullptr) {
    root_.WriteFile("Users/op/Documents/ten.qdv6", TenLayers());
    auto file = std::make_unique<CQdpFile>(u"C:\\Users\\op\\Documents\\ten.qdv6");
    file->SetResidentLayers(residentLayers);
    file->SetMemoryLimit(limit);
    WCHAR message[kMessageChars];
    std::uint32_t bg = 0;
    const int result = file->Load(message, 0, &bg, true);
    if (code != nullptr) *code = result;
    EXPECT_TRUE(code != nullptr || result == 0) << kq::host::WideToUtf8(message);
    return file;
  }
};

TEST_F(LayerMemory, EveryLayerDecodesToItsOwnDotsInAnyOrder) {
  const std::vector<int> forward = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<int> backward = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const std::vector<int> scattered = {5, 0, 9, 5, 6, 1, 8, 2, 2, 7, 3, 4, 6};
  for (const auto* order : {&forward, &backward, &scattered}) {
    std::unique_ptr<CQdpFile> file = LoadTen();
    ASSERT_EQ(file->LayerCount(), kLayers + 1);
    const LayerJobValues values = file->Planes().JobValues();
    for (int layer : *order) {
      SCOPED_TRACE(::testing::Message() << "layer " << layer);
      const Layer* l = file->DecodedLayer(layer);
      ASSERT_NE(l, nullptr);
      ExpectDots(*l, Expected(layer));
      EXPECT_LE(file->Planes().ResidentCount(), RasterPlanes::kResidentLayers);
    }
    // The replays leave the job as the load left it: the settings of the last record and the
    // values of the last graphics start.
    EXPECT_EQ(file->Settings().settings[30], 1);
    EXPECT_EQ(file->Planes().JobValues().resolutionMode, values.resolutionMode);
    EXPECT_EQ(file->Planes().JobValues().whiteType, values.whiteType);
    EXPECT_EQ(file->Planes().JobValues().yResolution, 1200);
  }
}

TEST_F(LayerMemory, TheCompositeSumsEveryLayer) {
  std::unique_ptr<CQdpFile> file = LoadTen();
  const Layer* total = file->Planes().Composite();
  ASSERT_NE(total, nullptr);
  for (int layer = 0; layer < kLayers; ++layer) {
    SCOPED_TRACE(layer);
    std::vector<Dot> dots = Expected(layer);
    dots.pop_back();  // the composite holds the other layer's dot as well
    ExpectDots(*total, dots);
  }
}

TEST_F(LayerMemory, PreviewsOfDecodedLayersMatchPreviewsOfKeptOnes) {
  // Every layer kept against every preview decoded again from the file.
  std::unique_ptr<CQdpFile> kept = LoadTen(kLayers);
  std::unique_ptr<CQdpFile> decoded = LoadTen(1);
  EXPECT_EQ(kept->Planes().ResidentCount(), kLayers);
  EXPECT_EQ(decoded->Planes().ResidentCount(), 1);
  for (const ViewOptions& view : {ViewOptions{}, ViewOptions{true, false, 0x7F}}) {
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i <= kLayers; ++i) {
        const int entry = pass == 0 ? i : kLayers - i;
        SCOPED_TRACE(::testing::Message() << "entry " << entry << " white only " << view.whiteOnly);
        PreviewBitmap want, got;
        ASSERT_TRUE(kept->Render(entry, view, 0x204060, want));
        ASSERT_TRUE(decoded->Render(entry, view, 0x204060, got));
        EXPECT_EQ(got.Width(), 152);  // 1-bit layers: (300 + 7) / 8 x 4 columns
        EXPECT_EQ(got.Height(), 150);
        EXPECT_TRUE(got.pixels == want.pixels);
      }
  }
}

TEST_F(LayerMemory, PeakIsTheCompositeAndThreeLayers) {
  std::unique_ptr<CQdpFile> file = LoadTen();
  // While the file is walked: the composite, then at most three layers, the last two with white
  // and one without.
  EXPECT_EQ(file->Planes().MemoryPeak(), kRow + kBitmap + (kColour + kWhite) * 3 + kColour);
  EXPECT_EQ(file->Planes().MemoryUsed(), kRow + kBitmap + (kColour + kWhite) * 3 + kColour);
  // Showing three layers with white after one another: the composite and three such layers, far
  // less than the eleven plane sets of keeping every layer.
  for (int layer : {1, 3, 5, 0, 2, 4, 6, 7, 8, 9}) ASSERT_NE(file->DecodedLayer(layer), nullptr);
  EXPECT_EQ(file->Planes().MemoryPeak(), kRow + kBitmap + (kColour + kWhite) * 4);
  EXPECT_EQ(file->Planes().ResidentCount(), 3);
  // A file about to be replaced keeps only its composite.
  file->ReleaseLayers();
  EXPECT_EQ(file->Planes().MemoryUsed(), kRow + kBitmap + kColour + kWhite);
  EXPECT_EQ(file->Planes().ResidentCount(), 0);
  ExpectDots(*file->DecodedLayer(3), Expected(3));
}

TEST_F(LayerMemory, ALowBoundKeepsFewerLayersUntilNothingFits) {
  // The composite and one layer with white fit: every layer is still shown, one at a time.
  const std::size_t least = kRow + kBitmap + 2 * (kColour + kWhite);
  int code = 1;
  std::unique_ptr<CQdpFile> file = LoadTen(RasterPlanes::kResidentLayers, least, &code);
  ASSERT_EQ(code, 0);
  for (int layer : {0, 9, 4, 5}) {
    SCOPED_TRACE(layer);
    const Layer* l = file->DecodedLayer(layer);
    ASSERT_NE(l, nullptr);
    ExpectDots(*l, Expected(layer));
    EXPECT_EQ(file->Planes().ResidentCount(), 1);
    EXPECT_LE(file->Planes().MemoryUsed(), least);
  }
  // One byte less: layer 1's white plane finds no room beside the composite.
  file = LoadTen(RasterPlanes::kResidentLayers, least - 1, &code);
  EXPECT_EQ(code, -62);
  EXPECT_EQ(file->Detail(), "alloc DIB memory");
}

TEST_F(LayerMemory, TheBoundFollowsTheMachinesMemory) {
  // One layer with white needs the row buffer, the bitmap, its planes and the composite's.
  constexpr std::uint64_t kNeeded = kRow + kBitmap + 2 * (kColour + kWhite);
  constexpr std::uint64_t kPlenty = std::uint64_t{1} << 40;
  struct Case {
    const char* name;
    std::uint64_t totalPhys, availVirtual;
    int code;
  } cases[] = {
      {"half the memory is enough", 2 * kNeeded, kPlenty, 0},
      {"half the memory is a byte short", 2 * kNeeded - 2, kPlenty, -62},
      {"the address space is short", kPlenty, kNeeded - 1, -62},
      {"a large machine", kPlenty, kPlenty, 0},
  };
  StreamBuilder body;
  GraphicsStartFields g;
  g.white = 1;
  GraphicsStart(body, g).GraphicsEnd();
  root_.WriteFile("Users/op/Documents/a.qdv6", Job(body.str(), 0x14, 1, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kq::host::SetMemory({c.totalPhys, c.totalPhys / 4, kPlenty, c.availVirtual});
    CQdpFile f(u"C:\\Users\\op\\Documents\\a.qdv6");
    WCHAR message[kMessageChars];
    std::uint32_t bg = 0;
    EXPECT_EQ(f.Load(message, 0, &bg, true), c.code);
    EXPECT_EQ(kq::host::WideToUtf8(message), c.code ? "alloc DIB memory" : "");
    EXPECT_EQ(f.Planes().MemoryLimit(), std::min(c.totalPhys / 2, c.availVirtual));
  }
}

TEST_F(LayerMemory, AFileChangedSinceTheLoadIsNotDecodedAgain) {
  std::unique_ptr<CQdpFile> file = LoadTen();
  ASSERT_NE(file->DecodedLayer(9), nullptr);  // kept
  const std::filesystem::path path = root_.path() / "Users/op/Documents/ten.qdv6";
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  EXPECT_EQ(file->DecodedLayer(0), nullptr);
  PreviewBitmap bitmap;
  EXPECT_FALSE(file->Render(0, ViewOptions{}, 0, bitmap));
  EXPECT_TRUE(file->Render(kLayers, ViewOptions{}, 0, bitmap));  // the composite stays
}

TEST_F(LayerMemory, ASessionShowsEveryLayerAndKeepsTheOldFileOnAFailedOpen) {
  ViewerSession session;
  root_.WriteFile("Users/op/ten.qdv6", TenLayers());
  ASSERT_TRUE(session.Open(u"C:\\Users\\op\\ten.qdv6", nullptr));
  std::vector<std::vector<std::uint8_t>> shown;
  for (int item = 0; item <= kLayers; ++item) {
    session.SelectLayer(item);
    ASSERT_TRUE(session.Render()) << item;
    shown.push_back(session.Bitmap().pixels);
  }
  root_.WriteFile("Users/op/bad.qdv6", "A");
  OpenFailure failure;
  EXPECT_FALSE(session.Open(u"C:\\Users\\op\\bad.qdv6", &failure));
  EXPECT_EQ(failure.code, -21);
  for (int item : {2, 7, 0, 10}) {
    SCOPED_TRACE(item);
    session.SelectLayer(item);
    ASSERT_TRUE(session.Render());
    EXPECT_TRUE(session.Bitmap().pixels == shown[static_cast<std::size_t>(item)]);
  }
}

}  // namespace
}  // namespace kq::viewer::testing
