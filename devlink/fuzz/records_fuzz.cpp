// Fuzz target of the reply-record decoders: every input is handed to each decoder as a reply
// payload (and, for the device-id model, as text). A decoder may refuse it only in the forms
// the records allow: the library's error, the SequenceRef range error where a layout names it,
// or the JSON library's type error for text that is not UTF-8. Anything else, and any document
// text that does not parse back, aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checks.h"
#include "command/error.h"
#include "records/base_status.h"
#include "records/device_id.h"
#include "records/firmware_version.h"
#include "records/identifiers.h"
#include "records/ink.h"
#include "testkit/fuzz.h"

namespace {

using KqBidi::fuzz::CheckDocument;

using KqBidi::ReplyChannel;
using KqBidi::SequenceRef;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SequenceRef payload(data, size);
  for (ReplyChannel channel : {ReplyChannel::kMain, ReplyChannel::kControl}) {
    CheckDocument([&] { return KqBidi::RealtimeStatusDocument(payload, channel); });
    CheckDocument([&] { return KqBidi::RealtimeStatusExDocument(payload, channel); });
    CheckDocument([&] { return KqBidi::LiveStatusDocument(payload, channel); });
    CheckDocument([&] { return KqBidi::InkVersionsDocument(payload, channel); });
    CheckDocument([&] { return KqBidi::InkCartridgeStatusDocument(payload, channel); });
  }
  CheckDocument([&] { return KqBidi::IdentifiersDocument(payload); });
  CheckDocument([&] {
    (void)KqBidi::SerialNumberText(payload);
    return std::string("{}");
  });
  CheckDocument([&] { return KqBidi::FirmwareVersionDocument(payload); });
  CheckDocument([&] { return KqBidi::FirmwareVersionKqv6Document(payload); });
  CheckDocument([&] { return KqBidi::FirmwareVersionKqv300Document(payload); });
  const std::string model = KqBidi::ParseDeviceIdModel(std::string(reinterpret_cast<const char*>(data), size));
  if (model.size() > size) std::abort();
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (std::size_t size : {4u, 6u, 20u, 36u, 46u, 124u, 428u, 692u, 696u, 860u, 864u}) {
    seeds.emplace_back(size, '\0');
  }
  std::string live(864, 'A');
  live[0] = '\0';
  seeds.push_back(live);
  std::string firmware(4, '\0');
  for (std::uint8_t code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    std::string entry(16, '\0');
    entry[0] = static_cast<char>(code);
    entry[4] = static_cast<char>(code);
    firmware += entry;
  }
  seeds.push_back(firmware);
  seeds.emplace_back("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;");
  return seeds;
}

}  // namespace kq::fuzz
