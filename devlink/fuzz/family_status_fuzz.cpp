// Fuzz target of the model families' status decoders (kqv300, kqv6, kqv6pt, kqv6pt_enhance), the
// printer status decoder and the status query's join: every input is handed to each as a reply
// payload on both channels. A decoder may refuse it only with the library's error, the JSON
// library's type error for text that is not UTF-8, or the SequenceRef range error for a live
// record that ends within the first four bytes of a sensor pair. Anything else, and any document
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
#include "command/packet.h"
#include "records/kqv300_status.h"
#include "records/kqv6_status.h"
#include "records/kqv6pt_enhance_status.h"
#include "records/kqv6pt_status.h"
#include "records/printer_status.h"
#include "records/status_query.h"
#include "testkit/fuzz.h"

namespace {

using KqBidi::fuzz::CheckDocument;

using KqBidi::ReplyChannel;
using KqBidi::SequenceRef;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SequenceRef payload(data, size);
  for (ReplyChannel channel : {ReplyChannel::kMain, ReplyChannel::kControl}) {
    CheckDocument([&] { return KqBidi::RealtimeStatusKqv300Document(payload, channel); });
    CheckDocument([&] { return KqBidi::RealtimeStatusExKqv300Document(payload, channel); });
    CheckDocument([&] { return KqBidi::LiveStatusKqv300Document(payload, channel); });
    CheckDocument([&] { return KqBidi::RealtimeStatusKqv6Document(payload, channel); });
    CheckDocument([&] { return KqBidi::LiveStatusKqv6Document(payload, channel); });
    CheckDocument([&] { return KqBidi::RealtimeStatusKqv6PtDocument(payload, channel); });
    CheckDocument([&] { return KqBidi::LiveStatusKqv6PtDocument(payload, channel); });
    CheckDocument([&] { return KqBidi::RealtimeStatusKqv6PtEnhanceDocument(payload, channel); });
    CheckDocument([&] { return KqBidi::RealtimeStatusExKqv6PtEnhanceDocument(payload, channel); });
    CheckDocument([&] { return KqBidi::LiveStatusKqv6PtEnhanceDocument(payload, channel); });
  }
  CheckDocument([&] { return KqBidi::PrinterStatusDocument(payload); });
  // The status query over the input taken both as its identifiers item and as its status item.
  KqBidi::ReplyPacket packet;
  packet.items.push_back({60, KqBidi::Bytes(data, data + size)});
  packet.items.push_back({87, KqBidi::Bytes(data, data + size)});
  CheckDocument([&] { return KqBidi::StatusDocument({packet}); });
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (std::size_t size : {4u, 32u, 436u, 700u, 704u, 708u, 712u, 760u, 764u, 768u, 780u, 832u}) {
    seeds.emplace_back(size, '\0');
  }
  std::string live(836, 'A');
  live[0] = '\0';
  seeds.push_back(live);
  return seeds;
}

}  // namespace kq::fuzz
