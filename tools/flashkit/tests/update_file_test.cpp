// The update-file reader: validation step by step (each failing step named), the CRC, the word
// and byte reads, and a file that changes between reads. Files come from testkit's generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/host.h"
#include "testkit/hostroot.h"
#include "testkit/update_file.h"
#include "update_file.h"

namespace {

using flashkit::FileCheck;
using flashkit::UpdateFile;
using kq::testkit::MakeUpdateFile;
using kq::testkit::PutUpdateFileWord;
using kq::testkit::SealUpdateFile;
using kq::testkit::UpdateFileSpec;

constexpr char16_t kPath[] = u"C:\\fw\\update.vwf";

UpdateFileSpec SmallSpec() {
  UpdateFileSpec spec;
  spec.parts[0] = {0x04010A2B, "main image"};
  spec.parts[3] = {0x01020003, std::string(9, '\x5A')};
  spec.tail = "tail";
  return spec;
}

// An area that holds the CRC field itself: the field is set to 0000 and the two unread bytes
// after it are chosen so that the area's CRC is 0000 (exactly one value of them gives it).
void SealAreaOverTheCrc(std::string& f) {
  const std::size_t offset = kq::testkit::UpdateFileWord(f, 71), length = kq::testkit::UpdateFileWord(f, 83);
  f[384] = f[385] = '\0';
  for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
    f[386] = static_cast<char>(v >> 8), f[387] = static_cast<char>(v);
    if (kq::testkit::Crc16Genibus(std::string_view(f).substr(offset, length)) == 0) return;
  }
  ADD_FAILURE() << "no value seals the area";
}

class UpdateFileTest : public testing::Test {
 protected:
  void Write(const std::string& bytes) const { root_.WriteFile("fw/update.vwf", bytes); }
  kq::testkit::TempHostRoot root_;
};

