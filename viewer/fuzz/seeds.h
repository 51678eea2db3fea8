// Seed streams of the parser's fuzz target: small jobs that reach every record handler, the
// raster decoders and the layer composition.
#pragma once

#include <string>
#include <vector>

#include "streambuilder.h"

namespace kq::viewer::testing {

// The list must not be empty: the replay driver indexes it with Below(size()), which gives 0 for
// an empty list. The streams differ in their lead-in too, with 64 zero bytes, 8 and none.
inline std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  // Appends one layer to the shared stream b. The raster bytes must fit the compression value
  // given here, hence the two branches; the rows after them are the same for both.
  auto layer = [](StreamBuilder& b, GraphicsStartFields g, std::uint8_t compression) {
    GraphicsStart(b, g).Compress(compression).LineFeed(0);
    if (compression == 0) {
      b.Raster(0x59, 8, 0, {0xFF, 0x55, 0xAA, 0x01}).Raster(0x63, 0, 0, {0x0F, 0xF0});
    } else {
      b.Raster(0x57, 0, 0, {0xFE, 0xAA, 0x02, 1, 2, 3}).Raster(0x63, 16, 0, {0x81, 0x33, 0x00, 0x44});
    }
    b.LineFeed(9).Raster(0x5A, 0, 0, {0x03, 0x11, 0x22, 0x33, 0x44}).Raster(0xAB, 0, 0, {0x80, 0x7F});
    b.GraphicsEnd();
  };
  {
    StreamBuilder b;
    b.Zeros(64).Start(0x14, 2, 4).Platen(1, 1).Sharp(0x22, {'s', 'e', 'e', 'd', 0});
    b.Sharp(0x2D, Bytes(32, 1)).Sharp(0x2C, Bytes(32, 0xFE)).Sharp(0x2B, {1, 0, 0, 0, 0, 0, 0, 0});
    GraphicsStartFields g;
    g.white = 1;
    g.modes = 5;
    layer(b, g, 1);
    // g still holds white 1 and modes 5 from the first layer. The second one goes out with
    // compression 0, so this stream takes both branches of the lambda.
    g.xdpi = 600;
    g.ydpi = 600;
    g.direction = 0;
    layer(b, g, 0);
    Bytes dots(136, 0);
    dots[131] = 9;
    b.Sharp(0x53, dots).Sharp(0xA6, Bytes(40, 0)).End();
    seeds.push_back(b.str());
  }
  {
    StreamBuilder b;
    b.Zeros(8).Start(0x74, 1, 6).Platen(1, 1).Checksum(1, 2);
    GraphicsStartFields g;
    g.white = 2;
    g.whiteType = 'A';
    g.ydpi = 900;
    g.b14 = 0x07;
    g.specialSet = 3;
    layer(b, g, 1);
    Bytes dots(128, 0);
    dots[16] = 4;
    dots[23] = 1;
    b.Sharp(0x53, dots).End();
    seeds.push_back(b.str());
  }
  {
    StreamBuilder b;
    b.Start(0x10, 1, 4).Platen(1, 1);
    GraphicsStartFields g;
    g.ydpi = 600;
    layer(b, g, 1);
    // The 0x53 record has a different length in each seed: 136, 128 and here 64 bytes.
    Bytes dots(64, 0);
    dots[0] = 4;
    dots[7] = 3;
    b.Sharp(0x53, dots).Sharp(0x77, {1, 2, 3}).End();
    seeds.push_back(b.str());
  }
  return seeds;
}

}  // namespace kq::viewer::testing
