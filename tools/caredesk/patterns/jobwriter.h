// The check-pattern jobs as the printer takes them: a job's layout drawn in dots at 1200 x 1200
// dpi on the standard platen and written, page start to final padding, as a page of halftoned
// rows of the image-processing library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"

namespace procres {

// The whole job; empty with a reason when the writer fails.
std::vector<std::uint8_t> WriteJob(const JobSpec& job, std::string* error);

}  // namespace procres
