/*
 * Sets the platform's scripted ICMP echo to answer for one address.
 */
#include <string>

#include "platform/net.h"

namespace kq::testkit {

void ScriptEchoReply(const std::string& address) { kq::net::ScriptEcho(address, kq::net::EchoAnswer::Reply); }

}  // namespace kq::testkit
