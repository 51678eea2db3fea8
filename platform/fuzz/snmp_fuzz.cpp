// Fuzz target of the SNMP message decoder: each input is one UDP datagram as an agent's reply
// arrives. A datagram that decodes is encoded again and decoded once more: the second reading
// must give the same message, so that nothing the decoder accepts is misread (a length, a sign,
// an object identifier's first two arcs).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/snmp.h"
#include "testkit/fuzz.h"

namespace ber = kq::snmp::ber;
using namespace kq::snmp;

namespace {

bool Same(const ber::VarBind& a, const ber::VarBind& b) {
  return a.oid == b.oid && a.syntax == b.syntax && a.number == b.number && a.bytes == b.bytes &&
         a.oid_value == b.oid_value;
}

bool Same(const ber::Message& a, const ber::Message& b) {
  if (a.version != b.version || a.community != b.community || a.pdu_type != b.pdu_type ||
      a.request_id != b.request_id || a.error_status != b.error_status || a.error_index != b.error_index ||
      a.varbinds.size() != b.varbinds.size())
    return false;
  for (std::size_t i = 0; i < a.varbinds.size(); ++i)
    if (!Same(a.varbinds[i], b.varbinds[i])) return false;
  return true;
}

std::string Bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto first = ber::Decode(data, size);
  if (!first) return 0;
  const std::vector<std::uint8_t> again = ber::Encode(*first);
  const auto second = ber::Decode(again.data(), again.size());
  if (!second || !Same(*first, *second)) std::abort();
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  ber::Message reply;
  reply.community = {'p', 'u', 'b', 'l', 'i', 'c'};
  reply.pdu_type = SNMP_PDU_RESPONSE;
  reply.request_id = 0x12345678;
  auto bind = [](std::vector<std::uint32_t> oid, std::uint8_t syntax) {
    ber::VarBind vb;
    vb.oid = std::move(oid);
    vb.syntax = syntax;
    return vb;
  };
  // The printer MIB's status values, a device description, an address, a counter and an
  // object identifier, as a printer answers a status query.
  reply.varbinds.push_back(bind({1, 3, 6, 1, 2, 1, 25, 3, 5, 1, 1, 1}, SNMP_SYNTAX_INT));
  reply.varbinds.back().number = 3;
  reply.varbinds.push_back(bind({1, 3, 6, 1, 2, 1, 1, 1, 0}, SNMP_SYNTAX_OCTETS));
  for (char c : std::string("KQV-6 Polytint PLVM")) reply.varbinds.back().bytes.push_back(static_cast<std::uint8_t>(c));
  reply.varbinds.push_back(bind({1, 3, 6, 1, 2, 1, 4, 20, 1, 1}, SNMP_SYNTAX_IPADDR));
  reply.varbinds.back().bytes = {192, 168, 0, 20};
  reply.varbinds.push_back(bind({1, 3, 6, 1, 2, 1, 1, 3, 0}, SNMP_SYNTAX_TIMETICKS));
  reply.varbinds.back().number = 0xFFFFFFFF;
  reply.varbinds.push_back(bind({1, 3, 6, 1, 2, 1, 1, 2, 0}, SNMP_SYNTAX_OID));
  reply.varbinds.back().oid_value = {1, 3, 6, 1, 4, 1, 4294967295u};
  reply.varbinds.push_back(bind({1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 9, 1, 1}, SNMP_SYNTAX_CNTR64));
  reply.varbinds.back().number = -1;
  seeds.push_back(Bytes(ber::Encode(reply)));
  // The answers of an agent that lacks the objects, and a negative number.
  ber::Message missing = reply;
  missing.varbinds = {bind({1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 5, 1}, SNMP_SYNTAX_NOSUCHOBJECT),
                      bind({1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 5, 2}, SNMP_SYNTAX_NOSUCHINSTANCE),
                      bind({2, 999, 3}, SNMP_SYNTAX_ENDOFMIBVIEW), bind({1, 3, 6, 1, 2, 1, 1, 5, 0}, SNMP_SYNTAX_INT)};
  missing.varbinds.back().number = -129;
  missing.error_status = 2;
  missing.error_index = 1;
  seeds.push_back(Bytes(ber::Encode(missing)));
  // A long-form length (a community of 200 bytes) and an empty list.
  ber::Message empty;
  empty.pdu_type = SNMP_PDU_RESPONSE;
  empty.community.assign(200, 'c');
  seeds.push_back(Bytes(ber::Encode(empty)));
  return seeds;
}

}  // namespace kq::fuzz
