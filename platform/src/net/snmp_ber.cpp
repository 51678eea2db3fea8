// The BER subset that SNMP version 1 needs: definite lengths, INTEGER, OCTET STRING, NULL,
// OBJECT IDENTIFIER, the application types and the PDU sequences.
#include "platform/snmp.h"

namespace kq::snmp::ber {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Uses the shortest form: a single byte below 128, otherwise a count byte with the top bit set,
// followed by the length bytes, high byte first. For 300 (0x012C) the loop collects 2C, 01 and the
// output is 82 01 2C.
void PutLength(Bytes& out, std::size_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
    return;
  }
  std::uint8_t tmp[8];
  int k = 0;
  while (n != 0) {
    tmp[k++] = static_cast<std::uint8_t>(n & 0xFF);
    n >>= 8;
  }
  out.push_back(static_cast<std::uint8_t>(0x80 | k));
  while (k > 0) out.push_back(tmp[--k]);
}

// The length stands before the content, so a caller must finish the content in a buffer of its own
// before wrapping it here.
void PutTlv(Bytes& out, std::uint8_t tag, const Bytes& content) {
  out.push_back(tag);
  PutLength(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
}

// Lays out all eight bytes, high byte first, then cuts the front to the shortest form that keeps
// the sign. 128 stays 00 80, because 80 alone would read as -128; -129 becomes FF 7F. One byte is
// always left, so 0 gives a single 00.
Bytes SignedContent(std::int64_t v) {
  Bytes b;
  for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
  // Drop leading bytes that only repeat the sign.
  std::size_t i = 0;
  while (i + 1 < b.size() && ((b[i] == 0x00 && !(b[i + 1] & 0x80)) || (b[i] == 0xFF && (b[i + 1] & 0x80)))) ++i;
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(i), b.end());
}

// Values below 2^63 come out of SignedContent already right. With the top bit set they would read
// as negative, so the bytes are laid out again behind a zero: UINT64_MAX becomes 00 and eight FF
// bytes, nine in all, the longest content ReadUnsigned takes.
Bytes UnsignedContent(std::uint64_t v) {
  Bytes b = SignedContent(static_cast<std::int64_t>(v));
  if (static_cast<std::int64_t>(v) < 0 || (!b.empty() && (b[0] & 0x80))) {
    // Keep it positive: a leading zero byte before a set top bit.
    b.clear();
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
    std::size_t i = 0;
    while (i + 1 < b.size() && b[i] == 0 && !(b[i + 1] & 0x80)) ++i;
    b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(i));
    if (b[0] & 0x80) b.insert(b.begin(), 0);
  }
  return b;
}

Bytes OidContent(const std::vector<std::uint32_t>& oid) {
  Bytes b;
  if (oid.size() < 2) return b;
  auto put = [&](std::uint64_t v) {
    std::uint8_t tmp[10];
    int k = 0;
    // The body runs at least once, so that an arc of 0 still yields its byte.
    do {
      tmp[k++] = static_cast<std::uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v != 0);
    while (k > 1) b.push_back(static_cast<std::uint8_t>(tmp[--k] | 0x80));
    b.push_back(tmp[0]);
  };
  put(std::uint64_t{oid[0]} * 40 + oid[1]);
  for (std::size_t i = 2; i < oid.size(); ++i) put(oid[i]);
  return b;
}

