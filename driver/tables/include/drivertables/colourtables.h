// Table generator, colour part: calibration (.qdc), colour LUT (.qdl), improve (.qdia), chroma
// (.qdcp), gamma (KQV6PT.qdcb) and white-table (.qdw1-.qdw9) files in the driver's formats, with
// plausible values of our own: a smooth RGB to K/Y/C/M (+ special inks, white) separation and
// smooth curves, so that a driver folder filled by it prints a recognisable image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kq::drivertables {

using Bytes = std::vector<std::uint8_t>;

// A 116-byte table header: the name text, int32 a at byte 32 and b at byte 36 (little-endian).
Bytes TableHeader(const std::string& name, std::int32_t a, std::int32_t b);
// Appends 16-bit little-endian values.
void AppendLe16(Bytes& out, const std::vector<std::uint16_t>& values);

// The separation of one RGB colour into n channels (4: K Y C M; 5: + white; 6: + two special
// inks; 7: + both), amounts 0..4,080.
std::vector<std::uint16_t> SeparateColour(int r, int g, int b, int channels);
// The 17x17x17 grid of SeparateColour at the node coordinates (16i, 255 for node 16).
std::vector<std::uint16_t> LutGrid(int channels);

// Whole files.
Bytes LutFile(int channels);  // table kind channels - 2
Bytes CalibrationFile(bool whiteForm);
Bytes ImproveFile();
Bytes ChromaFile();
std::string GammaFileText();
std::string WhiteTableText(int variant);  // variant 1..9

// The channel count a LUT file name stands for (white and special inks read from the name).
int LutChannelsOfName(const std::string& name);
// The first generated colour LUT file name with that many channels (empty when there is none).
std::string LutFileNameFor(int channels);
// Every calibration, LUT, improve, chroma, gamma and white-table file name that job setup and
// the ink stage can select.
std::vector<std::string> CalibrationFileNames();
std::vector<std::string> LutFileNames();
std::vector<std::string> WhiteTableFileNames();

// Writes all of them into a folder (made when missing).
void WriteColourTables(const std::filesystem::path& folder);

}  // namespace kq::drivertables
