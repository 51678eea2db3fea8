// The SNMP device-id query of a network printer, through the platform's WinSNMP-shaped
// interface. The answer arrives on the interface's own thread; only the query state below is
// shared with it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/device_id.h"
#include "base/error.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/snmp.h"
#include "transport/network.h"

namespace KqBidi {
namespace {

namespace snmp = kq::snmp;

constexpr snmp::smiTIMETICKS kEntityTimeout = 10;  // hundredths of a second
// However the callback behaves, a query gives up after this long on the platform clock (as a
// time-out); the interface's own time-out and retry end far earlier.
constexpr std::uint64_t kOverallDeadlineMs = 5000;

constexpr char16_t kCommunityKey[] = u"SOFTWARE\\Veltrin\\devlink";
constexpr char16_t kCommunityValue[] = u"SnmpReadCommunity";

enum QueryStateValue : int { kWaiting = 0, kAnswered = 1, kTimedOut = 2, kFailed = 3 };

struct QueryState {
  std::atomic<int> state{kWaiting};
  std::atomic<std::int32_t> error{0};
  // Written by the callback before it sets the state, read by the waiter after it saw it.
  std::string agent;
  std::vector<std::uint32_t> oid;
  SnmpValue value = SnmpNull{};
  std::mutex mutex;
  std::condition_variable changed;
  // Set with the state: the waiter blocks in a kernel wait, which runs on the platform clock.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  QueryState() = default;
  QueryState(const QueryState&) = delete;
  QueryState& operator=(const QueryState&) = delete;
  ~QueryState() {
    if (done) CloseHandle(done);
  }

