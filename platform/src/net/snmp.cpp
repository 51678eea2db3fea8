// SNMP sessions over UDP. Every object is a numbered handle in one table; each session owns a
// socket and a thread that receives answers, retransmits and reports time-outs through the
// session's callback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <variant>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/snmp.h"

namespace kq::snmp {
namespace {

// An agent's address with its retry policy. SnmpSendMsg copies the policy into each request, so
// later changes affect just the requests sent after them.
struct Entity {
  std::string address;  // dotted IPv4
  // In hundredths of a second: 500 is 5 seconds.
  smiTIMETICKS timeout = 500;
  // Sends after the first one, so 1 means at most two datagrams.
  smiUINT32 retries = 1;
};
struct Context {
  std::vector<std::uint8_t> community;
};
struct Vbl {
  std::vector<ber::VarBind> binds;
};
// A request or answer held by value. It has its own copy of the variable bindings and does not
// depend on the Vbl it was made from.
struct Pdu {
  smiINT type = SNMP_PDU_GET;
  // 0 lets SnmpSendMsg choose a number.
  smiINT32 request_id = 0;
  smiINT error_status = 0;
  smiINT error_index = 0;
  std::vector<ber::VarBind> binds;
};

// An answer waiting in a session's inbox, with its sender's address as dotted text.
struct Received {
  std::string source;
  ber::Message message;
};

// A request still waiting for its answer. It holds the encoded datagram and the destination, so it
// can be sent again even after the caller has freed the entity, context and PDU handles.
struct Pending {
  std::int32_t request_id;
  sockaddr_in to;
  std::vector<std::uint8_t> bytes;
  std::uint64_t deadline_ms;
  std::uint64_t timeout_ms;
  smiUINT32 retries_left;
};

struct Session;
using Object = std::variant<Entity, Context, Vbl, Pdu, std::shared_ptr<Session>>;

// The mutex guards objects, next and startups; the two atomics may be used without it. Where both
// locks are needed, this one is taken before a session's mutex, and code that holds a session's
// mutex must not ask for this one.
struct Table {
  std::mutex mutex;
  std::map<std::uintptr_t, Object> objects;
  // Starts at 1 so that 0 can mean "no handle" in calls with optional handles. It is not reset by
  // cleanup, so a stale handle does not come to name a newer object.
  std::uintptr_t next = 1;
  int startups = 0;
  std::atomic<SNMPAPI_STATUS> last_error{0};
  std::atomic<std::int32_t> next_request{1};
};

Table& T() {
  static Table t;
  return t;
}

SNMPAPI_STATUS Fail(SNMPAPI_STATUS error);

// Shared by the table, the session's thread and calls in progress, so removing the handle does not
// destroy it under a thread that still uses it.
struct Session {
  HSNMP_SESSION handle = 0;
  SNMPAPI_CALLBACK callback = nullptr;
  void* context = nullptr;
  HWND window = nullptr;
  UINT message = 0;
  int fd = -1;
  std::mutex mutex;  // guards pending and inbox
  std::vector<Pending> pending;
  std::deque<Received> inbox;
  std::atomic<bool> stop{false};
  std::atomic<SNMPAPI_STATUS> last_error{0};
  std::thread thread;

