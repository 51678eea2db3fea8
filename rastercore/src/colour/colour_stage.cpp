/*
 * Carries the page's parameter blocks and rows over to the colour and ink stages. Two functions
 * turn the blocks into plain settings, which the open functions hand to ColourConverter and
 * InkGenerator. For the transparent-colour rules, FilterColourRow has to store a worker's RGB row
 * before ConvertColourRow runs on it; FillColourRowFromPlaneFile fills a row from file bytes
 * instead. The row functions pass on pointers to the planes, so results land directly in the
 * RasterRow.
 */
#include "colour/colour_stage.h"

#include <cstring>

#include "colour/table_file.h"

namespace kq::raster {
namespace {

// A path field of the block: up to its terminator, or the whole field when it has none.
std::string PathField(const char (&field)[260]) { return std::string(field, strnlen(field, sizeof field)); }

}  // namespace

// The table and improve paths come from the block, while the chroma path is a fixed file name in
// the driver folder. Values are copied without a range check.
ColourSettings ColourSettingsFrom(const QDImgProcessParam& p, const QDPlatenParam& platen) {
  ColourSettings s;
  s.whiteInkUsed = p.WhiteInkUsed != 0;
  s.inkSet = platen.InkSet;
  s.specialInkSet = platen.SpecialInkSet;
  s.inkSetCode = p.InkSetCode;
  s.cmyOffTables = p.CmyOffTables != 0;
  s.lutPath = PathField(p.ColourLutPath);
  s.improvePath = PathField(p.ImproveTablePath);
  s.chromaPath = DriverFolder() + "KQV6PT.qdcp";
  s.contrast = p.Contrast;
  s.saturation = p.Saturation;
  s.brightness = p.Brightness;
  return s;
}

// The adjustments are stored by slot constant, so their order in the block does not matter.
// Numbers are passed on as they are; InkGenerator::Open clamps the adjustments and white scales
// and refuses an ink limit outside its range.
InkSettings InkSettingsFrom(const QDImgProcessParam& p) {
  InkSettings s;
  s.whiteInkUsed = p.WhiteInkUsed != 0;
  s.calibrationPath = PathField(p.CalibrationTablePath);
  s.driverFolder = DriverFolder();
  s.adjust[kSlotK] = p.BlackAdjust;
  s.adjust[kSlotY] = p.YellowAdjust;
  s.adjust[kSlotC] = p.CyanAdjust;
  s.adjust[kSlotM] = p.MagentaAdjust;
  s.adjust[kSlotS1] = p.Special1Adjust;
  s.adjust[kSlotS2] = p.Special2Adjust;
  s.maskCurveLevel = p.MaskCurveLevel;
  s.inkSetCode = p.InkSetCode;
  s.plainWhiteCurve = p.PlainWhiteCurve != 0;
  s.whiteScale = p.WhiteScale;
  s.whiteStepScale = p.WhiteStepScale;
  s.whiteUnits = p.WhiteUnits;
  s.whiteAmount = p.WhiteAmount;
  s.whiteRowAmount = p.WhiteRowAmount;
  s.optionFlagA = p.OptionFlagA != 0;
  s.optionFlagB = p.OptionFlagB;
  s.inkLimitResult = p.InkLimitResult;
  s.inkLevelResult = p.InkLevelResult;
  s.transparentColourOn = p.TransparentColourOn != 0;
  for (int c = 0; c < 3; ++c) s.transparentRgb[c] = p.TransparentColourRGB[c];
  s.colourTolerance = p.ColourTolerance;
  s.highlight = p.Highlight;
  s.resolutionXCode = p.ResolutionXCode;
  s.curveOption = p.CurveOption;
  s.improveSet = p.ImproveTablePath[0] != '\0';
  return s;
}

Result<std::unique_ptr<ColourConverter>> OpenColourConverter(const QDImgProcessParam& param,
                                                             const QDPlatenParam& platen, int channels) {
  return ColourConverter::Open(ColourSettingsFrom(param, platen), channels);
}

// Takes ownership by value, so the converter is destroyed with the parameter and the caller's
// pointer is empty afterwards.
Status CloseColourConverter(std::unique_ptr<ColourConverter> converter) {
  if (!converter) return ColourCode::CloseInvalid;
  return Status::Ok();
}

Result<std::unique_ptr<InkGenerator>> OpenInkGenerator(const QDImgProcessParam& param, int colourPlanes, int width) {
  return InkGenerator::Open(InkSettingsFrom(param), colourPlanes, width);
}

Status ConvertColourRow(const ColourConverter* converter, const std::uint8_t* rgb, const std::uint8_t* alpha,
                        const std::uint8_t* special, int count, RasterRow& row, int first, int rowNumber,
                        std::int32_t simple, const InkGenerator* inks, int worker, ColourScratch* scratch) {
  // The plane count is checked before the loop below stores one pointer per plane in planes.plane.
  if (converter == nullptr || !row.wide() || row.planes() > 8) return ColourCode::ConvertInvalid;
  PlaneRow planes;
  planes.planes = row.planes();
  planes.samples = row.samplesPerPlane();
  for (int p = 0; p < row.planes(); ++p) planes.plane[p] = row.Samples(p);
  return converter->ConvertRow(rgb, alpha, special, count, planes, first, rowNumber, simple != 0, inks, worker,
                               scratch);
}

Status FilterColourRow(InkGenerator* inks, int worker, const std::uint8_t* rgb, int count) {
  if (inks == nullptr) return InkCode::FilterInvalidHook;
  return inks->FilterRow(worker, rgb, count);
}

Status FillColourRowFromPlaneFile(const InkGenerator* inks, const std::uint8_t* fileRow, int count, RasterRow& row,
                                  int offset) {
  if (inks == nullptr || !row.wide() || row.planes() > 8) return InkCode::InvalidGeneratorPlaneFile;
  PlaneRow planes;
  planes.planes = row.planes();
  planes.samples = row.samplesPerPlane();
  for (int p = 0; p < row.planes(); ++p) planes.plane[p] = row.Samples(p);
  bool blank = false;
  const Status rc = inks->FillFromPlaneFile(fileRow, count, planes, offset, &blank);
  // The row's blank flag changes only on success; after a failure it keeps its earlier value.
  if (rc.ok()) row.blank = blank;
  return rc;
}

}  // namespace kq::raster
