// The conversion of dropped images: white pixels, orientation, gamma, the output name, files that
// are not images, and the UI language.
#include <gtest/gtest.h>

#include <filesystem>

#include "converter.h"
#include "hosthelpers/hostenv.h"
#include "hosthelpers/model_table.h"
#include "platform/registry.h"
#include "testkit/hostroot.h"
#include "testkit/pngfile.h"

namespace {

namespace fs = std::filesystem;
using kq::testkit::PngPicture;

// Colours are written 0xRRGGBBAA, row by row. The height follows from the count, so this must be a
// multiple of the width: six colours at width 3 make two rows. Without alpha the lowest byte is
// dropped and a pixel has three samples.
PngPicture Pixels(bool alpha, std::initializer_list<std::uint32_t> rgba, int width) {
  PngPicture p;
  p.width = width;
  p.height = static_cast<int>(rgba.size()) / width;
  p.alpha = alpha;
  for (std::uint32_t c : rgba) {
    p.samples.push_back(static_cast<std::uint8_t>(c >> 24));
    p.samples.push_back(static_cast<std::uint8_t>(c >> 16));
    p.samples.push_back(static_cast<std::uint8_t>(c >> 8));
    if (alpha) p.samples.push_back(static_cast<std::uint8_t>(c));
  }
  return p;
}

class Converter : public ::testing::Test {
 protected:
  // Writes the picture, converts it and reads the result back. The check is an EXPECT because a
  // fatal ASSERT cannot be used in a function that returns a value; callers test the optional
  // before they use it.
  std::optional<PngPicture> Convert(const PngPicture& in) {
    kq::testkit::WritePng(root.path() / "art/logo.png", in);
    EXPECT_EQ(alphamaker::ConvertWhiteToTransparent(u"C:\\art\\logo.png", u"C:\\art\\logo.png_out.png"), 0);
    return kq::testkit::ReadPng(root.path() / "art/logo.png_out.png");
  }
  kq::testkit::TempHostRoot root;
};

TEST_F(Converter, PureWhiteBecomesTransparentWhateverItsAlpha) {
  // The first three pixels are white with full, half and zero alpha. The next two miss white by
  // one step in a single channel, blue and then red at 254, and must keep their alpha.
  const auto out = Convert(Pixels(true, {0xFFFFFFFF, 0xFFFFFF80, 0xFFFFFF00, 0xFFFFFEFF, 0xFEFFFFFF, 0x000000FF}, 3));
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(out->alpha);
  const std::uint32_t expected[] = {0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFEFF, 0xFEFFFFFF, 0x000000FF};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out->Rgba(i % 3, i / 3), expected[i]) << i;
}