  void Run();
  // Must be called without holding the session's mutex: the callback may call SnmpRecvMsg, which
  // locks it.
  void Notify(WPARAM wparam, std::int32_t request_id) {
    if (callback != nullptr) callback(handle, window, message, wparam, request_id, context);
  }
};

// Each pass takes at most one datagram and then checks the deadlines of all pending requests, so a
// steady stream of answers cannot hold back retransmissions.
void Session::Run() {
  std::uint8_t buf[65536];
  while (!stop.load()) {
    pollfd p{fd, POLLIN, 0};
    // A short real slice: time-outs are decided on the platform clock below, and a move of the
    // clock ends the slice at once. Parked meanwhile, so a test moves the clock only once the
    // session has dealt with what arrived and with the last move.
    int ready = kq::kernel::PollParked(&p, 1, 2, true);
    if (ready > 0 && (p.revents & POLLIN)) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n > 0) {
        auto m = ber::Decode(buf, static_cast<std::size_t>(n));
        // Datagrams that do not decode, or that are not responses, are dropped without telling the
        // caller.
        if (m && m->pdu_type == SNMP_PDU_RESPONSE) {
          bool matched = false;
          {
            std::lock_guard lock(mutex);
            for (auto it = pending.begin(); it != pending.end(); ++it) {
              // Both the request number and the sender's address must match. Erasing the entry
              // means a duplicate answer, or one that arrives after the final time-out, finds no
              // match and is dropped.
              if (it->request_id == m->request_id && it->to.sin_addr.s_addr == from.sin_addr.s_addr) {
                pending.erase(it);
                matched = true;
                char text[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
                // Queued before the callback runs, so SnmpRecvMsg called from the callback finds
                // the answer.
                inbox.push_back(Received{text, std::move(*m)});
                break;
              }
            }
          }
          if (matched) Notify(0, m->request_id);
        }
      }
    }
    const std::uint64_t now = kq::clock::NowMs();
    // Time-outs are collected under the lock and reported after it is released, because the
    // callback may call back into this session.
    std::vector<std::int32_t> expired;
    {
      std::lock_guard lock(mutex);
      for (auto it = pending.begin(); it != pending.end();) {
        if (now < it->deadline_ms) {
          ++it;
          continue;
        }
        // The new deadline counts from now, not from the old deadline, so a late pass does not
        // shorten the next wait. With a timeout of 5000 ms and one retry, a request sent at 0 goes
        // out again at 5000 and is reported as timed out at 10000.
        if (it->retries_left > 0) {
          --it->retries_left;
          it->deadline_ms = now + it->timeout_ms;
          ::sendto(fd, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<const sockaddr*>(&it->to),
                   sizeof it->to);
          ++it;
        } else {
          expired.push_back(it->request_id);
          it = pending.erase(it);
        }
      }
    }
    for (std::int32_t id : expired) Notify(SNMPAPI_TL_TIMEOUT, id);
  }
}

// Takes no lock, since most callers already hold the table's mutex, which is not recursive. It
// records the error for the whole table, not for a session.
SNMPAPI_STATUS Fail(SNMPAPI_STATUS error) {
  T().last_error.store(error);
  return SNMPAPI_FAILURE;
}

// The caller must hold the table's mutex.
bool Started() { return T().startups > 0; }

// Returns null both for an unknown handle and for a handle to another kind of object, so a PDU
// handle passed as an entity is refused. The pointer leads into the table and may be used only
// while the table's mutex is held.
template <class X>
X* Find(std::uintptr_t handle) {
  auto it = T().objects.find(handle);
  if (it == T().objects.end()) return nullptr;
  return std::get_if<X>(&it->second);
}

// Returns an owning copy, so unlike a pointer from Find it stays valid after the mutex is
// released.
std::shared_ptr<Session> FindSession(std::uintptr_t handle) {
  auto* s = Find<std::shared_ptr<Session>>(handle);
  return s ? *s : nullptr;
}

// The caller must hold the table's mutex. Takes the object over and returns its new handle.
std::uintptr_t Store(Object o) {
  std::uintptr_t h = T().next++;
  T().objects.emplace(h, std::move(o));
  return h;
}

// The shared body of the free calls. `invalid` is the error for a handle that is unknown or names
// another kind of object.
template <class X>
SNMPAPI_STATUS Erase(std::uintptr_t handle, SNMPAPI_STATUS invalid) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  if (Find<X>(handle) == nullptr) return Fail(invalid);
  T().objects.erase(handle);
  return SNMPAPI_SUCCESS;
}

std::filesystem::path PortFile() { return kq::host::Root() / "net" / "snmp_port"; }

}  // namespace

// Calls are counted, and each needs its own SnmpCleanupEx. Any output pointer may be null.
SNMPAPI_STATUS SnmpStartupEx(smiUINT32* major, smiUINT32* minor, smiUINT32* level, smiUINT32* translateMode,
                             smiUINT32* retransmitMode) {
  std::lock_guard lock(T().mutex);
  ++T().startups;
  if (major) *major = 2;
  if (minor) *minor = 0;
  if (level) *level = 2;
  if (translateMode) *translateMode = SNMPAPI_UNTRANSLATED_V1;
  if (retransmitMode) *retransmitMode = 1;
  return SNMPAPI_SUCCESS;
}

