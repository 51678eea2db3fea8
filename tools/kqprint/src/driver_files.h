// The printer driver as kqprint finds it on the machine: the installer's queue and driver names,
// the plug-ins' classes, and the plug-in files the queue's installed driver names.
#pragma once

#include <string>

#include "platform/com.h"

namespace kqprint {

// The driver the package's installer puts in place (the driver name a queue of a printer of this
// model carries, by which the maintenance tool and the firmware updater find it among the
// machine's queues), and the file-output queue it makes.
inline constexpr char16_t kModelDriver[] = u"Veltrin KQV-6 Polytint PLVM";
inline constexpr char16_t kFileQueue[] = u"Veltrin KQV-6 Polytint PLVM FileOutput";

// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}: the rendering plug-in's class.
inline constexpr CLSID kRenderPluginClass = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}: the UI plug-in's class.
inline constexpr CLSID kUiPluginClass = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// The files of the queue's driver (full Windows paths): the driver file is the rendering
// plug-in, the configuration file the UI plug-in. False when the queue or its driver is not
// there.
struct DriverFiles {
  std::u16string renderPlugin;
  std::u16string uiPlugin;
};
bool FilesOfQueueDriver(const std::u16string& queue, DriverFiles& files);

}  // namespace kqprint
