/*
 * Writes a picture held in memory as an 8-bit RGB TIFF through libtiff, with alpha if wanted, and
 * can hand back the same file as a string. The string form goes through a temporary file that is
 * written, read back and deleted. A file that cannot be created or a row that cannot be written
 * throws std::runtime_error.
 */
#include "testkit/tifffile.h"

#include <tiffio.h>

#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kq::testkit {

void WriteTiff(const std::filesystem::path& file, const TiffPicture& p) {
  // The b or l in the mode fixes the byte order of the file, whatever machine runs this.
  TIFF* t = TIFFOpen(file.c_str(), p.bigEndian ? "wb" : "wl");
  if (!t) throw std::runtime_error("cannot write " + file.string());
  const int channels = p.alpha ? 4 : 3;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(p.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(p.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, p.lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
  // RGB accounts for three channels, so the fourth must be declared as an extra sample.
  if (p.alpha) {
    const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (p.orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(*p.orientation));
  if (p.resolution) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, (*p.resolution)[0]);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, (*p.resolution)[1]);
  }
  if (p.resolutionUnit) TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(*p.resolutionUnit));
  std::vector<std::uint8_t> row(std::size_t(p.width) * channels);
  for (int y = 0; y < p.height; ++y) {
    // Nothing checks the size here: samples must hold at least width * channels * height values,
    // row after row.
    std::copy_n(p.samples.begin() + std::ptrdiff_t(y) * std::ptrdiff_t(row.size()), row.size(), row.begin());
    if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
      TIFFClose(t);
      throw std::runtime_error("cannot write a row of " + file.string());
    }
  }
  TIFFClose(t);
}

std::string EncodeTiff(const TiffPicture& p) {
  std::string name = (std::filesystem::temp_directory_path() / "kqtiffXXXXXX").string();
  // mkstemp creates the file and puts the real name into the string; the descriptor is not needed,
  // as WriteTiff opens by name.
  const int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("no temporary file");
  close(fd);
  WriteTiff(name, p);
  std::ifstream in(name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(name);
  return bytes;
}

}  // namespace kq::testkit