// Only the call that matches the first startup tears things down; earlier ones just lower the
// count. It then drops every remaining object, including those the caller has not freed.
SNMPAPI_STATUS SnmpCleanupEx() {
  std::vector<std::shared_ptr<Session>> closing;
  {
    std::lock_guard lock(T().mutex);
    if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
    if (--T().startups > 0) return SNMPAPI_SUCCESS;
    for (auto& [h, o] : T().objects)
      if (auto* s = std::get_if<std::shared_ptr<Session>>(&o)) closing.push_back(*s);
    T().objects.clear();
  }
  // Joined after the table's mutex is released: a callback in progress may be waiting for that
  // mutex, and joining while holding it would deadlock. The socket is closed last because the
  // thread uses it until it ends.
  for (auto& s : closing) {
    s->stop = true;
    if (s->thread.joinable()) s->thread.join();
    ::close(s->fd);
  }
  return SNMPAPI_SUCCESS;
}

SNMPAPI_STATUS SnmpSetTranslateMode(smiUINT32 mode) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  if (mode > SNMPAPI_UNTRANSLATED_V1) return Fail(SNMPAPI_MODE_INVALID);
  return SNMPAPI_SUCCESS;
}

// Works without a startup. A valid session gives its own error, which only SnmpSendMsg and
// SnmpRecvMsg set; any other handle gives the table's latest. Success does not clear either of
// them.
SNMPAPI_STATUS SnmpGetLastError(HSNMP_SESSION session) {
  std::lock_guard lock(T().mutex);
  if (auto s = FindSession(session)) return s->last_error.load();
  return T().last_error.load();
}

HSNMP_SESSION SnmpCreateSession(HWND window, UINT message, SNMPAPI_CALLBACK callback, void* context) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(SNMPAPI_TL_NOT_INITIALIZED);
  auto s = std::make_shared<Session>();
  s->callback = callback;
  s->context = context;
  s->window = window;
  s->message = message;
  s->fd = fd;
  // The handle must be set before the thread starts, because Notify passes it to the callback.
  s->handle = Store(s);
  // The lambda's copy of `s` keeps the session alive while Run is active. The table's mutex is
  // still held here, so SnmpClose cannot find the session before its thread member is set.
  s->thread = kq::kernel::StartThread([s] { s->Run(); });
  return s->handle;
}

SNMPAPI_STATUS SnmpClose(HSNMP_SESSION session) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard lock(T().mutex);
    if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
    s = FindSession(session);
    if (!s) return Fail(SNMPAPI_SESSION_INVALID);
    // Removed first, so no later call can find the session while it is being shut down.
    T().objects.erase(session);
  }
  // Waits for a callback that is running; after this the context is no longer touched.
  s->stop = true;
  // A callback may close its own session, and a thread cannot join itself.
  if (s->thread.joinable() && s->thread.get_id() != std::this_thread::get_id())
    s->thread.join();
  else if (s->thread.joinable())
    s->thread.detach();
  ::close(s->fd);
  return SNMPAPI_SUCCESS;
}

// Parses dotted decimal text with an optional leading dot: ".1.3.6" gives the parts 1, 3, 6 and
// returns 3. The array is allocated here, and the caller releases it with SnmpFreeDescriptor and
// SNMP_SYNTAX_OID. On failure `oid` is left untouched.
SNMPAPI_STATUS SnmpStrToOid(const char* text, smiOID* oid) {
  if (text == nullptr || oid == nullptr) return Fail(SNMPAPI_OID_INVALID);
  std::vector<std::uint32_t> parts;
  const char* p = text;
  if (*p == '.') ++p;
  const char* end = p + std::strlen(p);
  while (p < end) {
    std::uint32_t v = 0;
    auto [next, ec] = std::from_chars(p, end, v);
    // Also refuses an empty part, as in "1..3", a sign, and a number above 4294967295.
    if (ec != std::errc() || next == p) return Fail(SNMPAPI_OID_INVALID);
    parts.push_back(v);
    p = next;
    if (p < end) {
      // A dot must be followed by another part, so "1.3." is refused.
      if (*p != '.' || p + 1 == end) return Fail(SNMPAPI_OID_INVALID);
      ++p;
    }
  }
  // The encoding packs the first two numbers together, so at least two are needed and the first
  // may be at most 2.
  if (parts.size() < 2 || parts.size() > 128 || parts[0] > 2) return Fail(SNMPAPI_OID_INVALID);
  oid->len = static_cast<smiUINT32>(parts.size());
  oid->ptr = new smiUINT32[parts.size()];
  std::memcpy(oid->ptr, parts.data(), parts.size() * sizeof(smiUINT32));
  return oid->len;
}