// The white pixel is still matched, but the format has no alpha channel to hold the change, so it
// reads back opaque.
TEST_F(Converter, AnImageWithoutAlphaStaysOpaque) {
  const auto out = Convert(Pixels(false, {0xFFFFFFFF, 0x102030FF}, 2));
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(out->alpha);
  EXPECT_EQ(out->Rgba(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(out->Rgba(1, 0), 0x102030FFu);
}

// Tag 6 turns the pair clockwise, which puts the left pixel on top; tag 8 turns it the other way,
// with the right pixel on top. In a single row, tags 2 and 3 give the same picture, so telling a
// mirror image from a half turn is left to the operation table's test.
TEST_F(Converter, TheOrientationIsAppliedAndTheGammaDropped) {
  // Two pixels side by side; each row: the tag, the output size and its pixels row by row.
  const struct {
    std::optional<int> orientation;
    int w, h;
    std::uint32_t first, second;
  } cases[] = {{6, 1, 2, 0x112233FF, 0x445566FF}, {std::nullopt, 2, 1, 0x112233FF, 0x445566FF},
               {9, 2, 1, 0x112233FF, 0x445566FF}, {1, 2, 1, 0x112233FF, 0x445566FF},
               {2, 2, 1, 0x445566FF, 0x112233FF}, {8, 1, 2, 0x445566FF, 0x112233FF},
               {3, 2, 1, 0x445566FF, 0x112233FF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation.value_or(-1));
    PngPicture in = Pixels(true, {0x112233FF, 0x445566FF}, 2);
    in.orientation = c.orientation;
    // Every input carries a gamma, so its absence from the output shows that the conversion
    // removed it.
    in.gamma = 0.45455;
    const auto out = Convert(in);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->width, c.w);
    ASSERT_EQ(out->height, c.h);
    EXPECT_EQ(out->Rgba(0, 0), c.first);
    EXPECT_EQ(out->Rgba(c.w - 1, c.h - 1), c.second);
    EXPECT_FALSE(out->gamma.has_value());
  }
}

// Covers both edges of the range: 0, 1, 9 and a negative tag must all leave the image unturned.
TEST(Orientation, EachTagHasItsOperation) {
  namespace img = kq::imaging;
  const struct {
    short tag;
    img::RotateFlipType op;
  } cases[] = {{1, img::RotateNoneFlipNone}, {2, img::RotateNoneFlipX},    {3, img::Rotate180FlipNone},
               {4, img::Rotate180FlipX},     {5, img::Rotate90FlipX},      {6, img::Rotate90FlipNone},
               {7, img::Rotate270FlipX},     {8, img::Rotate270FlipNone},  {9, img::RotateNoneFlipNone},
               {0, img::RotateNoneFlipNone}, {-1, img::RotateNoneFlipNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(alphamaker::OrientationOperation(c.tag), c.op);
  }
}

// Two ways for the load to fail: a file that exists but holds text, and one that does not exist.
// Both return before the save, so no output file may appear.
TEST_F(Converter, WhatIsNotAnImageIsSkippedWithoutOutput) {
  root.WriteFile("art/notes.txt", "not an image");
  EXPECT_EQ(alphamaker::ConvertWhiteToTransparent(u"C:\\art\\notes.txt", u"C:\\art\\notes.txt_out.png"), -2);
  EXPECT_EQ(alphamaker::ConvertWhiteToTransparent(u"C:\\art\\none.png", u"C:\\art\\none.png_out.png"), -2);
  EXPECT_FALSE(fs::exists(root.path() / "art/notes.txt_out.png"));
  EXPECT_FALSE(fs::exists(root.path() / "art/none.png_out.png"));
}

TEST(OutputPath, TheInputsFullNameGetsTheSuffix) {
  EXPECT_EQ(alphamaker::OutputPathOf(u"C:\\art\\logo.png"), u"C:\\art\\logo.png_out.png");
  // 3 characters of drive and 252 letters make 255. The cut to 251 drops the last four letters,
  // and the suffix brings the result to 259.
  const std::u16string longPath = u"C:\\" + std::u16string(252, u'a');
  ASSERT_EQ(longPath.size(), 255u);
  const std::u16string out = alphamaker::OutputPathOf(longPath);
  EXPECT_EQ(out, longPath.substr(0, 251) + u"_out.png");
  EXPECT_EQ(out.size(), 259u);
}

// The text file stands between the two images to show that a failed load does not end the loop.
TEST_F(Converter, DroppedFilesAreConvertedInTheirOrderAndOutputsReplaced) {
  kq::testkit::WritePng(root.path() / "art/a.png", Pixels(true, {0xFFFFFFFF}, 1));
  kq::testkit::WritePng(root.path() / "art/c.png", Pixels(true, {0x000000FF}, 1));
  root.WriteFile("art/b.txt", "text");
  // This is not a PNG, so reading the output back as one succeeds only if the conversion replaced
  // it.
  root.WriteFile("art/c.png_out.png", "an older output");
  alphamaker::ConvertDroppedFiles({u"C:\\art\\a.png", u"C:\\art\\b.txt", u"C:\\art\\c.png"});
  const auto a = kq::testkit::ReadPng(root.path() / "art/a.png_out.png");
  const auto c = kq::testkit::ReadPng(root.path() / "art/c.png_out.png");
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a->Rgba(0, 0), 0xFFFFFF00u);
  EXPECT_EQ(c->Rgba(0, 0), 0x000000FFu);
  EXPECT_FALSE(fs::exists(root.path() / "art/b.txt_out.png"));
}

// The order matters: the token cases run while the registry value does not exist yet, so a name
// without a token falls through to English. The value is created only after them.
TEST(UiLanguage, TheFileNameDecidesThenTheProModelsSetupLanguage) {
  kq::testkit::TempHostRoot root;
  const struct {
    const char16_t* name;
    LANGID lang;
  } tokens[] = {{u"\\alphamaker_jpn.exe", 1041}, {u"\\alpha_fre_eng.exe", 1033}, {u"\\am_spn.exe", 3082},
                {u"\\am_spa.exe", 1033},         {u"\\AM_JPN.exe", 1033},        {u"\\am_tur.exe", 1055}};
  for (const auto& t : tokens) {
    SCOPED_TRACE(kq::host::WideToUtf8(t.name));
    EXPECT_EQ(alphamaker::ChooseUiLanguage(t.name), t.lang) << "no registry value: English";
  }
  HKEY k = nullptr;
  // The key is made in the 32-bit view, where the converter looks for it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQVpro Tools", 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // A setup language number, not a LANGID; the setup-language map turns 17 into 1041.
  const DWORD japanese = 17;
  ASSERT_EQ(RegSetValueExW(k, u"SetupLangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&japanese), 4),
            ERROR_SUCCESS);
  EXPECT_EQ(alphamaker::ChooseUiLanguage(u"\\alphamaker.exe"), 1041);
  // The Japanese registry value is still there, so this shows that the file name's token wins.
  EXPECT_EQ(alphamaker::ChooseUiLanguage(u"\\alphamaker_ger.exe"), 1031);
  // Only the type changes while the name and the bytes stay the same, so the fall back to English
  // can come only from the type check.
  ASSERT_EQ(RegSetValueExW(k, u"SetupLangID", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&japanese), 4),
            ERROR_SUCCESS);
  EXPECT_EQ(alphamaker::ChooseUiLanguage(u"\\alphamaker.exe"), 1033) << "only a REG_DWORD counts";
  RegCloseKey(k);
}

}  // namespace
