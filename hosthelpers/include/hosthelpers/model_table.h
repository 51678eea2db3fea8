// The model table of the printer family: per model bit, the driver name that identifies a queue
// of that model, the model's file-output port, its driver UI plug-in file and its tools
// registry key (under HKEY_LOCAL_MACHINE). Row order is the order of every lookup.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win.h"

namespace hosthelpers {

// Model bits (the low bits of a classification word).
constexpr std::uint32_t kModelKq3 = 0x001;
constexpr std::uint32_t kModelKqv4 = 0x002;
constexpr std::uint32_t kModelKqvPro = 0x004;
constexpr std::uint32_t kModelKqv6 = 0x008;
constexpr std::uint32_t kModelKqv6Pt = 0x010;  // the model this package's driver installs
constexpr std::uint32_t kModelKqv6InkServer = 0x020;
constexpr std::uint32_t kModelKqv700Pb = 0x040;
constexpr std::uint32_t kModelKqv430 = 0x080;
constexpr std::uint32_t kModelKqv6e = 0x100;
constexpr std::uint32_t kModelKqv6ePt = 0x200;
constexpr std::uint32_t kModelKqv300 = 0x400;

// Port kinds (the top bits of a classification word); exactly one is set.
constexpr std::uint32_t kPortFileOutput = 0x80000000u;
constexpr std::uint32_t kPortLocal = 0x40000000u;  // local or USB
constexpr std::uint32_t kPortNetwork = 0x20000000u;

struct ModelRow {
  std::uint32_t modelBit;
  const WCHAR* driverName;
  const WCHAR* fileOutputPort;  // null: the model has none
  const WCHAR* uiPluginFile;    // null: the model has none
  const WCHAR* toolsKey;        // below HKEY_LOCAL_MACHINE
};

inline constexpr ModelRow kModelTable[] = {
    {kModelKq3, u"Veltrin KQ-3", u"KQ3FPort:", u"KQ3Ui.dll", u"SOFTWARE\\Veltrin\\KQ-3 Tools"},
    {kModelKqv4, u"Veltrin KQV-4", u"KQV4FPort:", u"KQV4Ui.dll", u"SOFTWARE\\Veltrin\\KQV-4 Tools"},
    {kModelKqvPro, u"Veltrin KQV pro", u"KQVproFPort:", u"KQVproUi.dll", u"SOFTWARE\\Veltrin\\KQVpro Tools"},
    {kModelKqv6, u"Veltrin KQV-6", u"KQV6FPort:", u"KQV6Ui.dll", u"SOFTWARE\\Veltrin\\KQV-6 Tools"},
    {kModelKqv6Pt, u"Veltrin KQV-6 Polytint PLVM", u"KQV6PTFPort:", u"uishim.dll",
     u"SOFTWARE\\Veltrin\\KQV-6 PT Tools"},
    {kModelKqv6InkServer, u"Veltrin KQV-6 Ink Server", nullptr, nullptr, u"SOFTWARE\\Veltrin\\KQV-6 IS Tools"},
    {kModelKqv700Pb, u"Veltrin KQV700PB", u"KQV700PBFPort:", u"KQV700PBUi.dll", u"SOFTWARE\\Veltrin\\KQV700PB Tools"},
    {kModelKqv430, u"Veltrin KQV430", u"KQV430FPort:", u"KQV430Ui.dll", u"SOFTWARE\\Veltrin\\KQV430 Tools"},
    {kModelKqv6e, u"Veltrin KQV-6e", u"KQV6eFPort:", u"KQV6eUi.dll", u"SOFTWARE\\Veltrin\\KQV-6e Tools"},
    {kModelKqv6ePt, u"Veltrin KQV-6e Polytint PLVM", u"KQV6ePTFPort:", u"KQV6ePTUi.dll",
     u"SOFTWARE\\Veltrin\\KQV-6e PT Tools"},
    {kModelKqv300, u"Veltrin KQV300", u"KQV300FPort:", u"KQV300Ui.dll", u"SOFTWARE\\Veltrin\\KQV300 Tools"},
};
inline constexpr std::size_t kModelCount = sizeof(kModelTable) / sizeof(kModelTable[0]);

// The port names that make a queue a file-output queue: the ten file-output ports of the
// table in row order, then "FILE:". This edition's own file-output port (KQV6PLVMFPort) is not
// among them: such a queue is recognised by its name.
inline constexpr const WCHAR* kFileOutputPortNames[] = {
    u"KQ3FPort:",    u"KQV4FPort:",  u"KQVproFPort:",  u"KQV6FPort:",   u"KQV6PTFPort:", u"KQV700PBFPort:",
    u"KQV430FPort:", u"KQV6eFPort:", u"KQV6ePTFPort:", u"KQV300FPort:", u"FILE:"};
inline constexpr std::size_t kFileOutputPortCount = sizeof(kFileOutputPortNames) / sizeof(kFileOutputPortNames[0]);

// The row of a single model bit; null for 0, for several bits and for unknown bits.
const ModelRow* FindModelRow(std::uint32_t modelBit);

// The model bit of a driver name: the first row whose driver name equals the whole name
// exactly (case-sensitive); 0 when none does or the name is null.
std::uint32_t ModelBitOfDriverName(const WCHAR* driverName);

// Whether a port name equals one of the file-output port names exactly (case-sensitive).
bool IsFileOutputPortName(const WCHAR* portName);

}  // namespace hosthelpers
