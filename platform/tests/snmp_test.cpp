/*
 * Tests the SNMP message encoder and decoder byte by byte, then the session-style calls built
 * around start-up and clean-up. A hand-written GetRequest serves as the fixed reference: encoding
 * must reproduce it, and the decoder must accept it whole but refuse damaged copies. A round trip
 * covers values whose BER form is easy to get wrong.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/snmp.h"

namespace {

namespace ber = kq::snmp::ber;
using Bytes = std::vector<std::uint8_t>;

// The syntax is left at its default, which encodes as NULL (05 00), as a request needs; tests that
// carry a value set the syntax afterwards.
ber::VarBind Bind(std::vector<std::uint32_t> oid) {
  ber::VarBind vb;
  vb.oid = std::move(oid);
  return vb;
}

// GetRequest, version 1, community "public", request id 1, sysDescr.0 with NULL.
const Bytes kGet = {0x30, 0x26, 0x02, 0x01, 0x00, 0x04, 0x06, 0x70, 0x75, 0x62, 0x6C, 0x69, 0x63, 0xA0,
                    0x19, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C,
                    0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00, 0x05, 0x00};

TEST(PlatformSnmp, EncodesAGetRequest) {
  ber::Message m;
  m.community = {'p', 'u', 'b', 'l', 'i', 'c'};
  m.request_id = 1;
  m.varbinds.push_back(Bind({1, 3, 6, 1, 2, 1, 1, 1, 0}));
  // The lengths nest: 0x26 is 38, the 40 bytes less the outer tag and length, and 0x19 is the 25
  // bytes after the PDU header. The first two arcs share a byte, 1 * 40 + 3 = 0x2B.
  EXPECT_EQ(ber::Encode(m), kGet);

  // Sub-identifiers above 127 take several bytes: 2699 is 95 0B.
  ber::Message d;
  d.varbinds.push_back(Bind({1, 3, 6, 1, 4, 1, 2699, 1, 2, 1, 2, 1, 1, 3, 1}));
  Bytes got = ber::Encode(d);
  // 2699 is 21 * 128 + 11, so 21 gets the continuation bit (0x95) and 11 follows as 0x0B. Fifteen
  // arcs still take 15 bytes, as 1.3 saves the one that 2699 adds.
  const Bytes oid = {0x06, 0x0F, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x95, 0x0B,
                     0x01, 0x02, 0x01, 0x02, 0x01, 0x01, 0x03, 0x01};
  EXPECT_NE(std::search(got.begin(), got.end(), oid.begin(), oid.end()), got.end());
}

TEST(PlatformSnmp, DecodesWhatItEncodes) {
  ber::Message m;
  m.community = {'v', 'a', 'n', 't', 'o', 'r'};
  m.pdu_type = kq::snmp::SNMP_PDU_RESPONSE;
  m.request_id = 0x12345678;
  m.error_status = 2;
  m.error_index = 1;
  ber::VarBind text = Bind({1, 3, 6, 1, 4, 1, 2699, 1, 2, 1, 2, 1, 1, 3, 1});
  text.syntax = kq::snmp::SNMP_SYNTAX_OCTETS;
  text.bytes.assign(300, 'M');  // a long form length
  ber::VarBind number = Bind({1, 3, 6, 1});
  number.syntax = kq::snmp::SNMP_SYNTAX_INT;
  // One signed byte ends at -128, so this value needs two, FF 7F, and tests sign extension.
  number.number = -129;
  ber::VarBind ticks = Bind({1, 3, 6, 2});
  ticks.syntax = kq::snmp::SNMP_SYNTAX_TIMETICKS;
  // The largest 32-bit tick count must come back positive, not as -1.
  ticks.number = 0xFFFFFFFFll;
  m.varbinds = {text, number, ticks};
  Bytes bytes = ber::Encode(m);
  auto back = ber::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->community, m.community);
  EXPECT_EQ(back->pdu_type, kq::snmp::SNMP_PDU_RESPONSE);
  EXPECT_EQ(back->request_id, 0x12345678);
  EXPECT_EQ(back->error_status, 2);
  ASSERT_EQ(back->varbinds.size(), 3u);
  EXPECT_EQ(back->varbinds[0].oid, text.oid);
  EXPECT_EQ(back->varbinds[0].bytes, text.bytes);
  EXPECT_EQ(back->varbinds[1].number, -129);
  EXPECT_EQ(back->varbinds[2].number, 0xFFFFFFFFll);
}

TEST(PlatformSnmp, RefusesEveryTruncationAndBadLengths) {
  for (std::size_t n = 0; n < kGet.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(ber::Decode(kGet.data(), n).has_value());
  }
  EXPECT_TRUE(ber::Decode(kGet.data(), kGet.size()).has_value());
  Bytes longer = kGet;
  longer.push_back(0);  // trailing byte after the message
  EXPECT_FALSE(ber::Decode(longer.data(), longer.size()).has_value());
  Bytes huge = kGet;
  // The next four bytes, 02 01 00 04, are now read as the length 0x02010004, over 33 million.
  huge[1] = 0x84;  // a four-byte length claiming far more than is there
  EXPECT_FALSE(ber::Decode(huge.data(), huge.size()).has_value());
  Bytes indefinite = kGet;
  // 0x80 announces BER's indefinite form, which this decoder does not accept.
  indefinite[1] = 0x80;
  EXPECT_FALSE(ber::Decode(indefinite.data(), indefinite.size()).has_value());
  EXPECT_FALSE(ber::Decode(nullptr, 0).has_value());
}

TEST(PlatformSnmp, CallsNeedAStartUp) {
  // This has to run while the library is not started; the clean-up at the end returns it to that
  // state.
  EXPECT_EQ(kq::snmp::SnmpCreateSession(nullptr, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(kq::snmp::SnmpGetLastError(0), kq::snmp::SNMPAPI_NOT_INITIALIZED);
  ASSERT_EQ(kq::snmp::SnmpStartupEx(nullptr, nullptr, nullptr, nullptr, nullptr), kq::snmp::SNMPAPI_SUCCESS);
  kq::snmp::smiOID oid{};
  // The result is the number of sub-identifiers, so the last one sits at index 6. The array is
  // allocated by the call and has to be released through SnmpFreeDescriptor.
  EXPECT_EQ(kq::snmp::SnmpStrToOid("1.3.6.1.4.1.2699", &oid), 7u);
  EXPECT_EQ(oid.ptr[6], 2699u);
  kq::snmp::SnmpFreeDescriptor(kq::snmp::SNMP_SYNTAX_OID, &oid);
  EXPECT_EQ(kq::snmp::SnmpStrToOid("1.3..6", &oid), kq::snmp::SNMPAPI_FAILURE);
  EXPECT_EQ(kq::snmp::SnmpStrToOid("1.3.x", &oid), kq::snmp::SNMPAPI_FAILURE);
  EXPECT_EQ(kq::snmp::SnmpCleanupEx(), kq::snmp::SNMPAPI_SUCCESS);
}

}  // namespace
