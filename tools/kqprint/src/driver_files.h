// The printer driver as kqprint finds it on the machine: the installer's queue and driver names
// and the plug-in files the queue's installed driver names (driversetup), and the plug-ins'
// classes.
#pragma once

#include "driversetup/driversetup.h"
#include "platform/com.h"

namespace kqprint {

using driversetup::DriverFiles;
using driversetup::FilesOfQueueDriver;
using driversetup::kFileQueue;
using driversetup::kModelDriver;

// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}: the rendering plug-in's class.
inline constexpr CLSID kRenderPluginClass = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}: the UI plug-in's class.
inline constexpr CLSID kUiPluginClass = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

}  // namespace kqprint
