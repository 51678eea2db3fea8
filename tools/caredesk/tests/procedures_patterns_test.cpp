// The check-pattern print jobs that the tool embeds: each is one complete page of the print
// stream whose job-name record carries the name the printer's panel shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "testkit/printstream.h"

namespace {

std::vector<std::uint8_t> ReadJob(int id) {
  std::ifstream f(std::filesystem::path(KQ_CHECKPATTERN_DIR) / (std::to_string(id) + ".qdp"), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(CheckPatternJobs, CompletePagesWithTheirPanelNamesInTheHeadsInk) {
  // The raster planes each job prints: black for the colour heads, white for the white heads,
  // the first special ink for the PL/VM heads, white under the colour or special ink for the
  // alignment of the two.
  const std::set<std::uint16_t> black = {0x57}, white = {0x63}, plvm = {0xAB};
  const std::set<std::uint16_t> whiteBlack = {0x57, 0x63}, whitePlvm = {0x63, 0xAB};
  struct Case {
    int id;
    std::string name;
    std::set<std::uint16_t> rasters;
  } cases[] = {
      {167, "FIRING CHK COLOR_A", black},
      {168, "FIRING CHK COLOR_B", black},
      {169, "FIRING CHK WHITE_A", white},
      {170, "FIRING CHK WHITE_B", white},
      {171, "FIRING CHK PLVM_A", plvm},
      {172, "FIRING CHK PLVM_B", plvm},
      {175, "FEEDING PATTERN(1)", black},
      {176, "FEEDING PATTERN(2)", black},
      {179, "HEAD POSITION ADJUSTMENT_COLOR", black},
      {180, "HEAD POSITION ADJUSTMENT_WHITE", white},
      {181, "HEAD POSITION ADJUSTMENT_PLVM", plvm},
      {515, "COLOR ADJUSTMENT_COLOR", black},
      {516, "COLOR ADJUSTMENT_PLVM", plvm},
      {520, "ALIGN CHK_COLOR", whiteBlack},
      {521, "ALIGN CHK_COLOR", whiteBlack},
      {522, "ALIGN CHK_PLVM", whitePlvm},
      {523, "ALIGN CHK_PLVM", whitePlvm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto job = ReadJob(c.id);
    const auto parsed = kq::testkit::ReadPrintStream(job);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.leadIn, 2432u);
    EXPECT_EQ(parsed.start.bytes[5], 0x0C);
    EXPECT_EQ(parsed.start.bytes[6], 'P');
    EXPECT_TRUE(parsed.hasEnd);
    EXPECT_EQ(job.size() % 2048, 0u);
    const auto names = parsed.Find(0x22);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::string(names[0]->payload.begin(), names[0]->payload.end()), c.name + '\0');
    EXPECT_EQ(parsed.Find(0x50).size(), 1u) << "one group";
    EXPECT_EQ(parsed.Find(0x51).size(), 1u);
    std::set<std::uint16_t> rasters;
    for (std::uint16_t op : parsed.Opcodes())
      if (op == 0x57 || op == 0x58 || op == 0x59 || op == 0x5A || op == 0xAB || op == 0xAC || op == 0x63)
        rasters.insert(op);
    EXPECT_EQ(rasters, c.rasters);
  }
}

}  // namespace
