/*
 * Pairs each of the net area's two JSON documents with the function that judges it. A Store is
 * built from the path under the host root and a pointer to its check, which returns an empty
 * string for a usable document and otherwise the first reason against it.
 */
#include "stores.h"

#include <algorithm>

#include "platform/host.h"

namespace kq::net::detail {

using kq::rootstate::Kind;
using nlohmann::json;

std::string CheckHostTable(const json& doc) {
  std::string reason =
      kq::rootstate::CheckFields(doc, {{"hosts", Kind::kObject}, {"system_resolver", Kind::kBool}}, "the host table's");
  if (!reason.empty() || !doc.contains("hosts")) return reason;
  // CheckFields has passed by now, so "hosts" is an object here. An empty address list is
  // accepted, and the strings are not checked for dotted form.
  for (const auto& [name, addresses] : doc.at("hosts").items()) {
    const bool texts = addresses.is_array() &&
                       std::all_of(addresses.begin(), addresses.end(), [](const json& a) { return a.is_string(); });
    if (!texts) return "the host \"" + name + "\" is not a list of addresses";
  }
  return {};
}

std::string CheckEchoScript(const json& doc) {
  std::string reason = kq::rootstate::CheckFields(
      doc, {{"scripted", Kind::kBool}, {"answers", Kind::kObject}, {"log", Kind::kStrings}}, "the echo script's");
  if (!reason.empty() || !doc.contains("answers")) return reason;
  for (const auto& [address, answer] : doc.at("answers").items()) {
    std::string where = "the answer for " + address;
    if (!answer.is_object()) return where + " is not an object";
    reason =
        kq::rootstate::CheckFields(answer, {{"answer", Kind::kString}, {"delay_ms", Kind::kUnsigned}}, where + "'s");
    if (!reason.empty()) return reason;
    // A missing "answer" counts as "silent", so an entry may give only its delay.
    const std::string text = answer.value("answer", std::string("silent"));
    if (text != "reply" && text != "silent" && text != "unreachable")
      return where.append(" is \"").append(text).append("\", not \"reply\", \"silent\" or \"unreachable\"");
  }
  return {};
}

kq::rootstate::Store HostTable() { return {kq::host::Root() / "net" / "hosts.json", &CheckHostTable}; }
kq::rootstate::Store EchoScript() { return {kq::host::Root() / "net" / "icmp.json", &CheckEchoScript}; }

}  // namespace kq::net::detail
