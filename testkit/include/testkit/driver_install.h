// A machine with the printer driver installed: the driver folder with the plug-in modules and
// a generated set of table files, and a queue of this model on the file-output port.
#pragma once

#include <filesystem>
#include <string>

#include "platform/com.h"

namespace kq::testkit {

// The names the package's installer gives the driver and its file-output queue.
inline constexpr char16_t kDriverName[] = u"Veltrin KQV-6 Polytint PLVM";
inline constexpr char16_t kDriverQueueName[] = u"Veltrin KQV-6 Polytint PLVM FileOutput";
inline constexpr char16_t kFileOutputPort[] = u"KQV6PLVMFPort";
// The rendering plug-in as the driver host loads it from the driver folder.
inline constexpr char16_t kRenderPluginPath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rendershim.dll";
// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}: the class the driver registers for it.
inline constexpr CLSID kRenderPluginClass = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// The UI plug-in as the driver host loads it from the driver folder.
inline constexpr char16_t kUiPluginPath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\uishim.dll";
// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}: the class the driver registers for it.
inline constexpr CLSID kUiPluginClass = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// Lays out the standard folders of the host root (the process's current root), copies the
// driver's modules from moduleFolder (rendershim.so, uishim.so, and optpanel.so where it was
// built) into the driver folder, writes the table files and the transparent-colour list there,
// installs the file-output port's monitor (KQV6PTFportmon.so from moduleFolder), registers the
// driver of those files and adds the queue on the monitor's port, under the names the package's
// installer gives them (so that the installer, run on such a machine, takes them over). False with a reason when a
// module is missing or a file cannot be written.
bool InstallDriver(const std::filesystem::path& moduleFolder, std::string* error = nullptr);

}  // namespace kq::testkit