// Frees the array inside the descriptor, not the descriptor itself. The pointer is cleared, so a
// second call does nothing more.
SNMPAPI_STATUS SnmpFreeDescriptor(smiUINT32 syntax, void* descriptor) {
  if (descriptor == nullptr) return Fail(SNMPAPI_NOOP);
  switch (syntax) {
    case SNMP_SYNTAX_OID: {
      auto* oid = static_cast<smiOID*>(descriptor);
      delete[] oid->ptr;
      oid->ptr = nullptr;
      oid->len = 0;
      return SNMPAPI_SUCCESS;
    }
    case SNMP_SYNTAX_OCTETS:
    case SNMP_SYNTAX_OPAQUE:
    case SNMP_SYNTAX_IPADDR: {
      auto* o = static_cast<smiOCTETS*>(descriptor);
      delete[] o->ptr;
      o->ptr = nullptr;
      o->len = 0;
      return SNMPAPI_SUCCESS;
    }
    default: return Fail(SNMPAPI_SYNTAX_INVALID);
  }
}

// A null name gives an empty list; a name without a value gives a binding with the null syntax, as
// a get request needs. Name and bytes are copied, so the caller may free its own at once.
HSNMP_VBL SnmpCreateVbl(HSNMP_SESSION session, const smiOID* name, const smiVALUE* value) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  if (!FindSession(session)) return Fail(SNMPAPI_SESSION_INVALID);
  Vbl vbl;
  if (name != nullptr) {
    if (name->ptr == nullptr || name->len < 2) return Fail(SNMPAPI_OID_INVALID);
    ber::VarBind vb;
    vb.oid.assign(name->ptr, name->ptr + name->len);
    vb.syntax = SNMP_SYNTAX_NULL;
    if (value != nullptr) {
      vb.syntax = static_cast<std::uint8_t>(value->syntax);
      switch (value->syntax) {
        case SNMP_SYNTAX_INT: vb.number = value->value.sNumber; break;
        case SNMP_SYNTAX_OCTETS:
        case SNMP_SYNTAX_OPAQUE:
        case SNMP_SYNTAX_IPADDR:
          // With length 0 the pointer is not read, so it may be null.
          if (value->value.string.len != 0)
            vb.bytes.assign(value->value.string.ptr, value->value.string.ptr + value->value.string.len);
          break;
        case SNMP_SYNTAX_NULL: break;
        default: vb.number = value->value.uNumber; break;
      }
    }
    vbl.binds.push_back(std::move(vb));
  }
  return Store(std::move(vbl));
}

SNMPAPI_STATUS SnmpFreeVbl(HSNMP_VBL vbl) { return Erase<Vbl>(vbl, SNMPAPI_VBL_INVALID); }

SNMPAPI_STATUS SnmpCountVbl(HSNMP_VBL handle) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  Vbl* vbl = Find<Vbl>(handle);
  if (vbl == nullptr) return Fail(SNMPAPI_VBL_INVALID);
  // An empty list is reported as a failure with SNMPAPI_NOOP, not as a count of 0.
  if (vbl->binds.empty()) return Fail(SNMPAPI_NOOP);
  return static_cast<SNMPAPI_STATUS>(vbl->binds.size());
}