TEST(Crc16Genibus, CheckValueAndEmptyInput) {
  const std::string check = "123456789";
  EXPECT_EQ(flashkit::Crc16Genibus(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xD64E);
  EXPECT_EQ(flashkit::Crc16Genibus(nullptr, 0), 0x0000);
  EXPECT_EQ(kq::testkit::Crc16Genibus(check), 0xD64E);
}

TEST_F(UpdateFileTest, EveryValidationStep) {
  struct Row {
    const char* name;
    std::string bytes;
    FileCheck expected;
  };
  auto with = [](auto change) {
    UpdateFileSpec spec = SmallSpec();
    std::string file = MakeUpdateFile(spec);
    change(spec, file);
    return file;
  };
  auto fromSpec = [](auto change) {
    UpdateFileSpec spec = SmallSpec();
    change(spec);
    return MakeUpdateFile(spec);
  };
  const std::string valid = MakeUpdateFile(SmallSpec());
  const std::uint32_t size = static_cast<std::uint32_t>(valid.size());
  const Row rows[] = {
      {"valid, first edition", valid, FileCheck::Valid},
      {"second edition's letter", fromSpec([](UpdateFileSpec& s) { s.model_tag = "VKQV64JN0000000000"; }),
       FileCheck::Valid},
      {"only seven tag characters compared", fromSpec([](UpdateFileSpec& s) { s.model_tag = "VKQV64PX"; }),
       FileCheck::Valid},
      {"byte after the tag never read", with([](UpdateFileSpec&, std::string& f) { f[123] = '\x00'; }),
       FileCheck::Valid},
      {"first tag character differs", fromSpec([](UpdateFileSpec& s) { s.model_tag = "WKQV64PT"; }),
       FileCheck::WrongModelTag},
      {"tag in lower case", fromSpec([](UpdateFileSpec& s) { s.model_tag = "vkqv64pt"; }), FileCheck::WrongModelTag},
      {"seventh character another letter", fromSpec([](UpdateFileSpec& s) { s.model_tag = "VKQV64QT"; }),
       FileCheck::WrongModelTag},
      {"tag stored without complement", with([](UpdateFileSpec&, std::string& f) { f.replace(116, 7, "VKQV64P"); }),
       FileCheck::WrongModelTag},
      {"file ends inside the tag", valid.substr(0, 122), FileCheck::WrongModelTag},
      {"format in the other byte order", fromSpec([](UpdateFileSpec& s) { s.format[0] = 0x00, s.format[1] = 0x04; }),
       FileCheck::WrongFormat},
      {"format 4.1", fromSpec([](UpdateFileSpec& s) { s.format[1] = 0x01; }), FileCheck::WrongFormat},
      {"area as long as the file",
       with([size](UpdateFileSpec&, std::string& f) { PutUpdateFileWord(f, 71, 0), PutUpdateFileWord(f, 83, size); }),
       FileCheck::AreaNotShorter},
      {"area one byte shorter than the file", with([size](UpdateFileSpec&, std::string& f) {
         PutUpdateFileWord(f, 71, 0), PutUpdateFileWord(f, 83, size - 1), SealAreaOverTheCrc(f);
       }),
       FileCheck::Valid},
      {"area beyond the end", with([size](UpdateFileSpec&, std::string& f) {
         PutUpdateFileWord(f, 71, size - 3), PutUpdateFileWord(f, 83, 4);
       }),
       FileCheck::AreaUnreadable},
      {"area offset near 4 GiB",
       with([](UpdateFileSpec&, std::string& f) { PutUpdateFileWord(f, 71, 0xFFFFFFFE), PutUpdateFileWord(f, 83, 8); }),
       FileCheck::AreaUnreadable},
      {"empty area, CRC field 0000",
       with([](UpdateFileSpec&, std::string& f) { PutUpdateFileWord(f, 83, 0), PutUpdateFileWord(f, 96, 0x0000FFFF); }),
       FileCheck::Valid},
      {"empty area, CRC field not 0000",
       with([](UpdateFileSpec&, std::string& f) { PutUpdateFileWord(f, 83, 0), PutUpdateFileWord(f, 96, 0x00010000); }),
       FileCheck::ChecksumMismatch},
      {"low half of the CRC word not read",
       with([](UpdateFileSpec&, std::string& f) { f[386] = '\x12', f[387] = '\x34'; }), FileCheck::Valid},
      {"one image byte changed", with([](UpdateFileSpec&, std::string& f) { f[962] ^= 0x01; }),
       FileCheck::ChecksumMismatch},
      {"CRC field changed", with([](UpdateFileSpec&, std::string& f) { f[385] = static_cast<char>(f[385] ^ 0x80); }),
       FileCheck::ChecksumMismatch},
      {"unread header bytes hold anything", fromSpec([](UpdateFileSpec& s) { s.header_fill = 0xA5; }),
       FileCheck::Valid},
      // Area length, offset and CRC all read 0 beyond the end: an empty area with CRC 0x0000.
      {"file ends before byte 336", valid.substr(0, 200), FileCheck::Valid},
      // The CRC word reads 0, the images' area beyond the end can't be read.
      {"file ends inside the CRC field", valid.substr(0, 386), FileCheck::AreaUnreadable},
      // Length 0: nothing to read at the offset beyond the end; the CRC word reads 0.
      {"file ends inside the length word", valid.substr(0, 334), FileCheck::Valid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Write(row.bytes);
    UpdateFile file;
    EXPECT_EQ(file.CheckUpdateFile(kPath), row.expected);
    EXPECT_EQ(file.ValidateUpdateFile(kPath), row.expected == FileCheck::Valid);
    EXPECT_EQ(file.FilePath(), kPath);
  }
}

TEST_F(UpdateFileTest, PathsThatAreNoFile) {
  root_.WriteFile("fw/folder/inside.vwf", MakeUpdateFile(SmallSpec()));
  struct Row {
    const char16_t* path;
    FileCheck expected;
  } rows[] = {
      {u"", FileCheck::EmptyPath},
      {u"C:\\fw\\folder", FileCheck::NotAFile},
      {u"C:\\fw\\missing.vwf", FileCheck::NotAFile},
      {u"C:\\fw\\folder\\inside.vwf", FileCheck::Valid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(kq::host::WideToUtf8(row.path));
    UpdateFile file;
    EXPECT_EQ(file.CheckUpdateFile(row.path), row.expected);
    // The rejected path stays the current one.
    EXPECT_EQ(file.FilePath(), row.path);
  }
}

TEST_F(UpdateFileTest, WordsBytesAndTheMainVersion) {
  const std::string bytes = MakeUpdateFile(SmallSpec());
  Write(bytes);
  UpdateFile file;
  ASSERT_TRUE(file.ValidateUpdateFile(kPath));
  EXPECT_EQ(file.FileMainVersion(), 0x04010A2Bu);
  EXPECT_EQ(flashkit::VersionText(file.FileMainVersion()), u"4.01.0a2b");
  EXPECT_EQ(flashkit::VersionText(0x00010000), u"0.01.0000");
  EXPECT_EQ(file.ReadFileWord(132), 0x01020003u);
  EXPECT_EQ(file.ReadFileWord(151), 960u);  // the first image follows the header
  EXPECT_EQ(file.ReadFileWord(162), 10u);
  // The last whole word, then words that end or start beyond the file.
  const std::uint32_t last = static_cast<std::uint32_t>(bytes.size() / 4 - 1);
  EXPECT_EQ(file.ReadFileWord(last), kq::testkit::UpdateFileWord(bytes, last));
  EXPECT_EQ(file.ReadFileWord(last + 1), 0u);
  EXPECT_EQ(file.ReadFileWord(0x40000000), 0u);

  std::uint8_t image[10] = {};
  EXPECT_TRUE(file.ReadFileBytes(960, 10, image));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image), 10), "main image");
  const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  EXPECT_TRUE(file.ReadFileBytes(size - 4, 4, image));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image), 4), "tail");
  EXPECT_FALSE(file.ReadFileBytes(size - 3, 4, image));
  EXPECT_FALSE(file.ReadFileBytes(0xFFFFFFFF, 2, image));
  EXPECT_TRUE(file.ReadFileBytes(size, 0, image));
  EXPECT_TRUE(file.ReadFileBytes(0xFFFFFFFF, 0, image));  // nothing asked, nothing missing
}

TEST_F(UpdateFileTest, ReadsAfterValidationSeeTheFileAsItIsThen) {
  Write(MakeUpdateFile(SmallSpec()));
  UpdateFile file;
  ASSERT_TRUE(file.ValidateUpdateFile(kPath));
  // Replaced by a file that would not validate: read anew, not validated again.
  UpdateFileSpec other = SmallSpec();
  other.parts[0].version = 0x09000001;
  other.format[0] = 0x00;
  Write(MakeUpdateFile(other));
  EXPECT_EQ(file.FileMainVersion(), 0x09000001u);
  // A file shorter than the header: its words beyond the end read 0.
  Write(MakeUpdateFile(SmallSpec()).substr(0, 300));
  EXPECT_EQ(file.FileMainVersion(), 0u);
  EXPECT_EQ(file.ReadFileWord(151), 0u);
  // Gone: every read fails quietly.
  root_.WriteFile("fw/update.vwf", "");
  EXPECT_EQ(file.ReadFileWord(0), 0u);
  std::filesystem::remove(root_.path() / "fw/update.vwf");
  std::uint8_t b = 0;
  EXPECT_FALSE(file.ReadFileBytes(0, 0, &b));
  EXPECT_EQ(file.ReadFileWord(28), 0u);
}

}  // namespace
