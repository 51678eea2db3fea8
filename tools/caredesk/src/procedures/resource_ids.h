// The string-table texts and bitmaps that the adjustment wizards' pages and print-example dialogs
// set themselves (the fixed texts of each template are in page_texts.cpp), named after what each
// says or shows. "Print" pictures show the red arrows at the printer's Print buttons.
#pragma once

namespace caredesk::procedures {

namespace text {
// Where the sheet goes before a check pattern is sent.
constexpr unsigned kWhitePaperFrontRight = 300;      // colour heads
constexpr unsigned kWhitePaperFrontRightPlvm = 302;  // PL/VM heads (the same words)
constexpr unsigned kBlackPaperFrontRight = 303;      // white heads
constexpr unsigned kShirtOnPlaten = 354;
constexpr unsigned kBlackPaperMiddle = 357;

// "Confirm that ... is indicated on the printer's panel": the firing check of each head.
constexpr unsigned kPanelFiringColorA = 309;
constexpr unsigned kPanelFiringColorB = 310;
constexpr unsigned kPanelFiringWhiteA = 311;
constexpr unsigned kPanelFiringWhiteB = 312;
constexpr unsigned kPanelFiringPlvmA = 313;
constexpr unsigned kPanelFiringPlvmB = 314;
// ... the head position check of each pair, the alignment check, the colour adjustment.
constexpr unsigned kPanelHeadPositionColor = 395;
constexpr unsigned kPanelHeadPositionWhite = 396;
constexpr unsigned kPanelHeadPositionPlvm = 397;
constexpr unsigned kPanelAlignColor = 518;
constexpr unsigned kPanelAlignPlvm = 519;
constexpr unsigned kPanelColorAdjustColor = 513;
constexpr unsigned kPanelColorAdjustPlvm = 514;

// The reprint: place the medium again and press Print.
constexpr unsigned kReprintWhitePaper = 321;
constexpr unsigned kReprintWhitePaperPlvm = 322;
constexpr unsigned kReprintBlackPaper = 323;
constexpr unsigned kReprintShirt = 363;
constexpr unsigned kReprintBlackPaperMiddle = 364;

// What the reset box beside "Next" resets.
constexpr unsigned kResetWhiteColorAlignment = 356;
constexpr unsigned kResetWhitePlvmAlignment = 530;
constexpr unsigned kResetColorHeadsAdjustment = 472;
constexpr unsigned kResetPlvmHeadsAdjustment = 526;

// The value pages' instructions.
constexpr unsigned kAdjustColorHeads = 474;
constexpr unsigned kAdjustPlvmHeads = 527;

// The same-colour example: its caption and the answer.
constexpr unsigned kSameExampleCaption = 508;
constexpr unsigned kSameExampleUniformSpacing = 399;

// "The X value is beyond the adjustable range."
constexpr unsigned kAlignXOutOfRange = 368;

// Every head or pair done: back to the main page.
constexpr unsigned kFiringAllDone = 332;
constexpr unsigned kSameAllDone = 401;
constexpr unsigned kAlignAllDone = 372;
constexpr unsigned kColorAllDone = 478;
}  // namespace text

namespace picture {
// The printer from above with the medium placed; the "Print" ones with the Print buttons marked.
constexpr unsigned kWhiteSheetFrontCentre = 182;
constexpr unsigned kWhiteSheetFrontCentrePrint = 183;
constexpr unsigned kBlackSheetMiddle = 187;
constexpr unsigned kBlackSheetMiddlePrint = 188;
constexpr unsigned kWhiteSheetFrontRight = 199;  // colour heads
constexpr unsigned kWhiteSheetFrontRightPrint = 200;
constexpr unsigned kWhiteSheetFrontRightPlvm = 190;  // PL/VM heads
constexpr unsigned kWhiteSheetFrontRightPlvmPrint = 191;
constexpr unsigned kBlackSheetFrontRight = 201;  // white heads
constexpr unsigned kBlackSheetFrontRightPrint = 198;
constexpr unsigned kShirt = 202;
constexpr unsigned kShirtPrint = 203;

// The print examples, the right answer ringed.
constexpr unsigned kDensityPatches = 194;
constexpr unsigned kFiringPatterns = 195;
constexpr unsigned kFiringGoodResult = 196;
constexpr unsigned kFiringBadResult = 197;
constexpr unsigned kLinePairs = 192;
// Alignment matrices: the aligned square elsewhere, or at X 0, Y 0 (after the adjustment).
constexpr unsigned kMatrixOnShirt = 184;
constexpr unsigned kMatrixOnShirtAligned = 185;
constexpr unsigned kMatrixOnBlackPaper = 186;
constexpr unsigned kMatrixOnBlackPaperAligned = 189;
}  // namespace picture

// The print-example dialogs.
namespace example {
constexpr unsigned kFiringPatterns = 110;
constexpr unsigned kFiringResults = 111;
constexpr unsigned kAlignMatrix = 118;
constexpr unsigned kAlignResults = 119;
constexpr unsigned kSameLinePairs = 157;
constexpr unsigned kColorPatches = 165;
}  // namespace example

}  // namespace caredesk::procedures
