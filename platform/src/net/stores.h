// The net area's stores of the host root (see host/rootstate.h): the host table
// (net/hosts.json: {"hosts": {name: [dotted address, ...]}, "system_resolver": bool}) and the
// echo script (net/icmp.json: {"scripted": bool, "answers": {dotted address: {"answer": "reply" |
// "silent" | "unreachable", "delay_ms": n}}, "log": [dotted address, ...]}).
#pragma once

#include <string>

#include "rootstate.h"

namespace kq::net::detail {

kq::rootstate::Store HostTable();
kq::rootstate::Store EchoScript();

// Why a document cannot serve as the host table or the echo script (empty when it can).
std::string CheckHostTable(const nlohmann::json& doc);
std::string CheckEchoScript(const nlohmann::json& doc);

}  // namespace kq::net::detail
