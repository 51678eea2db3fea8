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
  (void)detail::HostTable().Update([&](nlohmann::json& doc) {
    doc["hosts"][key] = addresses;
    return true;
  });
}

void EnableSystemResolver(bool enable) {
  (void)detail::HostTable().Update([&](nlohmann::json& doc) {
    doc["system_resolver"] = enable;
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
int Resolve(const WCHAR* node, const WCHAR* service, const ADDRINFOW* hints, ADDRINFOW** result) {
  if (!result) return WSAEINVAL;
  *result = nullptr;
  if (!detail::StartupActive()) return WSANOTINITIALISED;
  if (!node && !service) return WSAHOST_NOT_FOUND;

  int family = hints ? hints->ai_family : AF_UNSPEC;
  int socktype = hints ? hints->ai_socktype : 0;
  int protocol = hints ? hints->ai_protocol : 0;
  int flags = hints ? hints->ai_flags : 0;
  if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return WSAEAFNOSUPPORT;
  if (socktype != 0 && socktype != SOCK_STREAM && socktype != SOCK_DGRAM) return WSAESOCKTNOSUPPORT;
  if (protocol == 0 && socktype == SOCK_STREAM) protocol = IPPROTO_TCP;
  if (protocol == 0 && socktype == SOCK_DGRAM) protocol = IPPROTO_UDP;

  std::string serviceText =
      service ? kq::host::WideToUtf8(std::u16string_view(service, kq::host::WideLength(service))) : "";
  USHORT portBE = 0;
  if (!ParsePort(serviceText, portBE)) return WSATYPE_NOT_FOUND;

  std::u16string wideNode = node ? std::u16string(node, kq::host::WideLength(node)) : std::u16string();
  std::string name = kq::host::WideToUtf8(wideNode);
  std::vector<Entry> entries;
  bool numeric = false;

  if (!node) {
    entries.push_back(Ipv4Entry((flags & AI_PASSIVE) ? INADDR_ANY : htonl(0x7F000001u), portBE));
  } else {
    ULONG address;
    if (inet_pton(AF_INET, name.c_str(), &address) == 1) {
      numeric = true;
      entries.push_back(Ipv4Entry(address, portBE));
    } else if (name.find(':') != std::string::npos) {
      // IPv6 text: the machine parses it without any query.
      std::vector<posix::Resolved> found;
      if (posix::SystemResolve(name.c_str(), nullptr, AF_INET6, 0, 0, AI_NUMERICHOST, found) == 0) {
        numeric = true;
        for (auto& f : found) {
          Entry e{};
          e.family = f.family;
          std::memcpy(e.address, f.address, sizeof(e.address));
          e.length = f.length;
          std::memcpy(e.address + 2, &portBE, 2);
          entries.push_back(e);
          break;
        }
      }
    }
    if (!numeric) {
      if (flags & AI_NUMERICHOST) return WSAHOST_NOT_FOUND;
      std::string key = Lower(name);
      const auto table = detail::HostTable().Read();
      if (!table.ok()) return WSANO_RECOVERY;  // a damaged host table
      const nlohmann::json& doc = *table.doc;
      if (key.empty()) return WSAHOST_NOT_FOUND;
      if (doc.contains("hosts") && doc["hosts"].is_object() && doc["hosts"].contains(key)) {
        const auto& list = doc["hosts"][key];
        if (list.is_array()) {
          for (const auto& a : list) {
            if (!a.is_string()) continue;
            ULONG address;
            if (inet_pton(AF_INET, a.get<std::string>().c_str(), &address) == 1)
              entries.push_back(Ipv4Entry(address, portBE));
          }
        }
      } else if (key == "localhost") {
        entries.push_back(Ipv4Entry(htonl(0x7F000001u), portBE));
      } else if (doc.value("system_resolver", false)) {
        std::vector<posix::Resolved> found;
        int r = posix::SystemResolve(name.c_str(), nullptr, family, 0, 0, 0, found);
        if (r < 0) return -r;
        for (auto& f : found) {
          Entry e{};
          e.family = f.family;
          std::memcpy(e.address, f.address, sizeof(e.address));
          e.length = f.length;
          std::memcpy(e.address + 2, &portBE, 2);
          // The machine answers once per socket type; keep one entry per address.
          bool seen = std::any_of(entries.begin(), entries.end(), [&](const Entry& x) {
            return x.length == e.length && std::memcmp(x.address, e.address, static_cast<std::size_t>(e.length)) == 0;
          });
          if (!seen) entries.push_back(e);
        }
      } else {
        return WSAHOST_NOT_FOUND;
      }
    }
  }

  std::erase_if(entries, [&](const Entry& e) { return family != AF_UNSPEC && e.family != family; });
  if (entries.empty()) return WSAHOST_NOT_FOUND;

  std::u16string canonical = wideNode;
  ADDRINFOW* head = nullptr;
  ADDRINFOW** tail = &head;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    bool withName = i == 0 && (flags & AI_CANONNAME) != 0;
    *tail = MakeNode(entries[i], socktype, protocol, withName ? &canonical : nullptr);
    tail = &(*tail)->ai_next;
  }
  *result = head;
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
