// Classification of queues and the walk over the local queues.
#include <string_view>

#include "hosthelpers/discovery.h"
#include "platform/host.h"
#include "platform/net.h"

namespace hosthelpers {
namespace {

constexpr std::uint32_t kModelBits = 0x00FFFFFFu;
constexpr std::uint32_t kPortBits = 0xFF000000u;

}  // namespace

// The port kind is settled in a fixed order: the queue name, then the port name, then whether the
// port leads to a host address; what is left counts as local. An unknown driver leaves the model
// bits 0. Driver "Veltrin KQV-6" on port "KQV6FPort:" gives 0x80000008.
std::uint32_t ClassifyPrinter(const PRINTER_INFO_2W& info) {
  if (!info.pPrinterName) return 0;
  std::uint32_t model = ModelBitOfDriverName(info.pDriverName);
  if (HasFileOutputName(info.pPrinterName)) return model | kPortFileOutput;
  if (IsFileOutputPortName(info.pPortName)) return model | kPortFileOutput;
  if (GetPortHostAddress(nullptr, info.pPortName)) return model | kPortNetwork;
  return model | kPortLocal;
}

std::uint32_t ClassifyPrinterByName(const WCHAR* queueName) {
  auto info = GetPrinterInfo2(queueName);
  if (!info) return 0;
  return ClassifyPrinter(*info.info());
}

int EnumTargetPrinters(std::uint32_t mask, EnumPrinterCallback callback, void* context) {
  PrinterInfoBlock queues;
  if (!EnumLocalPrinters(queues)) return kWalkEnumFailed;
  kq::net::WSADATA wsa;
  bool started = kq::net::WSAStartup(kq::net::MAKEWORD(2, 0), &wsa) == 0;
  int result = kWalkDone;
  for (DWORD i = 0; i < queues.count(); ++i) {
    const PRINTER_INFO_2W& queue = queues.info()[i];
    std::uint32_t classification = ClassifyPrinter(queue);
    std::uint32_t masked = classification & mask;
    // The mask must hold a model bit and a port bit to select anything: 0x80000008 picks the
    // file-output queues of that one model.
    if (!(masked & kModelBits) || !(masked & kPortBits)) continue;
    if ((masked & kPortLocal) && !HasPrinterCheckValue(queue.pPrinterName)) continue;
    if ((masked & kPortNetwork) && !PingHost(GetPrinterIPv4(queue.pPrinterName))) continue;
    int more;
    try {
      more = callback ? callback(classification, queue.pPrinterName, context) : 1;
    } catch (...) {
      // An exception from the callback ends the walk here instead of leaving the function, so the
      // WSACleanup below still runs.
      result = kWalkCallbackThrew;
      break;
    }
    if (more == 0) {
      result = kWalkStopped;
      break;
    }
  }
  if (started) kq::net::WSACleanup();
  return result;
}

}  // namespace hosthelpers
