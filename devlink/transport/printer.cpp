/*
 * Builds printers whose factories capture the queue name or host by value, so a connector can
 * still be made after the caller's strings are gone, and picks the model code with a fallback.
 */
#include "transport/printer.h"

#include "base/packet.h"
#include "platform/host.h"
#include "transport/network.h"

namespace KqBidi {

SystemPrinter::~SystemPrinter() = default;

std::unique_ptr<Printer> SystemPrinter::FromName(const std::string& queue_name) {
  return std::make_unique<SystemPrinter>(queue_name, [queue_name] { return ConnectorForQueue(queue_name); });
}

std::unique_ptr<Printer> SystemPrinter::FromNetworkAddress(const std::string& host) {
  return std::make_unique<SystemPrinter>(std::nullopt, [host]() -> std::unique_ptr<communications::Connector> {
    return std::make_unique<communications::win::NetworkConnector>(std::string(), kq::host::Utf8ToWide(host));
  });
}

int ConnectorModelCode(communications::Connector& connector) {
  std::string name = connector.Name();
  try {
    return ModelCodeFromText(connector.GetModel());
  } catch (...) {
    // An empty name leaves no driver to ask, so the device's own exception goes on.
    if (name.empty()) throw;
  }
  return ModelCodeFromText(DetectDriverModel(name));
}

}  // namespace KqBidi
