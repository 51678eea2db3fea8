// Name resolution: dotted text, "localhost", the root's host table, and (when the root allows
// it) the machine's resolver.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/host.h"
#include "platform/net.h"
#include "posix_io.h"
#include "state.h"
#include "stores.h"

namespace kq::net {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

struct Entry {
  int family;
  unsigned char address[28];
  int length;
};

Entry Ipv4Entry(ULONG addressBE, USHORT portBE) {
  Entry e{};
  e.family = AF_INET;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = portBE;
  in.sin_addr.s_addr = addressBE;
  std::memcpy(e.address, &in, sizeof(in));
  e.length = sizeof(in);
  return e;
}

// The machine's answer as an entry on the port (both address layouts keep the port at byte 2).
Entry ResolvedEntry(const posix::Resolved& found, USHORT portBE) {
  Entry e{};
  e.family = found.family;
  std::memcpy(e.address, found.address, sizeof(e.address));
  e.length = found.length;
  std::memcpy(e.address + 2, &portBE, 2);
  return e;
}

// Port text: empty or decimal 0..65535. Returns false for anything else.
bool ParsePort(const std::string& service, USHORT& portBE) {
  unsigned long value = 0;
  if (service.size() > 5) return false;
  for (char c : service) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > 65535) return false;
  portBE = htons(static_cast<USHORT>(value));
  return true;
}

ADDRINFOW* MakeNode(const Entry& e, int socktype, int protocol, const std::u16string* canonical) {
  auto* node = new ADDRINFOW{};
  node->ai_family = e.family;
  node->ai_socktype = socktype;
  node->ai_protocol = protocol;
  auto* storage = new sockaddr_in6{};
  std::memcpy(storage, e.address, static_cast<std::size_t>(e.length));
  node->ai_addr = reinterpret_cast<sockaddr*>(storage);
  node->ai_addrlen = static_cast<std::size_t>(e.length);
  if (canonical) {
    node->ai_canonname = new WCHAR[canonical->size() + 1];
    std::memcpy(node->ai_canonname, canonical->c_str(), (canonical->size() + 1) * sizeof(WCHAR));
  }
  return node;
}

}  // namespace

// A damaged host table takes no change (it is never written over).
void AddHost(std::string_view name, const std::vector<std::string>& addresses) {
  std::string key = Lower(std::string(name));
  (void)detail::HostTable().Edit([&](kq::rootstate::Edits<nlohmann::json>& edits) {
    const nlohmann::json::json_pointer hosts("/hosts");
    if (!edits.doc().contains("hosts")) edits.Put(hosts, nlohmann::json::object());
    edits.Put(hosts / key, addresses);
    return true;
  });
}

void EnableSystemResolver(bool enable) {
  (void)detail::HostTable().Edit([&](kq::rootstate::Edits<nlohmann::json>& edits) {
    edits.Put(nlohmann::json::json_pointer("/system_resolver"), enable);
    return true;
  });
}

namespace {
int Resolve(const WCHAR* node, const WCHAR* service, const ADDRINFOW* hints, ADDRINFOW** result);
}

int GetAddrInfoW(const WCHAR* node, const WCHAR* service, const ADDRINFOW* hints, ADDRINFOW** result) {
  try {
    return Resolve(node, service, hints, result);
  } catch (const std::bad_alloc&) {
    return WSA_NOT_ENOUGH_MEMORY;
  } catch (const std::exception&) {
    return WSANO_RECOVERY;  // a damaged host table
  }
}

