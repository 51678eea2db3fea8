// rastercore's failure codes, one enum class per module range. The values are the codes the
// exports return; they pass through every layer unchanged.
#pragma once

#include <cstdint>

namespace kq::raster {

// Exports and the image-processing handle (-20 .. -27).
enum class ExportCode : std::int32_t {
  CloseInvalidHandle = -20,
  BandInvalidHandle = -21,
  BadArgument = -22,  // a missing block or band header, or a width the page cannot have
  EndPageInvalidHandle = -23,
  NoMemory = -24,
  NoStreamZeroOrSender = -25,
  NoPrintMode = -26,
  ModeNotForFile = -27,  // a print mode with more groups than the file-output layout has streams
};

// Band pipeline (-40 .. -54).
enum class PipelineCode : std::int32_t {
  ReleaseInvalid = -40,
  InvalidPipeline = -41,
  PushInvalid = -44,
  NoRing = -46,
  NoMemory = -47,
  DrainInvalid = -52,
  DrainStepInvalid = -53,
  NothingToDrain = -54,
};

// Row buffers and raster row senders (-240 .. -246).
enum class RowCode : std::int32_t {
  ReleaseInvalid = -240,
  SendInvalid = -241,
  NoCompressionBuffer = -242,
  RowShapeMismatch = -243,  // a row copy between sets of different shape, or outside a set
  NoMemory = -246,
};

// Print-stream writer (-402 .. -490).
enum class WriterCode : std::int32_t {
  CompressionInvalid = -402,
  RasterInvalid = -408,
  RasterWrite = -410,
  GraphicsEndInvalid = -413,
  StartCommandWrite = -415,
  ZerosWrite = -416,
  PlatenWrite = -423,
  HeadMoveBadValue = -426,
  HeadMoveWrite = -427,
  CompressionPackedWrite = -428,
  CompressionRawWrite = -429,
  SummaryInvalid = -430,
  JobNameHeader = -432,  // also: a job name of more than 128 bytes
  FastModeWrite = -433,
  GraphicsStartInvalid = -434,
  WhiteInkVersionWrite = -436,
  SettingsWrite = -437,
  NoMemory = -438,
  LineFeedInvalid = -439,
  LineFeedWrite = -440,
  PageStartInvalid = -442,
  PlatenNameHeader = -443,  // also: a platen name of more than 32 bytes
  ChecksumWrite = -444,
  ChecksumModeBad = -445,
  PaddingInvalid = -446,
  RasterNoMemory = -450,
  DirectionWrite = -452,
  PlatenNameNoMemory = -454,
  JobNameNoMemory = -455,
  ReleaseInvalid = -458,
  EndCommandInvalid = -459,
  CompressionBadMode = -460,
  PlatenHeightInvalid = -464,
  PlatenHeightWrite = -465,
  EndCommandWrite = -470,
  GraphicsStartWrite = -473,
  GraphicsEndWrite = -474,
  PrintCountWrite = -475,
  FilmWrite = -476,
  SummaryWrite = -477,
  PlatenNameWrite = -479,
  LayoutFlagWrite = -480,
  SoftwareVersionsWrite = -481,
  HostInformationWrite = -482,
  SummaryEntryInvalid = -482,
  SummaryEntryWrite = -483,
  CopyInvalid = -483,
  JobNameWrite = -488,
  ThumbnailInvalid = -489,
  ThumbnailWrite = -490,
};

// AutoSetting file of the job setup (-521, -522).
enum class SetupCode : std::int32_t {
  AutoSettingBad = -521,
  AutoSettingOpen = -522,
};

// Trans file (-850 .. -876).
enum class TransCode : std::int32_t {
  ReaderNoMemory = -850,
  ReaderOpen = -851,
  WriterNoRowBuffer = -870,
  WriterNoStream = -871,
  WriterNoMemory = -873,
  WriterCloseInvalid = -874,
  WriterWidth = -875,
  WriterInvalid = -876,
};

// The value an export returns for a status: the code itself, or 0 for success.
constexpr std::int32_t ToBoundary(std::int32_t code) { return code < 0 ? code : 0; }

}  // namespace kq::raster
