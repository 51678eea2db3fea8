// The rendering plug-in's parameter builders: from the job's private DEVMODE part, the platen
// table and the machine to rastercore's two parameter blocks, at the first band of a page.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/devmode.h"
#include "driver/print_settings.h"
#include "rastercore/rastercore.h"

namespace kq::rendershim {

// Rendering plug-in codes of this stage.
constexpr int kPlatenTableUnusable = -5;
constexpr int kPlatenTableNoMemory = -6;

inline constexpr char kPlatenTableFile[] = "KQV6PT.qdpi";

// One entry of the platen table; sizes in 1/600 inch.
struct PlatenEntry {
  std::int32_t id = 0;
  char name[32] = {};
  std::int32_t width = 0;
  std::int32_t length = 0;
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
};

struct PlatenTable {
  std::vector<PlatenEntry> entries;  // in file order
  std::vector<std::int32_t> ids;     // the entries' ids, in file order
};

// Parses the text of a platen table. 0 with the table; kPlatenTableUnusable when the text
// deviates in any way from the format (nothing returned).
int ParsePlatenTable(const char* text, std::size_t size, PlatenTable& out);
// Reads KQV6PT.qdpi from the spool driver folder and parses it; kPlatenTableNoMemory when the
// entries cannot be held.
int ReadPlatenTable(PlatenTable& out);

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
