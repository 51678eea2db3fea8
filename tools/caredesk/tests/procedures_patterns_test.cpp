// The check-pattern print jobs that the tool embeds: each is one complete page of the print
// stream whose job-name record carries the name the printer's panel shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/printstream.h"

namespace {

std::vector<std::uint8_t> ReadJob(int id) {
  std::ifstream f(std::filesystem::path(KQ_CHECKPATTERN_DIR) / (std::to_string(id) + ".qdp"), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(CheckPatternJobs, CompletePagesWithTheirPanelNames) {
  struct Case {
    int id;
    std::string name;
  } cases[] = {
      {167, "FIRING CHK COLOR_A"},
      {168, "FIRING CHK COLOR_B"},
      {169, "FIRING CHK WHITE_A"},
      {170, "FIRING CHK WHITE_B"},
      {171, "FIRING CHK PLVM_A"},
      {172, "FIRING CHK PLVM_B"},
      {175, "FEEDING PATTERN(1)"},
      {176, "FEEDING PATTERN(2)"},
      {179, "HEAD POSITION ADJUSTMENT_COLOR"},
      {180, "HEAD POSITION ADJUSTMENT_WHITE"},
      {181, "HEAD POSITION ADJUSTMENT_PLVM"},
      {515, "COLOR ADJUSTMENT_COLOR"},
      {516, "COLOR ADJUSTMENT_PLVM"},
      {520, "ALIGN CHK_COLOR"},
      {521, "ALIGN CHK_COLOR"},
      {522, "ALIGN CHK_PLVM"},
      {523, "ALIGN CHK_PLVM"},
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
    EXPECT_FALSE(parsed.Find(0x50).empty());
    EXPECT_FALSE(parsed.Find(0x51).empty());
  }
}

}  // namespace