// Copies one binding out. Arrays in `name` and `value` are newly allocated, and the caller
// releases them with SnmpFreeDescriptor; either pointer may be null to skip that half.
SNMPAPI_STATUS SnmpGetVb(HSNMP_VBL handle, smiUINT32 index, smiOID* name, smiVALUE* value) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  Vbl* vbl = Find<Vbl>(handle);
  if (vbl == nullptr) return Fail(SNMPAPI_VBL_INVALID);
  // Indexes count from 1: index 1 reads binds[0], and 0 is refused.
  if (index < 1 || index > vbl->binds.size()) return Fail(SNMPAPI_INDEX_INVALID);
  const ber::VarBind& vb = vbl->binds[index - 1];
  if (name != nullptr) {
    name->len = static_cast<smiUINT32>(vb.oid.size());
    name->ptr = new smiUINT32[vb.oid.size()];
    std::memcpy(name->ptr, vb.oid.data(), vb.oid.size() * sizeof(smiUINT32));
  }
  if (value != nullptr) {
    // Clears the whole union, so syntaxes that carry no value below leave zeros instead of old
    // contents.
    std::memset(value, 0, sizeof *value);
    value->syntax = vb.syntax;
    switch (vb.syntax) {
      case SNMP_SYNTAX_INT: value->value.sNumber = static_cast<smiINT32>(vb.number); break;
      case SNMP_SYNTAX_CNTR64:
        // A 64-bit counter is split into halves: 0x100000005 gives hipart 1 and lopart 5.
        value->value.hNumber.hipart = static_cast<smiUINT32>(static_cast<std::uint64_t>(vb.number) >> 32);
        value->value.hNumber.lopart = static_cast<smiUINT32>(vb.number);
        break;
      case SNMP_SYNTAX_OCTETS:
      case SNMP_SYNTAX_OPAQUE:
      case SNMP_SYNTAX_IPADDR:
        value->value.string.len = static_cast<smiUINT32>(vb.bytes.size());
        // One extra byte holds a terminating zero, so text can be read as a C string. The zero is
        // not counted in len.
        value->value.string.ptr = new smiBYTE[vb.bytes.size() + 1];
        if (!vb.bytes.empty()) std::memcpy(value->value.string.ptr, vb.bytes.data(), vb.bytes.size());
        value->value.string.ptr[vb.bytes.size()] = 0;
        break;
      case SNMP_SYNTAX_OID:
        value->value.oid.len = static_cast<smiUINT32>(vb.oid_value.size());
        value->value.oid.ptr = new smiUINT32[vb.oid_value.size() + 1];
        if (!vb.oid_value.empty())
          std::memcpy(value->value.oid.ptr, vb.oid_value.data(), vb.oid_value.size() * sizeof(smiUINT32));
        break;
      case SNMP_SYNTAX_NULL:
      case SNMP_SYNTAX_NOSUCHOBJECT:
      case SNMP_SYNTAX_NOSUCHINSTANCE:
      case SNMP_SYNTAX_ENDOFMIBVIEW: break;
      default: value->value.uNumber = static_cast<smiUINT32>(vb.number); break;
    }
  }
  return SNMPAPI_SUCCESS;
}

// Takes a copy of the list, so the caller may free or reuse `vbl` afterwards. With `vbl` 0 the PDU
// has no bindings.
HSNMP_PDU SnmpCreatePdu(HSNMP_SESSION session, smiINT type, smiINT32 requestId, smiINT errorStatus, smiINT errorIndex,
                        HSNMP_VBL vbl) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  if (!FindSession(session)) return Fail(SNMPAPI_SESSION_INVALID);
  Pdu pdu{type, requestId, errorStatus, errorIndex, {}};
  if (vbl != 0) {
    Vbl* list = Find<Vbl>(vbl);
    if (list == nullptr) return Fail(SNMPAPI_VBL_INVALID);
    pdu.binds = list->binds;
  }
  return Store(std::move(pdu));
}

SNMPAPI_STATUS SnmpFreePdu(HSNMP_PDU pdu) { return Erase<Pdu>(pdu, SNMPAPI_PDU_INVALID); }