// A reader over one TLV level.
class Reader {
 public:
  // The reader points into the caller's bytes and copies nothing, so they must outlive it and the
  // ranges it hands out.
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}
  bool AtEnd() const { return p_ == end_; }
  // Reads one TLV; its content range stays inside the reader's bytes.
  bool Next(std::uint8_t& tag, const std::uint8_t*& content, std::size_t& length) {
    if (end_ - p_ < 2) return false;
    tag = *p_++;
    std::size_t n = *p_++;
    if (n & 0x80) {
      int k = static_cast<int>(n & 0x7F);
      if (k == 0 || k > 4 || end_ - p_ < k) return false;  // no indefinite or huge lengths
      n = 0;
      for (int i = 0; i < k; ++i) n = (n << 8) | *p_++;
    }
    // Compares the length with the bytes left instead of forming p_ + n first, which could point
    // past the buffer.
    if (static_cast<std::size_t>(end_ - p_) < n) return false;
    content = p_;
    length = n;
    p_ += n;
    return true;
  }
  // The TLV is used up even when its tag differs, so a false result ends the decoding; the same
  // TLV cannot be tried again with another tag.
  bool Expect(std::uint8_t want, Reader& inner) {
    std::uint8_t tag;
    const std::uint8_t* c;
    std::size_t n;
    if (!Next(tag, c, n) || tag != want) return false;
    inner = Reader(c, n);
    return true;
  }
  bool Integer(std::int64_t& v) {
    Reader inner(nullptr, 0);
    if (!Expect(0x02, inner)) return false;
    return ReadSigned(inner.p_, static_cast<std::size_t>(inner.end_ - inner.p_), v);
  }
  // Starting from -1 or 0 extends the sign of short content: FF 7F goes from -1 to -1 to -129. The
  // shift is done on the unsigned type, where bits may leave at the top.
  static bool ReadSigned(const std::uint8_t* c, std::size_t n, std::int64_t& v) {
    if (n == 0 || n > 8) return false;
    v = (c[0] & 0x80) ? -1 : 0;
    for (std::size_t i = 0; i < n; ++i) v = static_cast<std::int64_t>((static_cast<std::uint64_t>(v) << 8) | c[i]);
    return true;
  }
  // Nine bytes are taken only with a leading zero. A value of 2^63 or more ends up negative in v
  // with its bits intact, and Encode casts it back.
  static bool ReadUnsigned(const std::uint8_t* c, std::size_t n, std::int64_t& v) {
    if (n == 0 || n > 9 || (n == 9 && c[0] != 0)) return false;
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < n; ++i) u = (u << 8) | c[i];
    v = static_cast<std::int64_t>(u);
    return true;
  }
  static bool ReadOid(const std::uint8_t* c, std::size_t n, std::vector<std::uint32_t>& oid) {
    if (n == 0 || n > 512) return false;
    oid.clear();
    std::uint64_t v = 0;
    int bytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Five groups carry 35 bits, enough for a 32-bit arc; the range checks below refuse what
      // exceeds it.
      if (++bytes > 5) return false;
      v = (v << 7) | (c[i] & 0x7F);
      if (c[i] & 0x80) continue;
      if (oid.empty()) {
        // Undoes the joining of the first two arcs. 43 gives 1 and 3; from 80 on the first arc is
        // 2, so 120 gives 2 and 40.
        std::uint64_t first = v < 80 ? v / 40 : 2;
        oid.push_back(static_cast<std::uint32_t>(first));
        if (v - first * 40 > 0xFFFFFFFFu) return false;
        oid.push_back(static_cast<std::uint32_t>(v - first * 40));
      } else {
        if (v > 0xFFFFFFFFu) return false;
        oid.push_back(static_cast<std::uint32_t>(v));
      }
      v = 0;
      bytes = 0;
    }
    // Bytes left over mean that the last one still announced a continuation.
    return bytes == 0;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// The pair must hold exactly a name and a value. The value's tag becomes vb.syntax and decides
// which field is filled; a tag outside the switch fails the whole message.
bool ReadVarBind(Reader& list, VarBind& vb) {
  Reader one(nullptr, 0);
  if (!list.Expect(0x30, one)) return false;
  std::uint8_t tag;
  const std::uint8_t* c;
  std::size_t n;
  if (!one.Next(tag, c, n) || tag != 0x06 || !Reader::ReadOid(c, n, vb.oid)) return false;
  if (!one.Next(tag, c, n) || !one.AtEnd()) return false;
  vb.syntax = tag;
  switch (tag) {
    case SNMP_SYNTAX_INT: return Reader::ReadSigned(c, n, vb.number);
    case SNMP_SYNTAX_CNTR32:
    case SNMP_SYNTAX_GAUGE32:
    case SNMP_SYNTAX_TIMETICKS:
    case SNMP_SYNTAX_UINT32:
    case SNMP_SYNTAX_CNTR64: return Reader::ReadUnsigned(c, n, vb.number);
    case SNMP_SYNTAX_OCTETS:
    case SNMP_SYNTAX_OPAQUE: vb.bytes.assign(c, c + n); return true;
    case SNMP_SYNTAX_IPADDR:
      if (n != 4) return false;
      vb.bytes.assign(c, c + n);
      return true;
    case SNMP_SYNTAX_OID: return Reader::ReadOid(c, n, vb.oid_value);
    case SNMP_SYNTAX_NULL:
    case SNMP_SYNTAX_NOSUCHOBJECT:
    case SNMP_SYNTAX_NOSUCHINSTANCE:
    case SNMP_SYNTAX_ENDOFMIBVIEW: return n == 0;
    default: return false;
  }
}

}  // namespace

