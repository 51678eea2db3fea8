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

// The machine setting that lets a job's developer override block change what the renderer
// reads: a REG_DWORD under the tools key, 0 (not allowed) when absent.
inline constexpr char16_t kOverrideSettingName[] = u"AllowDeveloperOverrides";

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

// Whether the part's developer override block is valid (size word 1764 and non-zero validity
// words) and, with it, whether it asks for film printing.
bool OverrideBlockValid(const kq::driver::OemPrivateDevmode& part);
bool OverrideFilmMode(const kq::driver::OemPrivateDevmode& part);

// Fills both blocks of the page from the part; 0, or the platen table's error. The override
// block applies only when it is valid and the machine allows developer overrides.
int BuildImgProcessParam(PageParams& page, const kq::driver::OemPrivateDevmode& part);

}  // namespace kq::rendershim