// Any output may be null. Asking for `vbl` creates a new list on each call, which the caller must
// free with SnmpFreeVbl.
SNMPAPI_STATUS SnmpGetPduData(HSNMP_PDU handle, smiINT* type, smiINT32* requestId, smiINT* errorStatus,
                              smiINT* errorIndex, HSNMP_VBL* vbl) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  Pdu* pdu = Find<Pdu>(handle);
  if (pdu == nullptr) return Fail(SNMPAPI_PDU_INVALID);
  if (type) *type = pdu->type;
  if (requestId) *requestId = pdu->request_id;
  if (errorStatus) *errorStatus = pdu->error_status;
  if (errorIndex) *errorIndex = pdu->error_index;
  if (vbl) {
    std::vector<ber::VarBind> copy = pdu->binds;
    *vbl = Store(Vbl{std::move(copy)});
  }
  return SNMPAPI_SUCCESS;
}

HSNMP_ENTITY SnmpStrToEntity(HSNMP_SESSION session, const char* text) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  if (!FindSession(session)) return Fail(SNMPAPI_SESSION_INVALID);
  in_addr a{};
  // Accepts dotted IPv4 text only, not host names. SnmpSendMsg relies on this check and does not
  // test its own conversion of the address.
  if (text == nullptr || ::inet_pton(AF_INET, text, &a) != 1) return Fail(SNMPAPI_ENTITY_INVALID);
  return Store(Entity{text, 500, 1});
}

SNMPAPI_STATUS SnmpFreeEntity(HSNMP_ENTITY entity) { return Erase<Entity>(entity, SNMPAPI_ENTITY_INVALID); }

SNMPAPI_STATUS SnmpSetTimeout(HSNMP_ENTITY handle, smiTIMETICKS hundredths) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  Entity* e = Find<Entity>(handle);
  if (e == nullptr) return Fail(SNMPAPI_ENTITY_INVALID);
  e->timeout = hundredths;
  return SNMPAPI_SUCCESS;
}

SNMPAPI_STATUS SnmpSetRetry(HSNMP_ENTITY handle, smiUINT32 retries) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  Entity* e = Find<Entity>(handle);
  if (e == nullptr) return Fail(SNMPAPI_ENTITY_INVALID);
  e->retries = retries;
  return SNMPAPI_SUCCESS;
}

SNMPAPI_STATUS SnmpEntityToStr(HSNMP_ENTITY handle, smiUINT32 size, char* text) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  Entity* e = Find<Entity>(handle);
  if (e == nullptr) return Fail(SNMPAPI_ENTITY_INVALID);
  if (text == nullptr || size < e->address.size() + 1) return Fail(SNMPAPI_OUTPUT_TRUNCATED);
  std::memcpy(text, e->address.c_str(), e->address.size() + 1);
  return SNMPAPI_SUCCESS;
}

HSNMP_CONTEXT SnmpStrToContext(HSNMP_SESSION session, const smiOCTETS* community) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  if (!FindSession(session)) return Fail(SNMPAPI_SESSION_INVALID);
  // An empty community is allowed; a null pointer is refused only when a length is given with it.
  if (community == nullptr || (community->len != 0 && community->ptr == nullptr)) return Fail(SNMPAPI_CONTEXT_INVALID);
  Context c;
  if (community->len != 0) c.community.assign(community->ptr, community->ptr + community->len);
  return Store(std::move(c));
}

SNMPAPI_STATUS SnmpFreeContext(HSNMP_CONTEXT context) { return Erase<Context>(context, SNMPAPI_CONTEXT_INVALID); }