// Builds from the inside out: variable bindings, PDU, body, then the outer sequence, each in its
// own buffer.
std::vector<std::uint8_t> Encode(const Message& m) {
  Bytes list;
  for (const VarBind& vb : m.varbinds) {
    Bytes one;
    PutTlv(one, 0x06, OidContent(vb.oid));
    switch (vb.syntax) {
      case SNMP_SYNTAX_INT: PutTlv(one, vb.syntax, SignedContent(vb.number)); break;
      case SNMP_SYNTAX_CNTR32:
      case SNMP_SYNTAX_GAUGE32:
      case SNMP_SYNTAX_TIMETICKS:
      case SNMP_SYNTAX_UINT32:
      case SNMP_SYNTAX_CNTR64: PutTlv(one, vb.syntax, UnsignedContent(static_cast<std::uint64_t>(vb.number))); break;
      case SNMP_SYNTAX_OCTETS:
      case SNMP_SYNTAX_OPAQUE:
      case SNMP_SYNTAX_IPADDR: PutTlv(one, vb.syntax, vb.bytes); break;
      case SNMP_SYNTAX_OID: PutTlv(one, vb.syntax, OidContent(vb.oid_value)); break;
      default: PutTlv(one, vb.syntax, {}); break;
    }
    PutTlv(list, 0x30, one);
  }
  Bytes pdu;
  PutTlv(pdu, 0x02, SignedContent(m.request_id));
  PutTlv(pdu, 0x02, SignedContent(m.error_status));
  PutTlv(pdu, 0x02, SignedContent(m.error_index));
  PutTlv(pdu, 0x30, list);
  Bytes body;
  PutTlv(body, 0x02, SignedContent(m.version));
  PutTlv(body, 0x04, m.community);
  PutTlv(body, static_cast<std::uint8_t>(m.pdu_type), pdu);
  Bytes out;
  PutTlv(out, 0x30, body);
  return out;
}

// Any failure drops the whole message. The AtEnd checks refuse extra bytes behind the outer
// sequence, the PDU and the binding list, while an empty binding list is accepted.
std::optional<Message> Decode(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return std::nullopt;
  Reader top(data, size);
  Reader body(nullptr, 0);
  if (!top.Expect(0x30, body) || !top.AtEnd()) return std::nullopt;
  Message m;
  if (!body.Integer(m.version)) return std::nullopt;
  std::uint8_t tag;
  const std::uint8_t* c;
  std::size_t n;
  if (!body.Next(tag, c, n) || tag != 0x04) return std::nullopt;
  m.community.assign(c, c + n);
  if (!body.Next(tag, c, n) || tag < 0xA0 || tag > 0xA4 || !body.AtEnd()) return std::nullopt;
  m.pdu_type = tag;
  Reader pdu(c, n);
  std::int64_t id, status, index;
  if (!pdu.Integer(id) || !pdu.Integer(status) || !pdu.Integer(index)) return std::nullopt;
  m.request_id = static_cast<std::int32_t>(id);
  m.error_status = static_cast<std::int32_t>(status);
  m.error_index = static_cast<std::int32_t>(index);
  Reader list(nullptr, 0);
  if (!pdu.Expect(0x30, list) || !pdu.AtEnd()) return std::nullopt;
  while (!list.AtEnd()) {
    VarBind vb;
    if (!ReadVarBind(list, vb)) return std::nullopt;
    m.varbinds.push_back(std::move(vb));
  }
  return m;
}

}  // namespace kq::snmp::ber
