// The rendering plug-in's parameter builders: from the job's private DEVMODE part, the platen
// table and the machine to rastercore's two parameter blocks, at the first band of a page.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/devmode.h"
#include "driver/platen_table.h"
#include "driver/print_settings.h"
#include "rastercore/rastercore.h"

namespace kq::rendershim {

// The platen table and its codes (-5 unusable, -6 no memory) are the driver's shared reader.
using kq::driver::kPlatenTableFile;
using kq::driver::kPlatenTableNoMemory;
using kq::driver::kPlatenTableUnusable;
using kq::driver::ParsePlatenTable;
using kq::driver::PlatenEntry;
using kq::driver::PlatenTable;
using kq::driver::ReadPlatenTable;

// The blocks of one page, as the plug-in keeps them between the start of the document (which
// stores the document name in platenParams) and the first band.
struct PageParams {
  QDImgProcessParam imageParams;
  QDPlatenParam platenParams;
  std::int32_t platenId = 0;  // the last platen command id (200 or more)
};

QDPlatenParam BuildPlatenParam(const kq::driver::PrintSettingsRecord& record);
QDImgProcessParam BuildImageParam(const kq::driver::PrintSettingsRecord& record, std::int32_t filePort);
QDSystemInfoBlock BuildSystemInfo(const kq::driver::PrintSettingsRecord& record);

// The override block's validity and film printing, the one check both plug-ins make.
using kq::driver::OverrideBlockValid;
using kq::driver::OverrideFilmMode;

// Fills both blocks of the page from the part; 0, or the platen table's error. A valid override
// block applies whole, film printing included, except a plane file or diffusion-parameter file
// outside the driver folder, which the page does without.
int BuildImgProcessParam(PageParams& page, const kq::driver::OemPrivateDevmode& part);

}  // namespace kq::rendershim
