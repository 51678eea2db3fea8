// The printer object behind a C handle and the choice of the endpoint that reaches it.
//
// A printer holds only what the open received (a queue name or a network host) and a factory
// that makes a fresh connector for every command; opening touches neither the spooler nor the
// network, so a misspelt queue fails at its first command.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "transport/stream.h"

namespace KqBidi {

class Printer {
 public:
  virtual ~Printer() = default;
  // The UTF-8 queue name; absent for a printer opened by address.
  virtual const std::optional<std::string>& QueueName() const = 0;
  virtual std::unique_ptr<communications::Connector> CreateConnector() = 0;
};

class SystemPrinter : public Printer {
 public:
  using Factory = std::function<std::unique_ptr<communications::Connector>()>;

  ~SystemPrinter() override;
  const std::optional<std::string>& QueueName() const override { return queue_name_; }
  std::unique_ptr<communications::Connector> CreateConnector() override { return factory_(); }

  // A queue: classified anew by its port monitor at every CreateConnector.
  static std::unique_ptr<Printer> FromName(const std::string& queue_name);
  // A host name or dotted IPv4 address: a network connector with an empty name.
  static std::unique_ptr<Printer> FromNetworkAddress(const std::string& host);
  // A printer over any factory (tests and the two constructors above).
  SystemPrinter(std::optional<std::string> queue_name, Factory factory)
      : queue_name_(std::move(queue_name)), factory_(std::move(factory)) {}

 private:
  std::optional<std::string> queue_name_;
  Factory factory_;
};

// Classifies a queue by its port's monitor: a USB connector for "Dynamic Print Monitor", a
// network connector for the host of a "TCPMON.DLL" port, 1002 for any other monitor; spooler
// failures through ErrorFromWin32.
std::unique_ptr<communications::Connector> ConnectorForQueue(const std::string& queue_name);

// The model text of the queue's printer driver ("" when the driver is not one of ours).
std::string DetectDriverModel(const std::string& queue_name);

// The model code that chooses the request padding: the device's own "MDL:" text, or when that
// cannot be read, the queue's driver. A printer opened by address has no queue to consult: the
// device's failure is passed on.
int ConnectorModelCode(communications::Connector& connector);

}  // namespace KqBidi