  void Set(int s) {
    std::lock_guard lock(mutex);
    state.store(s);
    changed.notify_all();
    if (done) SetEvent(done);
  }
};

SnmpValue ToSnmpValue(const snmp::smiVALUE& v) {
  switch (v.syntax) {
    case snmp::SNMP_SYNTAX_INT: return v.value.sNumber;
    case snmp::SNMP_SYNTAX_OCTETS:
      return std::string(reinterpret_cast<const char*>(v.value.string.ptr), v.value.string.len);
    case snmp::SNMP_SYNTAX_OID: return std::vector<std::uint32_t>(v.value.oid.ptr, v.value.oid.ptr + v.value.oid.len);
    case snmp::SNMP_SYNTAX_IPADDR: {
      SnmpIpAddress a{};
      for (std::uint32_t i = 0; i < 4 && i < v.value.string.len; ++i) a.bytes[i] = v.value.string.ptr[i];
      return a;
    }
    case snmp::SNMP_SYNTAX_CNTR32: return SnmpCounter{v.value.uNumber};
    case snmp::SNMP_SYNTAX_GAUGE32: return SnmpGauge{v.value.uNumber};
    case snmp::SNMP_SYNTAX_TIMETICKS: return SnmpTimeTicks{v.value.uNumber};
    case snmp::SNMP_SYNTAX_OPAQUE:
      return SnmpOpaque{std::vector<std::uint8_t>(v.value.string.ptr, v.value.string.ptr + v.value.string.len)};
    case snmp::SNMP_SYNTAX_CNTR64:
      return SnmpCounter64{(std::uint64_t{v.value.hNumber.hipart} << 32) | v.value.hNumber.lopart};
    case snmp::SNMP_SYNTAX_UINT32: return SnmpUnsigned{v.value.uNumber};
    case snmp::SNMP_SYNTAX_NOSUCHOBJECT: return SnmpNoSuchObject{};
    case snmp::SNMP_SYNTAX_NOSUCHINSTANCE: return SnmpNoSuchInstance{};
    case snmp::SNMP_SYNTAX_ENDOFMIBVIEW: return SnmpEndOfMibView{};
    default: return SnmpNull{};
  }
}

void FreeValue(snmp::smiVALUE& v) {
  switch (v.syntax) {
    case snmp::SNMP_SYNTAX_OCTETS:
    case snmp::SNMP_SYNTAX_OPAQUE:
    case snmp::SNMP_SYNTAX_IPADDR: snmp::SnmpFreeDescriptor(v.syntax, &v.value.string); break;
    case snmp::SNMP_SYNTAX_OID: snmp::SnmpFreeDescriptor(v.syntax, &v.value.oid); break;
    default: break;
  }
}

snmp::SNMPAPI_STATUS Callback(snmp::HSNMP_SESSION session, snmp::HWND, UINT, snmp::WPARAM wParam, snmp::LPARAM,
                              void* context) {
  if (context == nullptr) return 0;
  auto* q = static_cast<QueryState*>(context);
  if (wParam == snmp::SNMPAPI_TL_TIMEOUT) {
    q->Set(kTimedOut);
    return 0;
  }
  if (wParam != 0) return 1;

  snmp::HSNMP_ENTITY source = 0, destination = 0;
  snmp::HSNMP_CONTEXT ctx = 0;
  snmp::HSNMP_PDU pdu = 0;
  snmp::HSNMP_VBL vbl = 0;
  snmp::smiOID oid{0, nullptr};
  snmp::smiVALUE value{};
  value.syntax = snmp::SNMP_SYNTAX_NULL;
  char agent[1024] = {};
  bool ok = snmp::SnmpRecvMsg(session, &source, &destination, &ctx, &pdu) != snmp::SNMPAPI_FAILURE;
  snmp::smiINT type = 0, status = 0, index = 0;
  snmp::smiINT32 id = 0;
  ok = ok && snmp::SnmpGetPduData(pdu, &type, &id, &status, &index, &vbl) != snmp::SNMPAPI_FAILURE;
  ok = ok && snmp::SnmpCountVbl(vbl) != snmp::SNMPAPI_FAILURE;
  ok = ok && snmp::SnmpGetVb(vbl, 1, &oid, &value) != snmp::SNMPAPI_FAILURE;
  if (ok) {
    // The answering agent's address; its failure fails the query with the interface's error.
    if (snmp::SnmpEntityToStr(source, sizeof agent, agent) == snmp::SNMPAPI_FAILURE) ok = false;
  }
  if (ok) {
    q->agent = agent;
    q->oid.assign(oid.ptr, oid.ptr + oid.len);
    q->value = ToSnmpValue(value);
  } else {
    q->error.store(static_cast<std::int32_t>(snmp::SnmpGetLastError(session)));
  }
  if (oid.ptr != nullptr) snmp::SnmpFreeDescriptor(snmp::SNMP_SYNTAX_OID, &oid);
  FreeValue(value);
  if (vbl) snmp::SnmpFreeVbl(vbl);
  if (pdu) snmp::SnmpFreePdu(pdu);
  if (ctx) snmp::SnmpFreeContext(ctx);
  if (source) snmp::SnmpFreeEntity(source);
  if (destination) snmp::SnmpFreeEntity(destination);
  q->Set(ok ? kAnswered : kFailed);
  return 0;
}

// The interface is started once per process, untranslated version 1, and cleaned up at exit.
class SnmpStartup {
 public:
  static void Ensure() { static SnmpStartup once; }
  ~SnmpStartup() {
    if (started_) snmp::SnmpCleanupEx();
  }