// Looks up all handles and builds the datagram under the table's mutex, then releases it and sends
// under the session's. It returns once the datagram is handed to the system; the answer or
// time-out comes later from the session's thread.
SNMPAPI_STATUS SnmpSendMsg(HSNMP_SESSION session, HSNMP_ENTITY source, HSNMP_ENTITY destination, HSNMP_CONTEXT context,
                           HSNMP_PDU pdu) {
  std::shared_ptr<Session> s;
  Pending pending{};
  {
    std::lock_guard lock(T().mutex);
    if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
    s = FindSession(session);
    if (!s) return Fail(SNMPAPI_SESSION_INVALID);
    Entity* to = Find<Entity>(destination);
    if (to == nullptr || (source != 0 && Find<Entity>(source) == nullptr)) return Fail(SNMPAPI_ENTITY_INVALID);
    Context* ctx = Find<Context>(context);
    if (ctx == nullptr) return Fail(SNMPAPI_CONTEXT_INVALID);
    Pdu* p = Find<Pdu>(pdu);
    if (p == nullptr) return Fail(SNMPAPI_PDU_INVALID);
    ber::Message m;
    m.version = 0;
    m.community = ctx->community;
    m.pdu_type = p->type;
    // The chosen number goes into the message but not back into the PDU, so sending the same PDU
    // again gets a new number.
    m.request_id = p->request_id != 0 ? p->request_id : T().next_request.fetch_add(1);
    m.error_status = p->error_status;
    m.error_index = p->error_index;
    m.varbinds = p->binds;
    pending.request_id = m.request_id;
    pending.bytes = ber::Encode(m);
    pending.to.sin_family = AF_INET;
    // The port is looked up for each new request; retransmissions keep the one stored here.
    pending.to.sin_port = htons(AgentPort());
    ::inet_pton(AF_INET, to->address.c_str(), &pending.to.sin_addr);
    // Hundredths to milliseconds: 500 becomes 5000. Widening before the multiplication keeps large
    // timeouts from overflowing.
    pending.timeout_ms = std::uint64_t{to->timeout} * 10;
    pending.retries_left = to->retries;
  }
  pending.deadline_ms = kq::clock::NowMs() + pending.timeout_ms;
  // Held from the send until the request is in `pending`. Otherwise a fast answer could be handled
  // by Run before its request is listed, and would be dropped as unmatched.
  std::lock_guard lock(s->mutex);
  if (::sendto(s->fd, pending.bytes.data(), pending.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&pending.to),
               sizeof pending.to) < 0) {
    s->last_error = SNMPAPI_TL_UNDELIVERABLE;
    return Fail(SNMPAPI_TL_UNDELIVERABLE);
  }
  s->pending.push_back(std::move(pending));
  return SNMPAPI_SUCCESS;
}

// Takes the oldest queued answer and does not wait; an empty inbox fails with SNMPAPI_NOOP. Each
// non-null output gets a new handle that the caller must free. A part whose pointer is null is
// lost, because the answer leaves the inbox either way.
SNMPAPI_STATUS SnmpRecvMsg(HSNMP_SESSION session, HSNMP_ENTITY* source, HSNMP_ENTITY* destination,
                           HSNMP_CONTEXT* context, HSNMP_PDU* pdu) {
  std::lock_guard lock(T().mutex);
  if (!Started()) return Fail(SNMPAPI_NOT_INITIALIZED);
  auto s = FindSession(session);
  if (!s) return Fail(SNMPAPI_SESSION_INVALID);
  Received r;
  {
    std::lock_guard inner(s->mutex);
    if (s->inbox.empty()) {
      s->last_error = SNMPAPI_NOOP;
      return Fail(SNMPAPI_NOOP);
    }
    r = std::move(s->inbox.front());
    s->inbox.pop_front();
  }
  if (source) *source = Store(Entity{r.source, 500, 1});
  if (destination) *destination = Store(Entity{"127.0.0.1", 500, 1});
  if (context) *context = Store(Context{r.message.community});
  if (pdu)
    *pdu = Store(Pdu{r.message.pdu_type, r.message.request_id, r.message.error_status, r.message.error_index,
                     std::move(r.message.varbinds)});
  return SNMPAPI_SUCCESS;
}

// Stores the port in a file below the host root, so the setting outlives the process. 0 restores
// the default, 161.
void SetAgentPort(std::uint16_t port) {
  std::filesystem::create_directories(PortFile().parent_path());
  std::ofstream out(PortFile(), std::ios::trunc);
  out << (port == 0 ? 161 : port) << "\n";
}

// Reads the file on each call, so a change takes effect with the next request. A missing file,
// text that is not a number, 0 or a value above 65535 all give 161.
std::uint16_t AgentPort() {
  std::ifstream in(PortFile());
  unsigned port = 0;
  if (in >> port && port > 0 && port <= 65535) return static_cast<std::uint16_t>(port);
  return 161;
}

}  // namespace kq::snmp
