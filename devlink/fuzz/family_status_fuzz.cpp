// Fuzz target of the model families' status decoders (kqv300, kqv6, kqv6pt, kqv6pt_enhance), the
// printer status decoder and the status query's join: the first byte of an input picks one, and
// the rest is handed to it as a reply payload. A decoder may refuse it only with the library's error, the JSON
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

#include "base/error.h"
#include "base/packet.h"
#include "checks.h"
#include "records/kqv300_status.h"
#include "records/kqv6_status.h"
#include "records/kqv6pt_enhance_status.h"
#include "records/kqv6pt_status.h"
#include "records/printer_status.h"
#include "records/status_query.h"
#include "testkit/fuzz.h"

namespace {

using KqBidi::ReplyChannel;
using KqBidi::SequenceRef;

// The decoders, each on both channels (a live one with its three sensor temperatures), then the
// printer status decoder and the status query's join (over the payload taken both as its
// identifiers item and as its status item). The input's first byte picks one and the rest is its
// payload, so that every run decodes (and checks) one document, not all of them.
using Decoder = KqBidi::fuzz::DocumentDecoder;

const std::vector<Decoder>& Decoders() {
  static const std::vector<Decoder> decoders = [] {
    std::vector<Decoder> d;
    for (ReplyChannel c : {ReplyChannel::kMain, ReplyChannel::kControl}) {
      d.push_back({[c](const SequenceRef& p) { return KqBidi::RealtimeStatusKqv300Document(p, c); }});
      d.push_back({[c](const SequenceRef& p) { return KqBidi::RealtimeStatusExKqv300Document(p, c); }});
      d.push_back({[c](const SequenceRef& p) { return KqBidi::LiveStatusKqv300Document(p, c); }, {744, 752, 760}});
      d.push_back({[c](const SequenceRef& p) { return KqBidi::RealtimeStatusKqv6Document(p, c); }});
      d.push_back({[c](const SequenceRef& p) { return KqBidi::LiveStatusKqv6Document(p, c); }, {736, 744, 752}});
      d.push_back({[c](const SequenceRef& p) { return KqBidi::RealtimeStatusKqv6PtDocument(p, c); }});
      d.push_back({[c](const SequenceRef& p) { return KqBidi::LiveStatusKqv6PtDocument(p, c); }, {740, 748, 756}});
      d.push_back({[c](const SequenceRef& p) { return KqBidi::RealtimeStatusKqv6PtEnhanceDocument(p, c); }});
      d.push_back({[c](const SequenceRef& p) { return KqBidi::RealtimeStatusExKqv6PtEnhanceDocument(p, c); }});
      d.push_back(
          {[c](const SequenceRef& p) { return KqBidi::LiveStatusKqv6PtEnhanceDocument(p, c); }, {808, 816, 824}});
    }
    d.push_back({[](const SequenceRef& p) { return KqBidi::PrinterStatusDocument(p); }});
    d.push_back({[](const SequenceRef& p) {
      KqBidi::ReplyPacket packet;
      packet.items.push_back({60, KqBidi::Bytes(p.data(), p.data() + p.size())});
      packet.items.push_back({87, KqBidi::Bytes(p.data(), p.data() + p.size())});
      return KqBidi::StatusDocument({packet});
    }});
    return d;
  }();
  return decoders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pick = data[0] % Decoders().size();
  Decoders()[pick].Check(SequenceRef(data + 1, size - 1));
  return 0;
}

namespace kq::fuzz {

// Every payload below for every decoder (the first byte).
std::vector<std::string> Seeds() {
  std::vector<std::string> payloads;
  for (std::size_t size : {4u, 32u, 436u, 700u, 704u, 708u, 712u, 760u, 764u, 768u, 780u, 832u}) {
    payloads.emplace_back(size, '\0');
  }
  std::string live(836, 'A');
  live[0] = '\0';
  payloads.push_back(live);
  std::vector<std::string> seeds;
  for (std::size_t pick = 0; pick < Decoders().size(); ++pick)
    for (const std::string& p : payloads) seeds.push_back(static_cast<char>(pick) + p);
  return seeds;
}

}  // namespace kq::fuzz
