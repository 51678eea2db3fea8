// ICMP echo: the machine's echo socket (a datagram ping socket, or a raw ICMP socket where the
// kernel refuses ping sockets to this user), or the script a test keeps in the root.
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "icmp_socket.h"
#include "platform/host.h"
#include "platform/net.h"
#include "posix_io.h"
#include "stores.h"

namespace kq::net {
namespace {

std::filesystem::path ScriptFile() { return detail::EchoScript().file(); }

struct IcmpHandle {
  icmpsock::Socket socket;  // opened at the first real echo
};

struct HandleTable {
  std::mutex mutex;
  std::set<IcmpHandle*> handles;
};

HandleTable& Handles() {
  static HandleTable t;
  return t;
}

bool Valid(HANDLE h) {
  auto& t = Handles();
  std::lock_guard lock(t.mutex);
  return t.handles.count(static_cast<IcmpHandle*>(h)) != 0;
}

std::string Dotted(IPAddr address) {
  char text[16];
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return text;
}

std::atomic<std::uint16_t> g_sequence{1};
// A machine that refuses ping sockets, played for tests (RefusePingSockets).
std::atomic<bool> g_pingRefused{false};

// Fills the reply record; request data are echoed behind it when the buffer has room.
DWORD WriteReply(IPAddr from, ULONG status, ULONG roundTripMs, const void* requestData, WORD requestSize,
                 void* replyBuffer, DWORD replySize) {
  ICMP_ECHO_REPLY reply{};
  reply.Address = from;
  reply.Status = status;
  reply.RoundTripTime = roundTripMs;
  auto* bytes = static_cast<unsigned char*>(replyBuffer);
  if (status == IP_SUCCESS && requestData && requestSize > 0 && replySize >= sizeof(ICMP_ECHO_REPLY) + requestSize) {
    std::memcpy(bytes + sizeof(ICMP_ECHO_REPLY), requestData, requestSize);
    reply.DataSize = requestSize;
    reply.Data = bytes + sizeof(ICMP_ECHO_REPLY);
  }
  std::memcpy(replyBuffer, &reply, sizeof(reply));
  return 1;
}

DWORD TimedOut() {
  ::SetLastError(IP_REQ_TIMED_OUT);
  return 0;
}

// The scripted answer of one request. Returns false when the root holds no script.
bool Scripted(IPAddr destination, const void* requestData, WORD requestSize, void* replyBuffer, DWORD replySize,
              DWORD timeoutMs, DWORD& replies) {
  std::string target = Dotted(destination);
  std::string answer = "silent";
  std::uint64_t delay = 0;
  // A script file that exists keeps every echo scripted, even when it is damaged: a test's
  // echo must never reach the machine's network.
  std::error_code ec;
  bool scripted = std::filesystem::exists(ScriptFile(), ec);
  try {
    const auto outcome = detail::EchoScript().Update([&](nlohmann::json& doc) {
      const auto flag = doc.find("scripted");
      if (flag == doc.end() || !flag->is_boolean() || !flag->get<bool>()) return false;
      scripted = true;
      if (doc.contains("answers") && doc["answers"].is_object() && doc["answers"].contains(target)) {
        const auto& a = doc["answers"][target];
        if (a.is_object()) {
          answer = a.value("answer", std::string("silent"));
          delay = a.value("delay_ms", std::uint64_t{0});
        }
      }
      if (!doc["log"].is_array()) doc["log"] = nlohmann::json::array();
      doc["log"].push_back(target);
      return true;
    });
    if (outcome == kq::rootstate::Outcome::kDamaged || outcome == kq::rootstate::Outcome::kWriteFailed)
      answer = "damaged";
  } catch (const std::exception&) {
    answer = "damaged";
  }
  if (!scripted) return false;
  if (answer == "damaged") {
    replies = 0;
    ::SetLastError(IP_GENERAL_FAILURE);
    return true;
  }
  std::uint64_t start = kq::clock::NowMs();
  if (answer == "silent" || delay >= timeoutMs) {
    kq::clock::SleepUntil(start + timeoutMs);
    replies = TimedOut();
    return true;
  }
  kq::clock::SleepUntil(start + delay);
  ULONG status = answer == "reply" ? IP_SUCCESS : IP_DEST_HOST_UNREACHABLE;
  replies =
      WriteReply(destination, status, static_cast<ULONG>(delay), requestData, requestSize, replyBuffer, replySize);
  return true;
}

// The echo through the machine's socket. Neither socket open is an access error, told apart
// from a time-out: Windows needs no right for an echo, this machine does.
DWORD Real(IcmpHandle* h, IPAddr destination, const void* requestData, WORD requestSize, void* replyBuffer,
           DWORD replySize, DWORD timeoutMs) {
  if (h->socket.fd < 0) {
    switch (icmpsock::Open(g_pingRefused.load(), h->socket)) {
      case icmpsock::OpenResult::kOpened: break;
      case icmpsock::OpenResult::kNotPermitted: ::SetLastError(ERROR_ACCESS_DENIED); return 0;
      case icmpsock::OpenResult::kFailed: ::SetLastError(IP_GENERAL_FAILURE); return 0;
    }
  }
  const std::uint16_t sequence = g_sequence.fetch_add(1);
  const std::uint64_t start = kq::clock::NowMs();
  if (!icmpsock::SendRequest(h->socket, destination, sequence)) {
    ::SetLastError(IP_GENERAL_FAILURE);
    return 0;
  }
  // A raw socket sees every echo reply of the machine, other programs' included.
  const bool raw = h->socket.kind == icmpsock::Kind::kRaw;
  const std::uint64_t deadline = start + timeoutMs;
  for (;;) {
    icmp::EchoReply reply;
    for (icmpsock::ReadResult read; (read = icmpsock::ReadReply(h->socket, reply)) != icmpsock::ReadResult::kNone;) {
      if (read == icmpsock::ReadResult::kReply &&
          icmp::Answers(reply, destination, sequence, raw, h->socket.identifier))
        return WriteReply(destination, IP_SUCCESS, static_cast<ULONG>(kq::clock::NowMs() - start), requestData,
                          requestSize, replyBuffer, replySize);
    }
    const std::uint64_t now = kq::clock::NowMs();
    if (now >= deadline) return TimedOut();
    int want = posix::kReadable;
    int ready = 0;
    posix::Poll(&h->socket.fd, &want, &ready, 1, static_cast<int>(std::min<std::uint64_t>(10, deadline - now)));
  }
}

}  // namespace

HANDLE IcmpCreateFile() {
  auto* h = new IcmpHandle;
  auto& t = Handles();
  std::lock_guard lock(t.mutex);
  t.handles.insert(h);
  return h;
}

BOOL IcmpCloseHandle(HANDLE icmp) {
  auto* h = static_cast<IcmpHandle*>(icmp);
  {
    auto& t = Handles();
    std::lock_guard lock(t.mutex);
    if (!t.handles.erase(h)) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  icmpsock::Close(h->socket);
  delete h;
  return TRUE;
}

DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, void* requestData, WORD requestSize, IP_OPTION_INFORMATION* options,
                   void* replyBuffer, DWORD replySize, DWORD timeoutMs) {
  if (!Valid(icmp)) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (requestSize > 0 && !requestData) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!replyBuffer || replySize < sizeof(ICMP_ECHO_REPLY)) {
    ::SetLastError(IP_BUF_TOO_SMALL);
    return 0;
  }
  DWORD replies = 0;
  if (Scripted(destination, requestData, requestSize, replyBuffer, replySize, timeoutMs, replies)) return replies;
  return Real(static_cast<IcmpHandle*>(icmp), destination, requestData, requestSize, replyBuffer, replySize, timeoutMs);
}

// A damaged script takes no change (it is never written over).
void ScriptEcho(std::string_view dottedAddress, EchoAnswer answer, DWORD delayMs) {
  const char* text = answer == EchoAnswer::Reply ? "reply" : answer == EchoAnswer::Silent ? "silent" : "unreachable";
  std::string key(dottedAddress);
  (void)detail::EchoScript().Update([&](nlohmann::json& doc) {
    doc["scripted"] = true;
    doc["answers"][key] = {{"answer", text}, {"delay_ms", delayMs}};
    return true;
  });
}

void RefusePingSockets(bool refuse) { g_pingRefused.store(refuse); }

void UseScriptedEcho() {
  (void)detail::EchoScript().Update([&](nlohmann::json& doc) {
    doc["scripted"] = true;
    return true;
  });
}

std::vector<std::string> ScriptedEchoLog() {
  std::vector<std::string> log;
  const auto script = detail::EchoScript().Read();
  if (!script.ok()) return log;
  const nlohmann::json& doc = *script.doc;
  if (doc.contains("log") && doc["log"].is_array())
    for (const auto& e : doc["log"])
      if (e.is_string()) log.push_back(e.get<std::string>());
  return log;
}

}  // namespace kq::net