namespace {

// What the caller's hints ask: the family, socket type and protocol of the answers, and flags.
struct Query {
  int family = AF_UNSPEC;
  int socktype = 0;
  int protocol = 0;
  int flags = 0;
};

// The query of the hints (none: any), the protocol filled in from the socket type; 0 or the error.
int ReadHints(const ADDRINFOW* hints, Query& query) {
  if (hints) query = {hints->ai_family, hints->ai_socktype, hints->ai_protocol, hints->ai_flags};
  if (query.family != AF_UNSPEC && query.family != AF_INET && query.family != AF_INET6) return WSAEAFNOSUPPORT;
  if (query.socktype != 0 && query.socktype != SOCK_STREAM && query.socktype != SOCK_DGRAM) return WSAESOCKTNOSUPPORT;
  if (query.protocol == 0 && query.socktype == SOCK_STREAM) query.protocol = IPPROTO_TCP;
  if (query.protocol == 0 && query.socktype == SOCK_DGRAM) query.protocol = IPPROTO_UDP;
  return 0;
}

// Dotted IPv4 text, or IPv6 text (which the machine parses without any query): true with its
// entry, else false.
bool NumericEntry(const std::string& name, USHORT portBE, std::vector<Entry>& entries) {
  ULONG address;
  if (inet_pton(AF_INET, name.c_str(), &address) == 1) {
    entries.push_back(Ipv4Entry(address, portBE));
    return true;
  }
  if (name.find(':') == std::string::npos) return false;
  std::vector<posix::Resolved> found;
  if (posix::SystemResolve(name.c_str(), nullptr, AF_INET6, 0, 0, AI_NUMERICHOST, found) != 0) return false;
  if (!found.empty()) entries.push_back(ResolvedEntry(found.front(), portBE));
  return true;
}

// The host table's dotted addresses of a name (those that do not parse are left out).
void TableEntries(const nlohmann::json& list, USHORT portBE, std::vector<Entry>& entries) {
  if (!list.is_array()) return;
  for (const auto& a : list) {
    if (!a.is_string()) continue;
    ULONG address;
    if (inet_pton(AF_INET, a.get<std::string>().c_str(), &address) == 1) entries.push_back(Ipv4Entry(address, portBE));
  }
}

// The machine resolver's answers; 0 or the error. The machine answers once per socket type:
// one entry is kept per address.
int SystemEntries(const std::string& name, int family, USHORT portBE, std::vector<Entry>& entries) {
  std::vector<posix::Resolved> found;
  const int r = posix::SystemResolve(name.c_str(), nullptr, family, 0, 0, 0, found);
  if (r < 0) return -r;
  for (const posix::Resolved& f : found) {
    const Entry e = ResolvedEntry(f, portBE);
    const bool seen = std::any_of(entries.begin(), entries.end(), [&](const Entry& x) {
      return x.length == e.length && std::memcmp(x.address, e.address, static_cast<std::size_t>(e.length)) == 0;
    });
    if (!seen) entries.push_back(e);
  }
  return 0;
}

// A host name: the root's host table, else "localhost", else the machine's resolver when the
// root allows it; 0 or the error.
int NamedEntries(const std::string& name, int family, USHORT portBE, std::vector<Entry>& entries) {
  const std::string key = Lower(name);
  const auto table = detail::HostTable().Read();
  if (!table.ok()) return WSANO_RECOVERY;  // a damaged host table
  const nlohmann::json& doc = *table.doc;
  if (key.empty()) return WSAHOST_NOT_FOUND;
  if (doc.contains("hosts") && doc["hosts"].is_object() && doc["hosts"].contains(key)) {
    TableEntries(doc["hosts"][key], portBE, entries);
    return 0;
  }
  if (key == "localhost") {
    entries.push_back(Ipv4Entry(htonl(0x7F000001u), portBE));
    return 0;
  }
  if (doc.value("system_resolver", false)) return SystemEntries(name, family, portBE, entries);
  return WSAHOST_NOT_FOUND;
}

// The caller's list of the entries, the first with the canonical name when one is given.
ADDRINFOW* MakeList(const std::vector<Entry>& entries, const Query& query, const std::u16string* canonical) {
  ADDRINFOW* head = nullptr;
  ADDRINFOW** tail = &head;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    *tail = MakeNode(entries[i], query.socktype, query.protocol, i == 0 ? canonical : nullptr);
    tail = &(*tail)->ai_next;
  }
  return head;
}

int Resolve(const WCHAR* node, const WCHAR* service, const ADDRINFOW* hints, ADDRINFOW** result) {
  if (!result) return WSAEINVAL;
  *result = nullptr;
  if (!detail::StartupActive()) return WSANOTINITIALISED;
  if (!node && !service) return WSAHOST_NOT_FOUND;
  Query query;
  if (const int e = ReadHints(hints, query)) return e;

  const std::string serviceText =
      service ? kq::host::WideToUtf8(std::u16string_view(service, kq::host::WideLength(service))) : "";
  USHORT portBE = 0;
  if (!ParsePort(serviceText, portBE)) return WSATYPE_NOT_FOUND;

  const std::u16string wideNode = node ? std::u16string(node, kq::host::WideLength(node)) : std::u16string();
  const std::string name = kq::host::WideToUtf8(wideNode);
  std::vector<Entry> entries;
  if (!node) {
    entries.push_back(Ipv4Entry((query.flags & AI_PASSIVE) ? INADDR_ANY : htonl(0x7F000001u), portBE));
  } else if (!NumericEntry(name, portBE, entries)) {
    if (query.flags & AI_NUMERICHOST) return WSAHOST_NOT_FOUND;
    if (const int e = NamedEntries(name, query.family, portBE, entries)) return e;
  }

  std::erase_if(entries, [&](const Entry& e) { return query.family != AF_UNSPEC && e.family != query.family; });
  if (entries.empty()) return WSAHOST_NOT_FOUND;
  *result = MakeList(entries, query, (query.flags & AI_CANONNAME) ? &wideNode : nullptr);
  return 0;
}

}  // namespace

void FreeAddrInfoW(ADDRINFOW* list) {
  while (list) {
    ADDRINFOW* next = list->ai_next;
    delete reinterpret_cast<sockaddr_in6*>(list->ai_addr);
    delete[] list->ai_canonname;
    delete list;
    list = next;
  }
}

}  // namespace kq::net
