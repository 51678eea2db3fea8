// Fuzz target of the driver's private DEVMODE part as an application or a stored job hands it to
// either plug-in: each input is the part's bytes. The driver host takes a part only when its
// header's size fits the bytes there are (otherwise the job keeps the defaults); the part goes
// through the DevMode conversion and merge onto the defaults, and what comes out is read the way
// each plug-in reads it: the print-settings record and its passes, whiteness and print time,
// the rendering plug-in's page parameters (developer overrides allowed, so that the override
// block is read too), and the user-interface plug-in's Main Setting page opened, read out,
// saved and left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/devmode.h"
#include "driver/print_settings.h"
#include "fake_controls.h"
#include "main_page.h"
#include "params.h"
#include "testkit/fuzz.h"
#include "testkit/platen_table.h"

namespace {

using kq::driver::OemPrivateDevmode;

// The machine, made once per process: the platen table in the driver folder.
void MakeMachine() {
  static const bool made = [] {
    const auto& root = kq::fuzz::PrivateRoot("devmode");
    kq::testkit::WritePlatenTable(root / "Windows/System32/spool/drivers/x64/3");
    return true;
  }();
  (void)made;
}

void ReadAsRenderer(const OemPrivateDevmode& part) {
  kq::driver::PrintSettingsRecord record = kq::driver::SettingsFromDevmode(part, "fuzz.png");
  kq::driver::NormalizePrintSettings(&record);
  (void)kq::driver::ComputePassCount(&record);
  (void)kq::driver::ComputeWhiteness(record);
  (void)kq::driver::ComputePrintTime(record, 0);
  (void)kq::driver::ComputePrintTime(record, 1);
  (void)kq::driver::InkCodeOf(part);
  (void)kq::driver::ToleranceOf(part);
  (void)kq::driver::InkVolumeCutOf(part);
  auto page = std::make_unique<kq::rendershim::PageParams>();
  page->platenId = 200 + (part.platen & 0xFF);
  (void)kq::rendershim::BuildImgProcessParam(*page, part);
  (void)kq::rendershim::OverrideFilmMode(part);
}

void ReadAsSheet(OemPrivateDevmode part) {
  namespace page = kq::uishim::page;
  // The driver's form item as the common items leave it before the page opens: the index of one
  // of the platen forms (the common items take it from the public part's form, never from this
  // one; the part's platen only chooses which here).
  OPTITEM form{};
  form.cbSize = sizeof form;
  form.DMPubID = DMPUB_FORMNAME;
  form.Sel = static_cast<LONG>(static_cast<std::uint32_t>(part.platen) % kq::uishim::kMaxPlatens);
  OEMCUIPPARAM items{};
  items.pDrvOptItems = &form;
  items.cDrvOptItems = 1;
  part.uiItems = reinterpret_cast<std::uint64_t>(&items);
  kq::drivertest::FakeControls c;
  kq::uishim::PageState st;
  kq::uishim::InitMainPage(c, st, part);
  kq::uishim::UpdateReadouts(c, st, part);
  (void)kq::uishim::SaveMainPage(c, st, part);
  kq::uishim::LeaveMainPage(c, st, part);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MakeMachine();
  OEM_DMEXTRAHEADER header{};
  if (size < sizeof header) return 0;
  std::memcpy(&header, data, sizeof header);
  if (header.dwSize < sizeof header || header.dwSize > size) return 0;
  // The part in a block of exactly the size it claims, so that a read past it is seen.
  std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[header.dwSize]);
  std::memcpy(in.get(), data, header.dwSize);
  // Conversion and merge take the part over alike; the plug-ins read what the merge made.
  auto out = std::make_unique<OemPrivateDevmode>();
  for (const DWORD request : {OEMDM_CONVERT, OEMDM_MERGE}) {
    OEMDMPARAM dm{};
    dm.cbSize = sizeof dm;
    dm.pOEMDMOut = out.get();
    dm.cbBufSize = sizeof *out;
    dm.pOEMDMIn = in.get();
    if (kq::driver::hrOEMDevMode(OEMDM_DEFAULT, &dm) != S_OK || kq::driver::hrOEMDevMode(request, &dm) != S_OK)
      std::abort();
    if (out->dmExtraHdr.dwSize != kq::driver::kDevmodeSize) std::abort();
  }
  ReadAsRenderer(*out);
  ReadAsSheet(*out);
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  auto bytes = [](const OemPrivateDevmode& p, std::size_t n = sizeof(OemPrivateDevmode)) {
    return std::string(reinterpret_cast<const char*>(&p), n);
  };
  std::vector<std::string> seeds;
  OemPrivateDevmode p{};
  kq::driver::SetDevmodeDefaults(&p);
  seeds.push_back(bytes(p));
  // A part of an older, shorter version; a part of another driver.
  OemPrivateDevmode older = p;
  older.dmExtraHdr.dwSize = 0x2E8;
  seeds.push_back(bytes(older, 0x2E8));
  OemPrivateDevmode other = p;
  other.dmExtraHdr.dwSignature = 0x12345678;
  seeds.push_back(bytes(other));
  // Settings at their edges: white ink only, 600 dpi, film through a valid developer block.
  OemPrivateDevmode edges = p;
  edges.whiteInkOnly = 1;
  edges.resolution = 3;
  edges.highlight = 13;
  edges.toleranceCode = 51;
  edges.inkVolumeCut = 9;
  edges.resetInkVolumeCut = 1;
  edges.platen = 6;
  edges.heightSet = 1;
  edges.heightIndex = 7;
  edges.debugOverride[1] = 1;
  edges.debugOverride[2] = 1;
  edges.debugOverride[(0x9C8 - 0x2E8) / 4] = 1;
  seeds.push_back(bytes(edges));
  // Out-of-range values everywhere an index or a count is read.
  OemPrivateDevmode wild = p;
  for (std::int32_t* v : {&wild.contrast, &wild.inkVolumeCut, &wild.toleranceCode, &wild.highlight, &wild.passCount,
                          &wild.whiteness, &wild.resolution, &wild.platen, &wild.mask, &wild.doublePrinting})
    *v = INT32_MIN;
  seeds.push_back(bytes(wild));
  return seeds;
}

}  // namespace kq::fuzz
