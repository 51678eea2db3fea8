// The colour and ink stages as the band pipeline opens and calls them: settings taken from the
// page's parameter blocks, rows taken from a RowSet.
//
// Both objects are built once at page open and are read-only afterwards (the ink generator's
// per-worker row copies aside, which each worker writes only through its own FilterColourRow);
// each colour worker's memo is a ColourScratch of its own, passed with its rows. Worker numbers
// run 0..3.
#pragma once

#include <cstdint>
#include <memory>

#include "colour/colour_converter.h"
#include "colour/ink_generator.h"
#include "rastercore/rastercore.h"
#include "result.h"
#include "rowset.h"

namespace kq::raster {

// The values each stage reads from the blocks (the pipeline's copy, with its InkSetCode).
ColourSettings ColourSettingsFrom(const QDImgProcessParam& param, const QDPlatenParam& platen);
InkSettings InkSettingsFrom(const QDImgProcessParam& param);

// Opens the colour stage for n table channels (4 + 2 x special + white). Failure codes:
// -700..-716, -500..-506, -900.
Result<std::unique_ptr<ColourConverter>> OpenColourConverter(const QDImgProcessParam& param,
                                                             const QDPlatenParam& platen, int channels);
// Releases the stage: -901 for a missing converter.
Status CloseColourConverter(std::unique_ptr<ColourConverter> converter);

// Opens the ink generator for the page width. Failure codes: -102..-105, -124, -540, -550,
// -553, -67.
Result<std::unique_ptr<InkGenerator>> OpenInkGenerator(const QDImgProcessParam& param, int colourPlanes, int width);

// Converts count pixels into a 16-bit row of a RowSet at sample first and runs the ink stage
// on it, with the worker's scratch (or none). -902 for a missing converter or a row that does
// not fit; otherwise the codes of the table (-719) and ink stages.
Status ConvertColourRow(const ColourConverter* converter, const std::uint8_t* rgb, const std::uint8_t* alpha,
                        const std::uint8_t* special, int count, RasterRow& row, int first, int rowNumber,
                        std::int32_t simple, const InkGenerator* inks, int worker, ColourScratch* scratch = nullptr);

// The row hook before conversion: the ink generator keeps the worker's RGB row for the
// transparent-colour rules. -543 for a missing generator or a bad worker number.
Status FilterColourRow(InkGenerator* inks, int worker, const std::uint8_t* rgb, int count);

// Developer replay: fills a 16-bit row from a plane-file row (four bytes a pixel: C, M, Y, K) at
// sample offset, or clears it and marks it blank when fileRow is null. -66 for a missing
// generator or a row that does not fit.
Status FillColourRowFromPlaneFile(const InkGenerator* inks, const std::uint8_t* fileRow, int count, RasterRow& row,
                                  int offset);

}  // namespace kq::raster
