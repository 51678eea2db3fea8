// Fuzz target of the reply-record decoders: the first byte of an input picks a decoder (or the
// device-id model reader), the rest is handed to it as a reply payload (or as text). A decoder may refuse it only in
// the forms the records allow: the library's error, the SequenceRef range error where a layout names it, or the JSON
// library's type error for text that is not UTF-8. Anything else, and any document text that does not parse back,
// aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/device_id.h"
#include "base/error.h"
#include "checks.h"
#include "records/base_status.h"
#include "records/firmware_version.h"
#include "records/identifiers.h"
#include "records/ink.h"
#include "testkit/fuzz.h"

namespace {

using KqBidi::ReplyChannel;
using KqBidi::SequenceRef;

// The decoders, each on both channels where it has them; the input's first byte picks one and
// the rest is its payload, so that every run decodes (and checks) one document, not all of them.
// Only the live decoder's record of 856-859 bytes reaches its humidity through a range error.
using Decoder = KqBidi::fuzz::DocumentDecoder;
const std::vector<Decoder>& Decoders() {
  static const std::vector<Decoder> decoders = [] {
    std::vector<Decoder> d;
    for (ReplyChannel channel : {ReplyChannel::kMain, ReplyChannel::kControl}) {
      d.push_back({[channel](const SequenceRef& p) { return KqBidi::RealtimeStatusDocument(p, channel); }});
      d.push_back({[channel](const SequenceRef& p) { return KqBidi::RealtimeStatusExDocument(p, channel); }});
      d.push_back({[channel](const SequenceRef& p) { return KqBidi::LiveStatusDocument(p, channel); }, {856}});
      d.push_back({[channel](const SequenceRef& p) { return KqBidi::InkVersionsDocument(p, channel); }});
      d.push_back({[channel](const SequenceRef& p) { return KqBidi::InkCartridgeStatusDocument(p, channel); }});
    }
    d.push_back({[](const SequenceRef& p) { return KqBidi::IdentifiersDocument(p); }});
    d.push_back({[](const SequenceRef& p) {
      (void)KqBidi::SerialNumberText(p);
      return std::string("{}");
    }});
    d.push_back({[](const SequenceRef& p) { return KqBidi::FirmwareVersionDocument(p); }});
    d.push_back({[](const SequenceRef& p) { return KqBidi::FirmwareVersionKqv6Document(p); }});
    d.push_back({[](const SequenceRef& p) { return KqBidi::FirmwareVersionKqv300Document(p); }});
    return d;
  }();
  return decoders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pick = data[0] % (Decoders().size() + 1);  // the last: the model reader
  ++data;
  --size;
  if (pick < Decoders().size()) {
    Decoders()[pick].Check(SequenceRef(data, size));
    return 0;
  }
  const std::string model = KqBidi::ParseDeviceIdModel(std::string(reinterpret_cast<const char*>(data), size));
  if (model.size() > size) std::abort();
  return 0;
}

namespace kq::fuzz {

// Every payload below for every decoder (the first byte), the device id for the model reader.
std::vector<std::string> Seeds() {
  std::vector<std::string> payloads;
  for (std::size_t size : {4u, 6u, 20u, 36u, 46u, 124u, 428u, 692u, 696u, 860u, 864u}) {
    payloads.emplace_back(size, '\0');
  }
  std::string live(864, 'A');
  live[0] = '\0';
  payloads.push_back(live);
  std::string firmware(4, '\0');
  for (std::uint8_t code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    std::string entry(16, '\0');
    entry[0] = static_cast<char>(code);
    entry[4] = static_cast<char>(code);
    firmware += entry;
  }
  payloads.push_back(firmware);
  std::vector<std::string> seeds;
  for (std::size_t pick = 0; pick < Decoders().size(); ++pick)
    for (const std::string& p : payloads) seeds.push_back(static_cast<char>(pick) + p);
  seeds.push_back(static_cast<char>(Decoders().size()) +
                  std::string("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;"));
  return seeds;
}

}  // namespace kq::fuzz
