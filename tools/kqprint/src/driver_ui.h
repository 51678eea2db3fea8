// The UI plug-in's side of a job's settings: the private DEVMODE part as the UI plug-in's
// DevMode handling makes it for a queue (its defaults, and the part an application hands over
// merged into them), as an application gets it from the driver's printing properties.
#pragma once

#include <string>
#include <vector>

#include "driver/devmode.h"

namespace kqprint {

// The part with the driver's defaults for the queue (its port flag set). False with a message
// when the UI plug-in cannot be loaded or the queue opened.
bool DefaultPart(const std::u16string& queue, kq::driver::OemPrivateDevmode& part, std::string& error);

// The application's part merged into fresh defaults by the UI plug-in (size, signature and the
// port flag made right), the way the job's DEVMODE leaves the printing properties.
bool MergedPart(const std::u16string& queue, const kq::driver::OemPrivateDevmode& edited,
                kq::driver::OemPrivateDevmode& part, std::string& error);

}  // namespace kqprint
