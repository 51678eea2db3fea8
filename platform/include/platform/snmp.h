// SNMP version 1 in WinSNMP's shape: sessions with a callback, entities, contexts, PDUs and
// varbind lists behind handles, over UDP with our own small BER codec.
//
// Behaviour callers rely on:
//  - SnmpStartupEx must be active for every other call (else SNMPAPI_NOT_INITIALIZED); start-ups
//    count per process and each is ended by one SnmpCleanupEx.
//  - A session's callback runs on a thread of the session's own: once with wParam 0 when an
//    answer to a sent PDU has arrived (SnmpRecvMsg then hands it out), once with wParam
//    SNMPAPI_TL_TIMEOUT when the agent stayed silent through the destination entity's time-out
//    and retries. Time-outs count hundredths of a second on the platform clock.
//  - SnmpClose stops the session's thread and waits for a callback that is running, so the
//    callback's context may be released as soon as SnmpClose has returned.
//  - A request id of 0 in SnmpCreatePdu is replaced by a fresh id when the PDU is sent, so that
//    answers can be matched.
//  - Agents are reached at their entity's IPv4 address on the SNMP port of the host root
//    (SetAgentPort below; 161 when none is set), so a test agent can listen unprivileged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win.h"

namespace kq::snmp {

using smiUINT32 = std::uint32_t;
using smiINT32 = std::int32_t;
using smiINT = int;
using smiTIMETICKS = std::uint32_t;
using smiBYTE = std::uint8_t;
using SNMPAPI_STATUS = smiUINT32;
using HSNMP_SESSION = std::uintptr_t;
using HSNMP_ENTITY = std::uintptr_t;
using HSNMP_CONTEXT = std::uintptr_t;
using HSNMP_PDU = std::uintptr_t;
using HSNMP_VBL = std::uintptr_t;
using HWND = void*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

inline constexpr SNMPAPI_STATUS SNMPAPI_FAILURE = 0;
inline constexpr SNMPAPI_STATUS SNMPAPI_SUCCESS = 1;

// Error codes of SnmpGetLastError and of the callback's wParam.
inline constexpr SNMPAPI_STATUS SNMPAPI_ALLOC_ERROR = 2;
inline constexpr SNMPAPI_STATUS SNMPAPI_CONTEXT_INVALID = 3;
inline constexpr SNMPAPI_STATUS SNMPAPI_ENTITY_INVALID = 5;
inline constexpr SNMPAPI_STATUS SNMPAPI_INDEX_INVALID = 6;
inline constexpr SNMPAPI_STATUS SNMPAPI_NOOP = 7;
inline constexpr SNMPAPI_STATUS SNMPAPI_OID_INVALID = 8;
inline constexpr SNMPAPI_STATUS SNMPAPI_OUTPUT_TRUNCATED = 10;
inline constexpr SNMPAPI_STATUS SNMPAPI_PDU_INVALID = 11;
inline constexpr SNMPAPI_STATUS SNMPAPI_SESSION_INVALID = 13;
inline constexpr SNMPAPI_STATUS SNMPAPI_SYNTAX_INVALID = 14;
inline constexpr SNMPAPI_STATUS SNMPAPI_VBL_INVALID = 15;
inline constexpr SNMPAPI_STATUS SNMPAPI_MODE_INVALID = 16;
inline constexpr SNMPAPI_STATUS SNMPAPI_NOT_INITIALIZED = 18;
inline constexpr SNMPAPI_STATUS SNMPAPI_MESSAGE_INVALID = 19;
inline constexpr SNMPAPI_STATUS SNMPAPI_TL_NOT_INITIALIZED = 100;
inline constexpr SNMPAPI_STATUS SNMPAPI_TL_UNDELIVERABLE = 104;
inline constexpr SNMPAPI_STATUS SNMPAPI_TL_TIMEOUT = 108;
inline constexpr SNMPAPI_STATUS SNMPAPI_OTHER_ERROR = 99;

// Translate modes.
inline constexpr smiUINT32 SNMPAPI_TRANSLATED = 0;
inline constexpr smiUINT32 SNMPAPI_UNTRANSLATED_V2 = 1;
inline constexpr smiUINT32 SNMPAPI_UNTRANSLATED_V1 = 2;

// PDU types.
inline constexpr smiINT SNMP_PDU_GET = 0xA0;
inline constexpr smiINT SNMP_PDU_GETNEXT = 0xA1;
inline constexpr smiINT SNMP_PDU_RESPONSE = 0xA2;

// Value syntaxes (their BER tags).
inline constexpr smiUINT32 SNMP_SYNTAX_INT = 0x02;
inline constexpr smiUINT32 SNMP_SYNTAX_OCTETS = 0x04;
inline constexpr smiUINT32 SNMP_SYNTAX_NULL = 0x05;
inline constexpr smiUINT32 SNMP_SYNTAX_OID = 0x06;
inline constexpr smiUINT32 SNMP_SYNTAX_IPADDR = 0x40;
inline constexpr smiUINT32 SNMP_SYNTAX_CNTR32 = 0x41;
inline constexpr smiUINT32 SNMP_SYNTAX_GAUGE32 = 0x42;
inline constexpr smiUINT32 SNMP_SYNTAX_TIMETICKS = 0x43;
inline constexpr smiUINT32 SNMP_SYNTAX_OPAQUE = 0x44;
inline constexpr smiUINT32 SNMP_SYNTAX_CNTR64 = 0x46;
inline constexpr smiUINT32 SNMP_SYNTAX_UINT32 = 0x47;
inline constexpr smiUINT32 SNMP_SYNTAX_NOSUCHOBJECT = 0x80;
inline constexpr smiUINT32 SNMP_SYNTAX_NOSUCHINSTANCE = 0x81;
inline constexpr smiUINT32 SNMP_SYNTAX_ENDOFMIBVIEW = 0x82;

struct smiOCTETS {
  smiUINT32 len;
  smiBYTE* ptr;
};
struct smiOID {
  smiUINT32 len;
  smiUINT32* ptr;
};
struct smiCNTR64 {
  smiUINT32 hipart;
  smiUINT32 lopart;
};
struct smiVALUE {
  smiUINT32 syntax;
  union {
    smiINT32 sNumber;
    smiUINT32 uNumber;
    smiCNTR64 hNumber;
    smiOCTETS string;
    smiOID oid;
    smiBYTE empty;
  } value;
};

using SNMPAPI_CALLBACK = SNMPAPI_STATUS (*)(HSNMP_SESSION session, HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam, void* context);

KQ_PLATFORM_API SNMPAPI_STATUS SnmpStartupEx(smiUINT32* major, smiUINT32* minor, smiUINT32* level,
                                             smiUINT32* translateMode, smiUINT32* retransmitMode);
KQ_PLATFORM_API SNMPAPI_STATUS SnmpCleanupEx();
KQ_PLATFORM_API SNMPAPI_STATUS SnmpSetTranslateMode(smiUINT32 mode);
// The last error of the session, or of the process when the session is 0 or invalid.
KQ_PLATFORM_API SNMPAPI_STATUS SnmpGetLastError(HSNMP_SESSION session);

KQ_PLATFORM_API HSNMP_SESSION SnmpCreateSession(HWND window, UINT message, SNMPAPI_CALLBACK callback, void* context);
KQ_PLATFORM_API SNMPAPI_STATUS SnmpClose(HSNMP_SESSION session);

// "1.3.6.1..." -> a library-allocated OID (freed with SnmpFreeDescriptor); returns the number
// of sub-identifiers, or SNMPAPI_FAILURE.
KQ_PLATFORM_API SNMPAPI_STATUS SnmpStrToOid(const char* text, smiOID* oid);
// Frees what the library allocated inside an smiOID or smiOCTETS of the given syntax.
KQ_PLATFORM_API SNMPAPI_STATUS SnmpFreeDescriptor(smiUINT32 syntax, void* descriptor);

KQ_PLATFORM_API HSNMP_VBL SnmpCreateVbl(HSNMP_SESSION session, const smiOID* name, const smiVALUE* value);
KQ_PLATFORM_API SNMPAPI_STATUS SnmpFreeVbl(HSNMP_VBL vbl);
KQ_PLATFORM_API SNMPAPI_STATUS SnmpCountVbl(HSNMP_VBL vbl);
// Varbind index (1-based): its name and value, both library-allocated where they hold data.
KQ_PLATFORM_API SNMPAPI_STATUS SnmpGetVb(HSNMP_VBL vbl, smiUINT32 index, smiOID* name, smiVALUE* value);

KQ_PLATFORM_API HSNMP_PDU SnmpCreatePdu(HSNMP_SESSION session, smiINT type, smiINT32 requestId, smiINT errorStatus,
                                        smiINT errorIndex, HSNMP_VBL vbl);
KQ_PLATFORM_API SNMPAPI_STATUS SnmpFreePdu(HSNMP_PDU pdu);
// Any out pointer may be null. The varbind list handed out is a new handle (freed by the
// caller with SnmpFreeVbl).
KQ_PLATFORM_API SNMPAPI_STATUS SnmpGetPduData(HSNMP_PDU pdu, smiINT* type, smiINT32* requestId, smiINT* errorStatus,
                                              smiINT* errorIndex, HSNMP_VBL* vbl);

// Dotted IPv4 text -> entity. Time-out in hundredths of a second (default 500), retries
// (default 1).
KQ_PLATFORM_API HSNMP_ENTITY SnmpStrToEntity(HSNMP_SESSION session, const char* text);
KQ_PLATFORM_API SNMPAPI_STATUS SnmpFreeEntity(HSNMP_ENTITY entity);
KQ_PLATFORM_API SNMPAPI_STATUS SnmpSetTimeout(HSNMP_ENTITY entity, smiTIMETICKS hundredths);
KQ_PLATFORM_API SNMPAPI_STATUS SnmpSetRetry(HSNMP_ENTITY entity, smiUINT32 retries);
// Writes the entity's address text; SNMPAPI_OUTPUT_TRUNCATED when it does not fit.
KQ_PLATFORM_API SNMPAPI_STATUS SnmpEntityToStr(HSNMP_ENTITY entity, smiUINT32 size, char* text);

// A version-1 context: the community octets.
KQ_PLATFORM_API HSNMP_CONTEXT SnmpStrToContext(HSNMP_SESSION session, const smiOCTETS* community);
KQ_PLATFORM_API SNMPAPI_STATUS SnmpFreeContext(HSNMP_CONTEXT context);

KQ_PLATFORM_API SNMPAPI_STATUS SnmpSendMsg(HSNMP_SESSION session, HSNMP_ENTITY source, HSNMP_ENTITY destination,
                                           HSNMP_CONTEXT context, HSNMP_PDU pdu);
// The oldest answer that arrived: new entity, context and PDU handles owned by the caller.
KQ_PLATFORM_API SNMPAPI_STATUS SnmpRecvMsg(HSNMP_SESSION session, HSNMP_ENTITY* source, HSNMP_ENTITY* destination,
                                           HSNMP_CONTEXT* context, HSNMP_PDU* pdu);

// ---- Machine set-up (kept in the host root) ----
// The UDP port that agents are reached at; 0 restores the default 161.
KQ_PLATFORM_API void SetAgentPort(std::uint16_t port);
KQ_PLATFORM_API std::uint16_t AgentPort();

// ---- The version-1 message codec (used by the sessions, and by tests and fuzzing) ----
namespace ber {

struct VarBind {
  std::vector<std::uint32_t> oid;
  std::uint8_t syntax = SNMP_SYNTAX_NULL;
  std::int64_t number = 0;               // INT, counters, gauge, time ticks, UINT32, CNTR64
  std::vector<std::uint8_t> bytes;       // OCTETS, OPAQUE, IPADDR
  std::vector<std::uint32_t> oid_value;  // OID
};

struct Message {
  std::int64_t version = 0;
  std::vector<std::uint8_t> community;
  int pdu_type = SNMP_PDU_GET;
  std::int32_t request_id = 0;
  std::int32_t error_status = 0;
  std::int32_t error_index = 0;
  std::vector<VarBind> varbinds;
};

KQ_PLATFORM_API std::vector<std::uint8_t> Encode(const Message& message);
// Empty when the bytes are not one well-formed message (every length is checked against the
// bytes that are really there before anything is read or allocated).
KQ_PLATFORM_API std::optional<Message> Decode(const std::uint8_t* data, std::size_t size);

}  // namespace ber
}  // namespace kq::snmp
