// The wizard's pages: their dialog ids, the order in which the sheet adds them (a page's Back
// or Next returning 0 means its neighbour in this order), and the registry through which each
// page's source file makes its class known to the sheet.
//
// A page file registers its class once, at namespace scope:
//   CAREDESK_REGISTER_PAGE(CFire0Page, kPageFire0);
// The sheet constructs the registered pages in kPageOrder; an id without a registered class is
// left out. Registration runs during static initialisation, before the sheet exists.
#pragma once

#include <array>
#include <cstdint>

namespace caredesk {

class CMelvoSheet;
class CMelvoPage;

// Dialog ids of the pages (their dialog templates share the id).
enum PageId : std::uint32_t {
  kPageMain = 101,
  kPageColor0 = 512,
  kPageColor1 = 159,
  kPageColor2 = 160,
  kPageColor3 = 161,
  kPageColor4 = 162,
  kPageColor5 = 163,
  kPageColor6 = 164,
  kPageFire0 = 103,
  kPageFire1 = 104,
  kPageFire2 = 105,
  kPageFire3 = 106,
  kPageFire4 = 107,
  kPageFire5 = 108,
  kPageFire6 = 109,
  kPagePos0 = 517,
  kPagePos1 = 112,
  kPagePos2 = 113,
  kPagePos3 = 114,
  kPagePos4 = 115,
  kPagePos5 = 116,
  kPagePos6 = 117,
  kPageIp1 = 140,
  kPageIp2 = 141,
  kPageIp3 = 142,
  kPageIp4 = 143,
  kPageLog1 = 120,
  kPageLog2 = 121,
  kPageVRating1 = 122,
  kPageVRating2 = 123,
  kPageImpact1 = 124,
  kPageImpact2 = 125,
  kPageImpact3 = 126,
  kPageImpact4 = 127,
  kPageImpact5 = 130,
  kPageImpact6 = 135,
  kPageImpact7 = 136,
  kPageImpact8 = 132,
  kPageImpactPreCheck = 131,
  kPageLocalTimeSetting1 = 144,
  kPageCirculationSchedule1 = 145,
  kPageCirculationSchedule2 = 146,
  kPageHumid1 = 147,
  kPageHumid2 = 148,
  kPageHumid3 = 149,
  kPageSame0 = 156,
  kPageSame1 = 150,
  kPageSame2 = 151,
  kPageSame3 = 152,
  kPageSame4 = 153,
  kPageSame5 = 154,
  kPageSame6 = 155,
};

// Other templates of the program.
constexpr std::uint32_t kDialogAbout = 100;
constexpr std::uint32_t kDialogMainPanel = 102;

// Page flow results of a page's Back and Next.
constexpr std::int32_t kNextNeighbour = 0;
constexpr std::int32_t kStay = -1;

constexpr std::array<std::uint32_t, 52> kPageOrder = {
    kPageMain,
    kPageColor0,
    kPageColor1,
    kPageColor2,
    kPageColor3,
    kPageColor4,
    kPageColor5,
    kPageColor6,
    kPageFire0,
    kPageFire1,
    kPageFire2,
    kPageFire3,
    kPageFire4,
    kPageFire5,
    kPageFire6,
    kPagePos0,
    kPagePos1,
    kPagePos2,
    kPagePos3,
    kPagePos4,
    kPagePos5,
    kPagePos6,
    kPageIp1,
    kPageIp2,
    kPageIp3,
    kPageIp4,
    kPageLog1,
    kPageLog2,
    kPageVRating1,
    kPageVRating2,
    kPageImpact1,
    kPageImpact2,
    kPageImpact3,
    kPageImpact4,
    kPageImpact5,
    kPageImpact6,
    kPageImpact7,
    kPageImpact8,
    kPageImpactPreCheck,
    kPageLocalTimeSetting1,
    kPageCirculationSchedule1,
    kPageCirculationSchedule2,
    kPageHumid1,
    kPageHumid2,
    kPageHumid3,
    kPageSame0,
    kPageSame1,
    kPageSame2,
    kPageSame3,
    kPageSame4,
    kPageSame5,
    kPageSame6,
};

// Builds one page for the sheet; the sheet owns the page from then on.
using PageFactory = CMelvoPage* (*)(CMelvoSheet& sheet);

// Registers the class of one dialog id; a second registration of the same id replaces the first.
// Returns true (so that it can initialise a namespace-scope constant).
bool RegisterPage(std::uint32_t dialogId, PageFactory factory);
// The registered factory of an id, or null.
PageFactory FindPageFactory(std::uint32_t dialogId);

}  // namespace caredesk

#define CAREDESK_REGISTER_PAGE_CAT2(a, b) a##b
#define CAREDESK_REGISTER_PAGE_CAT(a, b) CAREDESK_REGISTER_PAGE_CAT2(a, b)
#define CAREDESK_REGISTER_PAGE(Class, id)                                                                        \
  [[maybe_unused]] static const bool CAREDESK_REGISTER_PAGE_CAT(kRegistered_, Class) = ::caredesk::RegisterPage( \
      (id), [](::caredesk::CMelvoSheet& sheet) -> ::caredesk::CMelvoPage* { return new Class(sheet); })
