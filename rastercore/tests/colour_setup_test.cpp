// Every table that job setup can select is in a generated driver folder and opens in the colour
// and ink stages, except where a shared table has no special-ink form.
#include <gtest/gtest.h>

#include "colour/colour_stage.h"
#include "colour/table_file.h"
#include "jobsetup.h"
#include "testkit/colourtables.h"
#include "testkit/hostroot.h"
#include "testkit/tables.h"

namespace kq::raster {
namespace {

TEST(ColourSetup, EverySelectedTableOpens) {
  kq::testkit::TempHostRoot root;
  kq::testkit::WriteColourTables(root.DriverFolder());
  // Limits the ink stage accepts: a total of 0..400 % and a limit gamma of 1..1,000.
  kq::testkit::AutoSettingValues limits;
  limits.baseLimit = 300;
  limits.fixedLimit = 280;
  limits.fixedLevel = 1.0f;
  limits.levels = {1.0f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.8f, 2.0f};
  kq::testkit::WriteAutoSettingFiles(root.DriverFolder(), limits);
  int opened = 0, refused = 0;
  for (int white : {0, 1})
    for (int resX : {0, 3})
      for (int resY : {0, 4, 3})
        for (int special : {0, 1, 2})
          for (int inkSetCode : {0, 2, 3})
            for (int off : {0, 1})
              for (int film : {0, 2})
                for (int variant = 0; variant < 8; ++variant) {
                  QDPlatenParam platen{};
                  QDImgProcessParam param{};
                  param.WhiteInkUsed = white;
                  param.ResolutionXCode = resX;
                  param.ResolutionYCode = resY;
                  platen.SpecialInkSet = special;
                  platen.InkSet = white ? 2 : 0;
                  platen.FilmMode = film;
                  param.InkSetCode = inkSetCode;
                  param.CmyOffTables = off;
                  param.WhiteInkVersion = variant & 1;
                  param.NaturalColour = (variant >> 1) & 1;
                  param.NonBleed = (variant >> 2) & 1;
                  param.AutoSettingEnabled = 1;
                  param.WhiteUnits = 1;
                  param.Highlight = 1 + (variant + resY) % 13;
                  param.OptionFlagB = variant & 1;
                  param.WhiteAmount = 100;
                  param.WhiteRowAmount = 200;
                  ASSERT_TRUE(RunJobSetup(param, platen, DriverFolder()).ok());
                  SCOPED_TRACE(param.ColourLutPath);
                  const bool hasSpecial = special == 1 || special == 2;
                  const int n = 4 + (hasSpecial ? 2 : 0) + (white ? 1 : 0);
                  const bool hr = resX == 3, k = inkSetCode == 2, offTables = off || inkSetCode == 3;
                  // Shared tables without a special-ink form: every 600-dpi table, and the HR
                  // "_OFF" table of white under CMY.
                  const bool noSpecialForm = !hr || (white && !k && offTables);
                  auto cc = OpenColourConverter(param, platen, n);
                  if (hasSpecial && noSpecialForm) {
                    EXPECT_EQ(cc.code(), -704);
                    ++refused;
                  } else {
                    EXPECT_TRUE(cc.ok()) << cc.code();
                    ++opened;
                  }
                  auto inks = OpenInkGenerator(param, hasSpecial ? 6 : 4, 16);
                  EXPECT_TRUE(inks.ok()) << inks.code() << " " << param.CalibrationTablePath;
                }
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace kq::raster