 private:
  SnmpStartup() {
    snmp::smiUINT32 major, minor, level, translate, retransmit;
    started_ = snmp::SnmpStartupEx(&major, &minor, &level, &translate, &retransmit) != snmp::SNMPAPI_FAILURE;
    if (started_) snmp::SnmpSetTranslateMode(snmp::SNMPAPI_UNTRANSLATED_V1);
  }
  bool started_ = false;
};

}  // namespace

SnmpResult SnmpGet(const std::string& oid_text, const std::string& community, const std::string& agent_text) {
  SnmpResult result;
  QueryState q;
  snmp::HSNMP_SESSION session = 0;
  snmp::HSNMP_VBL vbl = 0;
  snmp::HSNMP_PDU pdu = 0;
  snmp::HSNMP_ENTITY local = 0, agent = 0;
  snmp::HSNMP_CONTEXT context = 0;
  snmp::smiOID oid{0, nullptr};

  auto fail = [&](snmp::HSNMP_SESSION s) {
    result.failed = true;
    result.error = static_cast<std::int32_t>(snmp::SnmpGetLastError(s));
  };
  auto run = [&]() -> bool {
    session = snmp::SnmpCreateSession(nullptr, 0, &Callback, &q);
    if (session == 0) return fail(0), false;
    if (snmp::SnmpStrToOid(oid_text.c_str(), &oid) == snmp::SNMPAPI_FAILURE) return fail(session), false;
    vbl = snmp::SnmpCreateVbl(session, &oid, nullptr);
    if (vbl == 0) return fail(session), false;
    pdu = snmp::SnmpCreatePdu(session, snmp::SNMP_PDU_GET, 0, 0, 0, vbl);
    if (pdu == 0) return fail(session), false;
    local = snmp::SnmpStrToEntity(session, "127.0.0.1");
    if (local == 0 || snmp::SnmpSetTimeout(local, kEntityTimeout) == snmp::SNMPAPI_FAILURE) return fail(session), false;
    agent = snmp::SnmpStrToEntity(session, agent_text.c_str());
    if (agent == 0 || snmp::SnmpSetTimeout(agent, kEntityTimeout) == snmp::SNMPAPI_FAILURE) return fail(session), false;
    std::vector<std::uint8_t> octets(community.begin(), community.end());
    snmp::smiOCTETS c{static_cast<snmp::smiUINT32>(octets.size()), octets.data()};
    context = snmp::SnmpStrToContext(session, &c);
    if (context == 0) return fail(session), false;
    if (snmp::SnmpSendMsg(session, local, agent, context, pdu) == snmp::SNMPAPI_FAILURE) return fail(session), false;

    // Wait for the callback: woken as soon as it sets the state, and never longer than the
    // overall deadline.
    const std::uint64_t deadline = kq::clock::NowMs() + kOverallDeadlineMs;
    while (q.state.load() == kWaiting) {
      const std::uint64_t now = kq::clock::NowMs();
      if (now >= deadline) {
        q.state.store(kTimedOut);
        break;
      }
      if (q.done) {
        WaitForSingleObject(q.done, static_cast<DWORD>(deadline - now));
      } else {  // no event to wait on: look at least every millisecond
        std::unique_lock lock(q.mutex);
        q.changed.wait_for(lock, std::chrono::milliseconds(1), [&] { return q.state.load() != kWaiting; });
      }
    }
    return true;
  };
  const bool sent = run();
  // The session goes first: closing it waits for a callback that is running, so the query
  // state is not touched after this.
  if (session) snmp::SnmpClose(session);
  if (sent) {
    switch (q.state.load()) {
      case kTimedOut:
        result.failed = true;
        result.error = static_cast<std::int32_t>(snmp::SNMPAPI_TL_TIMEOUT);
        break;
      case kFailed:
        result.failed = true;
        result.error = q.error.load();
        break;
      default:
        result.agent = q.agent;
        result.oid = q.oid;
        result.value = q.value;
        break;
    }
  }
  if (context) snmp::SnmpFreeContext(context);
  if (agent) snmp::SnmpFreeEntity(agent);
  if (local) snmp::SnmpFreeEntity(local);
  if (pdu) snmp::SnmpFreePdu(pdu);
  if (vbl) snmp::SnmpFreeVbl(vbl);
  if (oid.ptr != nullptr) snmp::SnmpFreeDescriptor(snmp::SNMP_SYNTAX_OID, &oid);
  return result;
}

std::string SnmpReadCommunity() {
  // A setting of the machine, so that a site can change it without a new library; the
  // printers' factory community when it is absent, empty or not text.
  constexpr const char* kDefault = "vantor";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const WCHAR*>(kCommunityKey), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return kDefault;
  std::string community = kDefault;
  DWORD type = 0, size = 0;
  const auto* name = reinterpret_cast<const WCHAR*>(kCommunityValue);
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size >= 2 &&
      size <= 1024) {
    std::u16string text(size / 2, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS) {
      text.resize(std::char_traits<char16_t>::length(text.c_str()));
      if (!text.empty()) community = kq::host::WideToUtf8(text);
    }
  }
  RegCloseKey(key);
  return community;
}

std::string QueryNetworkDeviceId(const std::u16string& host) {
  SnmpStartup::Ensure();
  const std::string address = ResolveIPv4Text(host);
  if (address.empty()) throw Error::InvalidPrinter();
  SnmpResult r = SnmpGet(kDeviceIdOid, SnmpReadCommunity(), address);
  if (r.failed) throw ErrorFromSnmpStatus(r.error);
  if (const auto* text = std::get_if<std::string>(&r.value)) return *text;
  throw Error::Unavailable();
}

namespace communications::win {

std::string NetworkConnector::GetModel() { return ParseDeviceIdModel(GetDeviceId()); }

}  // namespace communications::win
}  // namespace KqBidi
